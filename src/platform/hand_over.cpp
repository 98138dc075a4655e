// SPDX-License-Identifier: GPL-3.0-or-later
// Work handed from any thread to the interface thread. The work itself travels through our own
// queue under a std::mutex, so that the thread sanitizer sees every hand-over; Qt only wakes
// the interface thread, through an eventfd that a socket notifier watches. The notifier fires
// in whatever loop the interface thread runs (the program's, a modal dialog's, a Qt box's).

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/internal.h"

namespace tono::platform::detail {
namespace {

struct HandOverQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  int wake = -1;  // the eventfd; made once, kept for the life of the process
};

// Never destroyed: a worker may still hand work over while the process exits.
HandOverQueue& Queue() {
  static auto* queue = new HandOverQueue;
  return *queue;
}

void RunHandedOver() {
  HandOverQueue& queue = Queue();
  uint64_t count = 0;
  // Nothing to read only when an earlier run has taken the work already.
  [[maybe_unused]] const ssize_t read = ::read(queue.wake, &count, sizeof count);
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.work.empty()) return;
      next = std::move(queue.work.front());
      queue.work.pop_front();
    }
    next();
  }
}

}  // namespace

void StartHandOver() {
  HandOverQueue& queue = Queue();
  {
    std::lock_guard lock(queue.mutex);
    if (queue.wake < 0) queue.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  QCoreApplication* application = QCoreApplication::instance();
  if (queue.wake < 0 || application == nullptr) return;
  // One notifier per application; it goes with the application.
  auto* notifier = new QSocketNotifier(queue.wake, QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { RunHandedOver(); });
  // Work handed over before this application existed runs now.
  RunHandedOver();
}

bool HandOver(std::function<void()> work) {
  HandOverQueue& queue = Queue();
  int wake = -1;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.wake < 0) return false;
    queue.work.push_back(std::move(work));
    wake = queue.wake;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  return true;
}

}  // namespace tono::platform::detail
