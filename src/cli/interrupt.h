// SPDX-License-Identifier: GPL-3.0-or-later
// Interrupts: SIGINT (Ctrl-C) and SIGTERM only note the signal; the batch forwards it to the
// running jobs, which end at their next cancel check and leave no output.
#pragma once

#include <atomic>
#include <thread>

namespace tono::cli {

// While it lives, a thread of its own takes SIGINT and SIGTERM; SIGPIPE is ignored so that a
// closed standard output does not kill the process in the middle of writing a file. Make it
// before any other thread starts: each thread keeps the two signals blocked from then on.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// The first signal received, or 0.
int InterruptSignal();

}  // namespace tono::cli
