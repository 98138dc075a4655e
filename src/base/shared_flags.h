// SPDX-License-Identifier: GPL-3.0-or-later
// The four values that the worker and the user interface share without locks: two counters
// and two flags, each with one writer at a time; atomics make every read see a whole value.
#pragma once

#include <atomic>
#include <cstdint>

namespace tono {

struct SharedFlags {
  std::atomic<int32_t> progressDone{0};      // position of the progress bar
  std::atomic<int32_t> progressTotal{1};     // upper end of the progress bar
  std::atomic<bool> jobRunning{false};       // from the start of a job until its worker ends
  std::atomic<bool> cancelRequested{false};  // set by "Cancel", tested once per second of sound
};

}  // namespace tono
