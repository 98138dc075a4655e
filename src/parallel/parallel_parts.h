// SPDX-License-Identifier: GPL-3.0-or-later
// RunParts: a pass of a job's work cut into parts, shared among threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "parallel/worker_team.h"

namespace tono {

// Calls run(part) once for every part from 0 to parts - 1 on the threads of `team`, each thread
// taking the next part as it comes free (a thread that starts late takes fewer), and returns
// when all are done. If parts throw, the failure of the lowest of them is raised then.
template <typename Run>
void RunParts(WorkerTeam& team, int32_t parts, const Run& run) {
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts > 0 ? parts : 0));
  std::atomic<int32_t> next{0};
  team.Run([&](int32_t) {
    for (int32_t part; (part = next.fetch_add(1)) < parts;) {
      try {
        run(part);
      } catch (...) {
        failures[static_cast<std::size_t>(part)] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// The same on a team of its own, of a thread per part.
template <typename Run>
void RunParts(int32_t parts, const Run& run) {
  WorkerTeam team(parts);
  RunParts(team, parts, run);
}

// The first item of part `part` when `count` items are cut into `parts` consecutive parts.
inline int32_t PartStart(int32_t count, int32_t parts, int32_t part) {
  return static_cast<int32_t>(int64_t{count} * part / parts);
}

}  // namespace tono
