// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_file.h"

#include "base/byte_order.h"
#include "base/output_file.h"

namespace tono {
namespace {

// "MThd", header length 6, format 1, then the high byte of the track count.
constexpr uint8_t kHeaderStart[] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00};
constexpr uint8_t kTrackTag[] = {'M', 'T', 'r', 'k'};
constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
constexpr int32_t kEndOfTrackBytes = sizeof kEndOfTrack;

// Time signature, key signature and tempo, each at delta time 0.
void AppendTempoTrack(MidiTracks& tracks) {
  ByteBuffer& track = *tracks.trackBuffers[0];
  const uint8_t timeSignature[] = {0x00, 0xFF, 0x58, tracks.timeSigLength, tracks.timeSigNumerator,
                                   0x02,   // denominator 2^2: quarter notes
                                   0x18,   // 24 MIDI clocks per metronome click
                                   0x08};  // 8 thirty-second notes per quarter note
  const uint8_t keySignature[] = {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00};  // C major
  const uint8_t tempoStart[] = {0x00, 0xFF, 0x51, 0x03};
  AppendBytes(track, timeSignature, sizeof timeSignature);
  AppendBytes(track, keySignature, sizeof keySignature);
  AppendBytes(track, tempoStart, sizeof tempoStart);
  const int32_t tempo = TempoMicroseconds(tracks.timing);
  AppendByte(track, static_cast<uint8_t>(tempo >> 16));
  AppendU16BE(track, tempo);
}

}  // namespace

void BuildMidiFile(MidiTracks& tracks) {
  ByteBuffer& file = *tracks.fileBuffer;
  AppendBytes(file, kHeaderStart, sizeof kHeaderStart);
  AppendByte(file, static_cast<uint8_t>(tracks.lastTrack + 1));
  AppendU16BE(file, tracks.division);
  AppendTempoTrack(tracks);
  for (int t = 0; t <= tracks.lastTrack && t < kListCount; ++t) {
    const ByteBuffer& track = *tracks.trackBuffers[t];
    AppendBytes(file, kTrackTag, sizeof kTrackTag);
    AppendU32BE(file, static_cast<uint32_t>(track.highWater) + kEndOfTrackBytes);
    AppendBytes(file, track.data, track.highWater);
    AppendBytes(file, kEndOfTrack, sizeof kEndOfTrack);
  }
}

void WriteMidiFile(MidiTracks& tracks, const char* path, StagedOutputs* staging) {
  tracks.filePath = path != nullptr ? path : "";
  OutputFile out(tracks.filePath.c_str(), "MIDI file", staging);
  out.Write(tracks.fileBuffer->data, static_cast<std::size_t>(tracks.fileBuffer->highWater));
  out.Commit();
}

}  // namespace tono
