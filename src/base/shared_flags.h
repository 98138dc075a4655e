// The four values that the worker and the user interface share without locks. Each is one
// 32-bit integer with one writer at a time; atomics make every read see a whole value.
#pragma once

#include <atomic>
#include <cstdint>

namespace tono {

struct SharedFlags {
  std::atomic<int32_t> progressDone{0};     // position of the progress bar
  std::atomic<int32_t> progressTotal{1};    // upper end of the progress bar
  std::atomic<int32_t> jobRunning{0};       // 1 from the start of a job until its worker ends
  std::atomic<int32_t> cancelRequested{0};  // set by "Cancel", tested once per second of sound
};

}  // namespace tono
