// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of a job as plain spans: when each starts and ends, its key and its velocity, as the
// MIDI file has them. For the tables and pictures that front ends make of a job.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"

namespace tono {

struct NoteSpan {
  int32_t onset = 0;     // analysis samples (22050 per second) from the start
  int32_t offset = 0;    // the same, where the note-off is
  uint8_t key = 60;      // MIDI key: note index + 24
  uint8_t velocity = 0;  // the note-on's velocity (MagnitudeToVelocity)
  uint8_t voice = 0;     // the voice, 1 to 10: the note's track in the MIDI file
  uint8_t channel = kOwnChannel;  // as MidiEvent::channel

  bool operator==(const NoteSpan&) const = default;
};

// The notes of voices 1 to lastVoice of `lists`, each note-on paired with the next note-off of
// its key in its voice; sorted by onset, then key. A note-on left without a note-off is not a
// note (the note extraction writes none such).
std::vector<NoteSpan> NoteSpansOf(const MidiEventLists& lists);

}  // namespace tono
