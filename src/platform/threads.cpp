// SPDX-License-Identifier: GPL-3.0-or-later
// Worker threads with a priority request that may be refused.

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/internal.h"
#include "platform/threads.h"

namespace tono::platform {

// A started thread. Handles are never closed, so the record lives as long as the process.
struct KernelObject {
  std::atomic<pid_t> systemId{0};
  std::atomic<bool> finished{false};
};

namespace detail {

namespace {

std::atomic<ThreadStartGate>& StartGate() {
  static std::atomic<ThreadStartGate> gate{nullptr};
  return gate;
}

constexpr int kLowestPriority = -2;
constexpr int kHighestPriority = 2;

std::mutex& ThreadsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: a worker may still run while the process exits.
std::set<HANDLE>& Threads() {
  static auto* threads = new std::set<HANDLE>;
  return *threads;
}

}  // namespace
}  // namespace detail

using namespace detail;

void SetThreadStartGate(ThreadStartGate gate) { StartGate().store(gate); }

HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* param,
                    DWORD flags, DWORD* threadId) {
  if (security != nullptr || stackSize != 0 || flags != 0 || start == nullptr) return nullptr;
  const ThreadStartGate gate = StartGate().load();
  if (gate != nullptr && !gate()) return nullptr;
  auto* record = new KernelObject;
  auto started = std::make_shared<std::promise<void>>();
  std::future<void> running = started->get_future();
  try {
    std::thread thread([record, start, param, started] {
      record->systemId = gettid();
      started->set_value();
      start(param);
      record->finished = true;
    });
    thread.detach();
  } catch (const std::system_error&) {
    delete record;
    return nullptr;
  }
  // The identifier is known once the thread runs; SetThreadPriority needs it.
  running.wait();
  {
    std::lock_guard lock(ThreadsMutex());
    Threads().insert(record);
  }
  if (threadId != nullptr) *threadId = static_cast<DWORD>(record->systemId.load());
  return record;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  {
    std::lock_guard lock(ThreadsMutex());
    if (Threads().count(thread) == 0) return FALSE;
  }
  if (thread->finished) return TRUE;
  // A higher priority is a lower nice value, counted from the process's own.
  priority = std::clamp(priority, kLowestPriority, kHighestPriority);
  errno = 0;
  int processNice = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) {
    // Refused (no permission) or already ended: the thread keeps its priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread->systemId.load()), processNice - priority);
  }
  return TRUE;
}

}  // namespace tono::platform
