// SPDX-License-Identifier: GPL-3.0-or-later
// Interrupts: SIGINT (Ctrl-C) and SIGTERM only note the signal and cancel the running jobs, which
// end at their next cancel check, at any step, and leave no output.
#pragma once

#include <atomic>
#include <thread>

namespace tono::cli {

// While it lives, a thread of its own takes SIGINT and SIGTERM; SIGPIPE is ignored so that a
// closed standard output does not kill the process in the middle of writing a file. Make it
// before any other thread starts and before anything is read: each thread keeps the two signals
// blocked from then on.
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
// Set once a signal is received: for loops that look at a flag, such as a copy of a pipe.
const std::atomic<bool>& Interrupted();

// Sets `flag` as soon as a signal is received (at once if one was), until ForgetCancelFlags():
// the jobs' cancel flags, so that a job that reaches the end of its last step after the signal
// replaces no target.
void CancelOnInterrupt(std::atomic<bool>* flag);
void ForgetCancelFlags();

}  // namespace tono::cli
