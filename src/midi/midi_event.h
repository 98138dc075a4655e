// SPDX-License-Identifier: GPL-3.0-or-later
// MidiEvent: one note event; MidiEventList: a voice's events; MidiEventLists: the job's events
// in ten voices.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/byte_buffer.h"

namespace tono {

inline constexpr uint8_t kOwnChannel = 255;  // MidiEvent::channel: play on the voice's own channel

struct MidiEvent {
  int32_t time = 0;               // analysis samples (22050 per second) from the start
  uint8_t note = 60;              // MIDI key: note index + 24
  int32_t magnitude = 100;        // peak magnitude of the note for a note-on; 0 marks a note-off
  uint8_t channel = kOwnChannel;  // channel override
};

// List v feeds track v of the file: list 0 stands for the tempo track and holds no voice, lists
// 1 to kVoiceCount hold the voices. The track buffers are as many (midi_tracks.h).
inline constexpr int kVoiceCount = 10;  // at most this many candidates, held notes and voices
inline constexpr int kListCount = 1 + kVoiceCount;
inline constexpr int32_t kListFirstRecords = 10;
inline constexpr int32_t kMidiEventBytes = sizeof(MidiEvent);  // one record of a list

// One voice's events: MidiEvent records back to back in a ByteBuffer, which grows in its steps
// from a first room of kListFirstRecords records.
class MidiEventList {
 public:
  MidiEventList() : bytes_(kListFirstRecords * kMidiEventBytes) {}

  int32_t count() const { return bytes_.size() / kMidiEventBytes; }
  bool empty() const { return bytes_.size() == 0; }
  // Record `i`, 0 <= i < count().
  MidiEvent operator[](int32_t i) const {
    MidiEvent event;
    std::memcpy(&event, bytes_.bytes() + int64_t{i} * kMidiEventBytes, kMidiEventBytes);
    return event;
  }
  // The block's size in bytes, which grows as a ByteBuffer's does.
  int32_t capacity() const { return bytes_.capacity(); }

  void Append(const MidiEvent& event) { bytes_.Append(&event, kMidiEventBytes); }
  // Appends the records of `other` after these.
  void Append(const MidiEventList& other) { bytes_.Append(other.bytes_.bytes(), other.bytes_.size()); }
  // Room for `records` more records at once, so that the block grows once; a room beyond what
  // 32-bit sizes count is left to the appends, which report it.
  void Reserve(int64_t records) {
    if (records * kMidiEventBytes <= INT32_MAX) bytes_.Reserve(static_cast<int32_t>(records * kMidiEventBytes));
  }
  // Empties the list back to its first room.
  void ResetRoom() { bytes_.ResetTo(kListFirstRecords * kMidiEventBytes); }
  // Empties the list; its block stays.
  void Clear() { bytes_.Clear(); }

 private:
  ByteBuffer bytes_;
};

struct MidiEventLists {
  MidiEventList lists[kListCount];  // lists[v]: voice v
  uint8_t lastVoice = 1;  // highest list index in use; note extraction sets 10
};

// The highest list index that the ordering and encoding take: lastVoice, within the lists.
inline int LastListInUse(const MidiEventLists& lists) {
  return lists.lastVoice < kListCount ? lists.lastVoice : kListCount - 1;
}

// Whether any voice list in use holds a record: a note was placed.
bool HoldsNotes(const MidiEventLists& lists);

// MIDI velocity of a magnitude on the 2000000000 scale: 0 below 125000000, else
// trunc(30 * (4 + log2(magnitude / 2000000000))), with ln magnitude in double, the two constant
// logarithms in long double and every intermediate result rounded to double (0 to 123).
uint8_t MagnitudeToVelocity(int32_t magnitude);

}  // namespace tono
