// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

#include <pthread.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace tono::cli {
namespace {

std::atomic<int> receivedSignal{0};
std::atomic<bool> interrupted{false};

std::mutex flagsMutex;
std::vector<std::atomic<bool>*> cancelFlags;

sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void Receive(int signal) {
  int none = 0;
  receivedSignal.compare_exchange_strong(none, signal);
  std::lock_guard<std::mutex> lock(flagsMutex);
  interrupted.store(true);
  for (std::atomic<bool>* flag : cancelFlags) flag->store(true);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  std::signal(SIGPIPE, SIG_IGN);
  // The signals wait, blocked in every thread, until the watcher takes them: no handler runs
  // in the middle of a job's thread, and none of its reads or writes is cut short. A signal
  // that the caller left ignored (a shell's background job) may be dropped rather than kept
  // pending for the watcher: the default action keeps it.
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  watcher_ = std::thread([this, signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) == 0 && !stopping_.load()) Receive(signal);
  });
}

InterruptWatch::~InterruptWatch() {
  // The watcher ends on a signal of its own; the process is leaving, so one that comes from
  // outside now changes nothing.
  stopping_.store(true);
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

int InterruptSignal() {
  return receivedSignal.load();
}

const std::atomic<bool>& Interrupted() {
  return interrupted;
}

void CancelOnInterrupt(std::atomic<bool>* flag) {
  std::lock_guard<std::mutex> lock(flagsMutex);
  cancelFlags.push_back(flag);
  if (interrupted.load()) flag->store(true);
}

void ForgetCancelFlags() {
  std::lock_guard<std::mutex> lock(flagsMutex);
  cancelFlags.clear();
}

}  // namespace tono::cli
