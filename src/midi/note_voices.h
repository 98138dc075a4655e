// SPDX-License-Identifier: GPL-3.0-or-later
// Notes that an analysis found whole (onset, end, key, level) placed on the ten voices: each
// note on the lowest voice that is free at its onset; when all ten sound, the weakest of the
// eleven is left out.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"
#include "midi/midi_timing.h"
#include "analysis/found_note.h"

namespace tono {

// Appends note-on/note-off pairs to lists 1 to 10 of `lists` and sets lastVoice to 10. Times
// are placed on the grid of `samplesPerTick` (a note-on at its nearest tick, the note-off one
// sample before the tick nearest its end, a note at least one tick long); a note must then last
// strictly longer than `minDurationSamples`. Velocity follows the note's level: the loudest note
// of the recording gets 120, and each halving of its amplitude 30 less, but never below 1.
// The event times are the PlayedTime() of `timing`, so that the notes play back at the
// recording's times (a classic file plays 0.14 % fast); RecordingTime() gives them back.
void PlaceNotesOnVoices(const std::vector<FoundNote>& notes, int32_t samplesPerTick,
                        int32_t minDurationSamples, const MidiTiming& timing,
                        MidiEventLists& lists);

}  // namespace tono
