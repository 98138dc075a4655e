// SPDX-License-Identifier: GPL-3.0-or-later
// WorkerTeam: the threads that a job shares its work among, kept from one shared step to the
// next.
//
// Starting a thread, or waking one that sleeps, can take milliseconds on a busy or virtual
// machine, which is as long as a whole shared step of a short conversion. A team starts its
// helpers once; between steps they keep watching for the next one for about a millisecond and
// only then go to sleep, so the steps that follow each other closely (the spectrum, the note
// extraction, the ordering and encoding of the voices) find them awake.
//
// Watching pays only while every worker has a processor of its own. A team larger than the
// processors the process may use (a narrowed affinity mask, a CPU quota) sleeps at once
// instead: there a watching helper would take turns with the very workers it waits for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "parallel/processors.h"

namespace tono {

class WorkerTeam {
 public:
  // A team of `size` workers: the thread that calls Run() and size - 1 helpers, started at
  // once. If the system starts fewer helpers, the team is that much smaller. The team watches
  // between steps only if it fits on `processors`.
  explicit WorkerTeam(int32_t size, int32_t processors = UsableProcessors());
  // Stops and joins the helpers.
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // Workers in the team, the calling thread included (at least 1).
  int32_t size() const { return static_cast<int32_t>(helpers_.size()) + 1; }

  // Calls task(w) once for every w from 0 to size() - 1, 0 on the calling thread and each other
  // on a helper, and returns when all calls have returned. `task` must not throw. One Run() at a
  // time.
  void Run(const std::function<void(int32_t)>& task);

  // Run() in two halves, for a caller with work of its own to do meanwhile: Start() hands
  // task(w) for w = 1 .. size() - 1 to the helpers and returns at once; Join() returns when
  // they have all returned. task(0) is not called: the caller does its share itself. `task`
  // must outlive the Join(); nothing else may run on the team in between.
  void Start(const std::function<void(int32_t)>& task);
  void Join();

  // Keeps `memory` until the team stops, and frees it after the helpers have ended: giving
  // memory back to the system while the helpers run interrupts each of them (their cores must
  // forget the pages), which costs the caller about a millisecond for the buffers of a step.
  void KeepUntilStopped(std::shared_ptr<const void> memory);

 private:
  void Help(int32_t worker);

  std::vector<std::thread> helpers_;
  std::vector<std::shared_ptr<const void>> kept_;
  std::mutex mutex_;
  std::condition_variable wake_;  // sleeping helpers wait here for a task or the stop
  std::condition_variable done_;  // Run() waits here for the last helper
  const std::function<void(int32_t)>* task_ = nullptr;
  std::atomic<uint32_t> round_{0};   // counts the tasks given; helpers watch it
  std::atomic<int32_t> running_{0};  // helpers still in the current task
  std::atomic<bool> stop_{false};
  bool watch_ = false;  // poll for a while before sleeping: the team fits on its processors
};

}  // namespace tono
