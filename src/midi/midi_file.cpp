// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_file.h"

#include "base/byte_order.h"
#include "base/output_file.h"
#include "midi/track_layout.h"

namespace tono {
namespace {

// "MThd", header length 6, format 1, then the high byte of the track count.
constexpr uint8_t kHeaderStart[] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00};
constexpr uint8_t kTrackTag[] = {'M', 'T', 'r', 'k'};
constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
constexpr int32_t kEndOfTrackBytes = sizeof kEndOfTrack;

constexpr int32_t kClocksPerWholeNote = 96;  // MIDI clocks: 24 per quarter note

uint8_t Log2(uint8_t unit) {
  uint8_t power = 0;
  while ((1u << power) < unit) ++power;
  return power;
}

void AppendTempo(ByteBuffer& track, int32_t delta, int32_t micros, MidiTracks& tracks, int t) {
  tracks.WriteDeltaTime(t, delta);
  const uint8_t tempoStart[] = {0xFF, 0x51, 0x03};
  track.Append(tempoStart, sizeof tempoStart);
  AppendByte(track, static_cast<uint8_t>(micros >> 16));
  AppendU16BE(track, micros);
}

// Time signature, key signature and tempo, each at delta time 0; with a tempo map, a tempo event
// at every beat whose length differs from the one before. A score layout names the track.
void AppendTempoTrack(MidiTracks& tracks) {
  ByteBuffer& track = *tracks.trackBuffers[0];
  if (tracks.layout != TrackLayout::kVoices) tracks.WriteTrackName(0, kTempoTrackName);
  const uint8_t timeSignature[] = {
      0x00, 0xFF, 0x58, tracks.timeSigLength, tracks.timeSigNumerator,
      Log2(tracks.timeSigUnit),                                  // the unit as a power of 2
      static_cast<uint8_t>(kClocksPerWholeNote / tracks.timeSigUnit),  // MIDI clocks per click
      0x08};  // 8 thirty-second notes per quarter note
  const uint8_t keySignature[] = {0x00, 0xFF, 0x59, 0x02, static_cast<uint8_t>(tracks.key.sharps),
                                  static_cast<uint8_t>(tracks.key.minor ? 1 : 0)};
  track.Append(timeSignature, sizeof timeSignature);
  track.Append(keySignature, sizeof keySignature);
  const TempoMap* map = tracks.timing.tempoMap;
  if (map == nullptr) {
    AppendTempo(track, 0, TempoMicroseconds(tracks.timing), tracks, 0);
    return;
  }
  int32_t last = -1;
  int64_t lastTick = 0;
  for (int64_t beat = 0; beat < map->beatsWithTempo(); ++beat) {
    const int32_t micros = map->BeatMicros(beat);
    if (micros == last) continue;
    const int64_t tick = beat * kTicksPerQuarter;
    AppendTempo(track, static_cast<int32_t>(tick - lastTick), micros, tracks, 0);
    last = micros;
    lastTick = tick;
  }
}

}  // namespace

void BuildMidiFile(MidiTracks& tracks) {
  ByteBuffer& file = *tracks.fileBuffer;
  file.Append(kHeaderStart, sizeof kHeaderStart);
  AppendByte(file, static_cast<uint8_t>(tracks.lastTrack + 1));
  AppendU16BE(file, tracks.division);
  AppendTempoTrack(tracks);
  for (int t = 0; t <= tracks.lastTrack && t < kListCount; ++t) {
    const ByteBuffer& track = *tracks.trackBuffers[t];
    file.Append(kTrackTag, sizeof kTrackTag);
    AppendU32BE(file, static_cast<uint32_t>(track.size()) + kEndOfTrackBytes);
    file.Append(track.bytes(), track.size());
    file.Append(kEndOfTrack, sizeof kEndOfTrack);
  }
}

void WriteMidiFile(MidiTracks& tracks, const char* path, StagedOutputs* staging) {
  tracks.filePath = path != nullptr ? path : "";
  OutputFile out(tracks.filePath.c_str(), "MIDI file", staging);
  out.Write(tracks.fileBuffer->bytes(), static_cast<std::size_t>(tracks.fileBuffer->size()));
  out.Commit();
}

}  // namespace tono
