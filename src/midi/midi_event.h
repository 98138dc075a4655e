// SPDX-License-Identifier: GPL-3.0-or-later
// MidiEvent: one note event, and MidiEventLists: the job's events in ten voices.
#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_buffer.h"

namespace tono {

inline constexpr uint8_t kOwnChannel = 255;  // MidiEvent::channel: play on the voice's own channel

struct MidiEvent {
  int32_t time = 0;               // analysis samples (22050 per second) from the start
  uint8_t note = 60;              // MIDI key: note index + 24
  int32_t magnitude = 100;        // peak magnitude of the note for a note-on; 0 marks a note-off
  uint8_t channel = kOwnChannel;  // channel override
};

// The lists, and the track buffers beside them, that the classic program kept: list 0 holds no
// voice, lists 1 to kVoiceCount hold the voices, and the others are never filled. The count is
// kept as the bound of a file's tracks (midi_file.cpp), within which a score layout's stay.
inline constexpr int kListCount = 18;
inline constexpr int kVoiceCount = 10;  // at most this many candidates, held notes and voices
inline constexpr int32_t kListFirstRecords = 10;
inline constexpr int32_t kMidiEventBytes = sizeof(MidiEvent);  // one record of a list

struct MidiEventLists {
  MidiEventLists();
  // lists[v] holds voice v's MidiEvent records back to back (1 to 10 in use).
  // Each is created empty with room for kListFirstRecords records.
  std::unique_ptr<ByteBuffer> lists[kListCount];
  uint8_t lastVoice = 1;  // highest list index in use; note extraction sets 10
};

// The highest list index that the ordering and encoding take: lastVoice, within the lists.
inline int LastListInUse(const MidiEventLists& lists) {
  return lists.lastVoice < kListCount ? lists.lastVoice : kListCount - 1;
}

// Whether any voice list in use holds a record: a note was placed.
bool HoldsNotes(const MidiEventLists& lists);

// Appends one record at the list's cursor (Reserve, copy, advance).
void AppendMidiEvent(ByteBuffer& list, const MidiEvent& event);
// The record stored at byte `offset` of `list`.
MidiEvent MidiEventAt(const ByteBuffer& list, int32_t offset);

// MIDI velocity of a magnitude on the 2000000000 scale: 0 below 125000000, else
// trunc(30 * (4 + log2(magnitude / 2000000000))), with ln magnitude in double, the two constant
// logarithms in long double and every intermediate result rounded to double (0 to 123).
uint8_t MagnitudeToVelocity(int32_t magnitude);

}  // namespace tono
