// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_bar_range.h"

#include <algorithm>

namespace tono::ui {
namespace {

// Clamps the work done to between 0 and the total, then divides both by one number when the total
// exceeds this limit.
constexpr int64_t kBarMaximum = 0xFFFF;

}  // namespace

BarProgress ProgressOnBar(int32_t total, int32_t done) {
  int64_t upper = std::max<int64_t>(total, 0);
  int64_t position = std::clamp<int64_t>(done, 0, upper);
  if (upper > kBarMaximum) {
    // A total of 70000 gives 70000 / 65536 + 1 = 2, so the upper end becomes 35000.
    const int64_t divisor = upper / (kBarMaximum + 1) + 1;
    upper /= divisor;
    position /= divisor;
  }
  return {static_cast<uint16_t>(upper), static_cast<uint16_t>(position)};
}

}  // namespace tono::ui
