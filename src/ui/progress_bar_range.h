// SPDX-License-Identifier: GPL-3.0-or-later
// The job's progress as the processing dialog's bar shows it: the bar counts in 16 bits.
#pragma once

#include <cstdint>

namespace tono::ui {

struct BarProgress {
  uint16_t upper = 0;     // the bar's upper end (its lower end is 0)
  uint16_t position = 0;  // at most `upper`
};

// A total that fits 16 bits is the bar's range itself, as it always was; a larger one (a
// recording of over about 16.5 hours) and the work done are divided alike until it fits, so
// that the bar follows the job to its end. Negative counts are taken as 0.
BarProgress ProgressOnBar(int32_t total, int32_t done);

}  // namespace tono::ui
