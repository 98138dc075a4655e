// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_tracks.h"

#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "midi/midi_notes.h"
#include "midi/track_layout.h"

namespace tono {
namespace {

constexpr int32_t kFileBufferFirstBytes = 2048;
constexpr int32_t kTrackBufferFirstBytes = 512;
// Status bytes are 0x90 + channel - 1 and 0x80 + channel - 1 for channels counted from 1.
constexpr unsigned kNoteOnBase = 0x8F;
constexpr unsigned kNoteOffBase = 0x7F;
constexpr unsigned kProgramChangeBase = 0xBF;
constexpr unsigned kVlqGroupBits = 7;
constexpr uint32_t kVlqGroupMask = 0x7F;
constexpr uint8_t kVlqMoreFollows = 0x80;

uint8_t StatusByte(unsigned base, int track, uint8_t channel) {
  const unsigned number = channel != kOwnChannel ? channel : static_cast<unsigned>(track);
  return static_cast<uint8_t>((base + number) & 0xFF);
}

}  // namespace

MidiTracks::MidiTracks() : fileBuffer(std::make_unique<ByteBuffer>(kFileBufferFirstBytes)) {
  for (auto& track : trackBuffers) track = std::make_unique<ByteBuffer>(kTrackBufferFirstBytes);
}

void MidiTracks::WriteDeltaTime(int track, int32_t ticks) {
  // Most significant group first, no leading empty groups; every byte but the last has bit 7.
  // Filled from the end, so that the groups come out in order. Appended at once: the buffer grows
  // at the same bytes as it would byte by byte, since a growth step is longer than the number.
  uint32_t value = static_cast<uint32_t>(ticks);
  uint8_t bytes[5];
  int first = 5;
  bytes[--first] = static_cast<uint8_t>(value & kVlqGroupMask);
  for (value >>= kVlqGroupBits; value != 0; value >>= kVlqGroupBits) {
    bytes[--first] = static_cast<uint8_t>((value & kVlqGroupMask) | kVlqMoreFollows);
  }
  trackBuffers[track]->Append(bytes + first, 5 - first);
}

void MidiTracks::WriteNoteOn(int track, uint8_t key, uint8_t velocity, uint8_t channel) {
  const uint8_t message[] = {StatusByte(kNoteOnBase, track, channel), key, velocity};
  trackBuffers[track]->Append(message, sizeof message);
}

void MidiTracks::WriteNoteOff(int track, uint8_t key, uint8_t channel) {
  const uint8_t message[] = {StatusByte(kNoteOffBase, track, channel), key, 0};
  trackBuffers[track]->Append(message, sizeof message);
}

void MidiTracks::WriteTrackName(int track, const char* name) {
  const std::size_t length = std::strlen(name);
  const uint8_t start[] = {0x00, 0xFF, 0x03, static_cast<uint8_t>(length)};
  trackBuffers[track]->Append(start, sizeof start);
  trackBuffers[track]->Append(name, static_cast<int32_t>(length));
}

void MidiTracks::WriteProgram(int track, uint8_t channel, int32_t program) {
  const uint8_t message[] = {0x00, StatusByte(kProgramChangeBase, track, channel),
                             static_cast<uint8_t>(program - 1)};
  trackBuffers[track]->Append(message, sizeof message);
}

void BeginNoteTrack(MidiTracks& tracks, int track) {
  if (tracks.layout != TrackLayout::kVoices) {
    tracks.WriteTrackName(track, ScoreTrackName(tracks.layout, track));
  }
  // A score's notes all play on channel 1; the voices each on their own.
  const uint8_t channel = tracks.layout != TrackLayout::kVoices ? 1 : kOwnChannel;
  if (tracks.program != 0) tracks.WriteProgram(track, channel, tracks.program);
}

void EncodeTrack(const MidiEventList& list, MidiTracks& tracks, int voice) {
  BeginNoteTrack(tracks, voice);
  int32_t runningTick = 0;
  for (int32_t i = 0; i < list.count(); ++i) {
    const MidiEvent event = list[i];
    const int32_t ticks = MidiTickOf(event.time, tracks.timing);
    tracks.WriteDeltaTime(voice, ticks - runningTick);
    if (event.magnitude == 0) {
      tracks.WriteNoteOff(voice, event.note, event.channel);
    } else {
      tracks.WriteNoteOn(voice, event.note, MagnitudeToVelocity(event.magnitude), event.channel);
    }
    runningTick = ticks;
  }
}

void EncodeTracks(MidiEventLists& lists, MidiTracks& tracks) {
  const int last = LastListInUse(lists);
  lists.lists[0].Clear();  // list 0 holds no voice
  if (tracks.layout != TrackLayout::kVoices) {
    const std::vector<MidiNote> notes = FileNotes(lists, tracks);
    const int count = ScoreTrackCount(tracks.layout);
    for (int track = 1; track <= count; ++track) EncodeNoteTrack(notes, tracks, track);
    tracks.lastTrack = static_cast<uint8_t>(count);
    return;
  }
  if (tracks.timing.gridTicks > 0) {
    const std::vector<MidiNote> notes = CollectNotes(lists, tracks.timing);
    for (int voice = 1; voice <= last; ++voice) EncodeNoteTrack(notes, tracks, voice);
  } else {
    for (int voice = 1; voice <= last; ++voice) EncodeTrack(lists.lists[voice], tracks, voice);
  }
  tracks.lastTrack = static_cast<uint8_t>(last);
}

}  // namespace tono
