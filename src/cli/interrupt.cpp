#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace tono::cli {
namespace {

// A handler may touch only lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> receivedSignal{0};

void NoteSignal(int signal) {
  int none = 0;
  receivedSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a job's reads and writes must not fail because of the signal
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int InterruptSignal() {
  return receivedSignal.load();
}

}  // namespace tono::cli
