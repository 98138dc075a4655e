// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/worker_team.h"

#include <chrono>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tono {
namespace {

// How long a helper keeps watching for the next task before it sleeps: long enough to bridge
// the gap between the shared steps of a job, short enough not to hold a core for nothing.
constexpr auto kWatchTime = std::chrono::microseconds(1500);
// Polls between readings of the clock.
constexpr int kPollsPerClockReading = 64;

void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Polls `ready` for about kWatchTime; true as soon as it holds.
template <typename Ready>
bool Watch(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kWatchTime;
  for (;;) {
    for (int i = 0; i < kPollsPerClockReading; ++i) {
      if (ready()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace

WorkerTeam::WorkerTeam(int32_t size, int32_t processors) : watch_(size <= processors) {
  const int32_t wanted = size > 1 ? size - 1 : 0;
  helpers_.reserve(static_cast<std::size_t>(wanted));
  for (int32_t w = 1; w <= wanted; ++w) {
    try {
      helpers_.emplace_back([this, w] { Help(w); });
    } catch (const std::system_error&) {
      break;  // a smaller team: the work is shared among fewer
    }
  }
}

WorkerTeam::~WorkerTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
  kept_.clear();
}

void WorkerTeam::KeepUntilStopped(std::shared_ptr<const void> memory) {
  if (helpers_.empty()) return;  // no helper to interrupt: freed by the caller as it goes
  kept_.push_back(std::move(memory));
}

void WorkerTeam::Run(const std::function<void(int32_t)>& task) {
  Start(task);
  task(0);
  Join();
}

void WorkerTeam::Start(const std::function<void(int32_t)>& task) {
  if (helpers_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    running_.store(static_cast<int32_t>(helpers_.size()), std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
}

void WorkerTeam::Join() {
  if (helpers_.empty()) return;
  const auto finished = [this] { return running_.load(std::memory_order_acquire) == 0; };
  if (watch_ && Watch(finished)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, finished);
}

void WorkerTeam::Help(int32_t worker) {
  uint32_t seen = 0;
  for (;;) {
    const auto given = [&] {
      return round_.load(std::memory_order_acquire) != seen ||
             stop_.load(std::memory_order_acquire);
    };
    if (!(watch_ && Watch(given))) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, given);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = round_.load(std::memory_order_acquire);
    (*task_)(worker);
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Run() may be asleep: the lock orders this notice after its last look.
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace tono
