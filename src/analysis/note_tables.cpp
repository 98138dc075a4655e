// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/note_tables.h"

#include <cmath>

#include "base/job_abort.h"

namespace tono {
namespace {

// The phase rows use their own approximation of 2 pi (the sine tables another); both are part
// of the results, so neither may be replaced by the exact value.
constexpr double kPhaseTwoPi = 6.28318;

// The lowest note has the most ticks per window; its row needs windowTicks + 1 < 200 entries.
constexpr double kMaxWindowTicks = kPhaseRowSize - 1;

}  // namespace

int32_t WindowLength(int note) {
  return static_cast<int32_t>(std::floor(kWindowSpan / noteFrequency[note]));
}

void BuildNoteTables(NoteTables& tables, int32_t samplesPerTick) {
  const double spt = samplesPerTick;
  // A tick of no samples (or fewer) would give no window split at all.
  if (samplesPerTick <= 0 ||
      std::floor(kWindowSpan / (noteFrequency[0] * spt)) >= kMaxWindowTicks) {
    JobFail("Incorrect block size & time resolution.\n");
  }
  tables.samplesPerTick = samplesPerTick;
  for (int i = 0; i < kNoteCount; ++i) {
    const double frequency = noteFrequency[i];
    const double ticks = std::floor(kWindowSpan / (frequency * spt));
    tables.windowTicks[i] = static_cast<int32_t>(ticks);
    tables.windowRest[i] = static_cast<int32_t>(std::floor(kWindowSpan / frequency - ticks * spt));

    const double period = kAnalysisRate / frequency;
    const double restAngle = (tables.windowRest[i] / period) * kPhaseTwoPi;
    tables.phaseSin[i][0] = std::sin(restAngle);
    tables.phaseCos[i][0] = std::cos(restAngle);
    for (int k = 1; k <= tables.windowTicks[i] + 1; ++k) {
      const double angle = ((k - 1) / period) * spt * kPhaseTwoPi;
      tables.phaseSin[i][k] = std::sin(angle);
      tables.phaseCos[i][k] = std::cos(angle);
    }
  }
}
}  // namespace tono
