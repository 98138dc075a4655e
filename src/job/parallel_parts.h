// RunParts: one pass of a job's work cut into parts that run on threads of their own.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace tono {

// Calls run(part) for part = 0 .. parts - 1, part 0 on the calling thread and each other part
// on a thread of its own, and returns when all are done. A part whose thread cannot start runs
// on the calling thread after part 0. `run` must not throw.
template <typename Run>
void RunParts(int32_t parts, const Run& run) {
  std::vector<std::thread> helpers;
  std::vector<int32_t> leftOver;
  helpers.reserve(static_cast<std::size_t>(parts > 1 ? parts - 1 : 0));
  for (int32_t part = 1; part < parts; ++part) {
    try {
      helpers.emplace_back(run, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  run(0);
  for (int32_t part : leftOver) run(part);
  for (std::thread& helper : helpers) helper.join();
}

// The first item of part `part` when `count` items are cut into `parts` consecutive parts.
inline int32_t PartStart(int32_t count, int32_t parts, int32_t part) {
  return static_cast<int32_t>(int64_t{count} * part / parts);
}

}  // namespace tono
