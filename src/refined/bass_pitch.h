// SPDX-License-Identifier: GPL-3.0-or-later
// The pitch of a low note, settled by one longer window: a 0.2 s window cannot tell
// neighbouring semitones apart at 40 to 60 Hz, nor a weak fundamental from its octave.
#pragma once

#include <cstdint>
#include <vector>

#include "parallel/worker_team.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

struct TimedNote {
  double onset = 0.0;  // seconds from the start
  double end = 0.0;
  int32_t key = 0;     // MIDI key
  float levelDb = 0.0f;
};

// Settles the low notes (in the order given) with a Hann window on `stream` (the analysis
// stream at `rate` samples per second, sample 0 at time 0) from bassDelay after the onset,
// min(bassPeriods, bassMax, max(duration, bassMin)) long. A note below tuning.bassOctaveKey
// moves an octave (or a twelfth) down when the window holds a tone there no weaker than it; a
// note below tuning.bassKey takes the strongest of the keys one below, the same and one above.
// A note below tuning.bassCheckKey that does not stand bassCheckDb over the mean of four
// frequencies just beside the window's main lobe is dropped, and so is a note moved onto a key
// that already starts within bassSameOnset of it (earlier in the order). With `team`, the notes
// are settled side by side (the same notes).
std::vector<TimedNote> SettleBassPitch(const std::vector<TimedNote>& notes,
                                       const std::vector<float>& stream, double rate,
                                       const RefinedTuning& tuning, WorkerTeam* team = nullptr);

}  // namespace tono::refined
