// SPDX-License-Identifier: GPL-3.0-or-later
// Timers: a QTimer per (window, id) marks the timer due; the loop takes due timers when it has
// nothing else to do and calls their procedures.

#include <QTimer>
#include <algorithm>

#include "platform/internal.h"

namespace tono::platform {
namespace detail {
namespace {

using TimerKey = std::pair<HWND, UINT_PTR>;

// The due flag keeps a key in dueTimers at most once, however many timeouts pass before the loop
// takes it.
void MarkDue(const TimerKey& key) {
  State& state = Layer();
  auto found = state.timers.find(key);
  if (found == state.timers.end() || found->second.due) return;
  found->second.due = true;
  state.dueTimers.push_back(key);
}

void Remove(std::map<TimerKey, TimerRecord>::iterator found) {
  State& state = Layer();
  // A copy, because erase destroys the map node that holds the key, and the queue is searched for
  // it afterwards.
  TimerKey key = found->first;
  delete found->second.timer;
  state.timers.erase(found);
  auto& due = state.dueTimers;
  due.erase(std::remove(due.begin(), due.end(), key), due.end());
}

}  // namespace

bool TakeDueTimer(MSG* message) {
  State& state = Layer();
  while (!state.dueTimers.empty()) {
    TimerKey key = state.dueTimers.front();
    state.dueTimers.pop_front();
    auto found = state.timers.find(key);
    if (found == state.timers.end() || !found->second.due) continue;
    // Cleared before the procedure runs, so a timeout during that call can queue the timer again,
    // behind the others already waiting.
    found->second.due = false;
    *message = MSG{};
    message->hwnd = key.first;
    message->message = WM_TIMER;
    message->wParam = key.second;
    // The procedure is read when the tick is taken, not when it fell due, and travels in lParam.
    message->lParam = reinterpret_cast<LPARAM>(found->second.procedure);
    message->time = TickCount();
    return true;
  }
  return false;
}

void KillTimersOf(HWND window) {
  auto& timers = Layer().timers;
  for (auto found = timers.begin(); found != timers.end();) {
    // Fetched before Remove, which invalidates the iterator to the erased entry but no other.
    auto next = std::next(found);
    if (found->first.first == window) Remove(found);
    found = next;
  }
}

void KillAllTimers() {
  auto& timers = Layer().timers;
  while (!timers.empty()) Remove(timers.begin());
}

}  // namespace detail

using namespace detail;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  if (Find(window) == nullptr || id == 0 || procedure == nullptr) return 0;
  TimerKey key{window, id};
  // Creates an empty record for a new key; an existing one keeps its QTimer, which start() below
  // restarts with the new interval.
  TimerRecord& record = Layer().timers[key];
  if (record.timer == nullptr) {
    record.timer = new QTimer;
    // Captures the key, not the record, so each timeout looks the record up afresh.
    record.timer->callOnTimeout([key] { MarkDue(key); });
  }
  record.procedure = procedure;
  // QTimer takes an int: 3000000000 is cut to 2147483647 instead of turning negative.
  record.timer->start(static_cast<int>(std::min<UINT>(milliseconds, INT32_MAX)));
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto& timers = Layer().timers;
  auto found = timers.find(TimerKey{window, id});
  if (found == timers.end()) return FALSE;
  Remove(found);
  return TRUE;
}

}  // namespace tono::platform
