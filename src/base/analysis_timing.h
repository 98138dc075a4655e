// SPDX-License-Identifier: GPL-3.0-or-later
// A job's analysis timing, made once when the job starts and handed to the steps that need it:
// the analysis tick (the step between two spectrum frames) and the minimal note duration, in
// analysis samples, and where the tick came from. The note tables are built for its tick, and
// the spectrum takes its tick from the tables; nothing copies it by hand.
//
// A job that reads a GS file analyses frames of the file's own tick; its minimal duration stays
// minDurationTicks ticks of the settings' tick (-t), as the classic program counted it, also
// when the file's tick is another.
#pragma once

#include <cstdint>

#include "base/job_settings.h"

namespace tono {

enum class TickSource {
  kSettings,  // the job's tickMs, SamplesPerTick(tickMs)
  kGsFile,    // the step that the frames of a GS file were computed with
};

struct AnalysisTiming {
  int32_t tickMs = 0;          // the settings' tick, in milliseconds
  int32_t samplesPerTick = 0;  // the analysis tick
  // A note must last longer than this to be written: always from the settings.
  int32_t minDurationSamples = 0;
  TickSource tickSource = TickSource::kSettings;

  // The timing of `tickMs` and `minDurationTicks` ticks of it.
  static constexpr AnalysisTiming FromSettings(int32_t tickMs, int32_t minDurationTicks) {
    return {tickMs, SamplesPerTick(tickMs), SamplesPerTick(tickMs) * minDurationTicks,
            TickSource::kSettings};
  }
  // The same settings over the frames of a GS file, whose tick is `fileSamplesPerTick`.
  constexpr AnalysisTiming WithGsFileTick(int32_t fileSamplesPerTick) const {
    return {tickMs, fileSamplesPerTick, minDurationSamples, TickSource::kGsFile};
  }
};

}  // namespace tono
