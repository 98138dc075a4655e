// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of the analysis that depend on the tick length: per note, how many whole ticks and
// remaining samples its window of 40 periods spans, and the phase of each offset.
#pragma once

#include <cstdint>

#include "base/job_settings.h"
#include "base/note_vocabulary.h"

namespace tono {

inline constexpr int kPhaseRowSize = 200;
// A note's window spans 40 of its periods.
inline constexpr int32_t kWindowPeriods = 40;
// The window length in samples times the note's frequency: 40 periods at 22050 samples per
// second (882000).
inline constexpr int32_t kWindowSpan = kWindowPeriods * kAnalysisRate;
// The index into the sine tables advances by kSineTableSize per period, so by this much over a
// window.
inline constexpr int32_t kIndexSpan = kWindowPeriods * kSineTableSize;

// Window length of note i in samples: floor(882000 / noteFrequency[i]).
int32_t WindowLength(int note);

struct NoteTables {
  int32_t samplesPerTick = 0;                  // the tick length the tables were built for
  int32_t windowTicks[kNoteCount] = {};        // whole ticks in each note's window
  int32_t windowRest[kNoteCount] = {};         // samples of the window beyond those ticks
  // Entry 0: phase of windowRest samples; entry k (1..windowTicks + 1): phase of k - 1 ticks.
  double phaseSin[kNoteCount][kPhaseRowSize] = {};
  double phaseCos[kNoteCount][kPhaseRowSize] = {};
};

// Fills `tables` for ticks of `samplesPerTick` samples. Ends the job with
// "Incorrect block size & time resolution.\n" when the tick is 135 samples or shorter.
void BuildNoteTables(NoteTables& tables, int32_t samplesPerTick);

}  // namespace tono
