// SPDX-License-Identifier: GPL-3.0-or-later
// The message queue and the loop: posting, taking in priority order, dispatching.

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

#include "platform/internal.h"

namespace tono::platform {
namespace detail {

// Work reaches the program through one loop: GetMessageA takes a message if one is ready and
// otherwise lets Qt run until something arrives, and DispatchMessageA hands it to a window
// procedure or a timer callback. Posted messages are stored in the layer's queue, while quit and
// paint messages are made from state flags when they are taken.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG posted;
  posted.hwnd = window;
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  posted.time = TickCount();
  Layer().queue.push_back(posted);
}

bool TakeMessage(MSG* message, bool takeQuit) {
  State& state = Layer();
  while (!state.queue.empty()) {
    MSG front = state.queue.front();
    state.queue.pop_front();
    // The window may have been destroyed after the message was posted, so such a message is
    // dropped. One without a window passes.
    if (front.hwnd != nullptr && Find(front.hwnd) == nullptr) continue;
    *message = front;
    return true;
  }
  if (state.quitPending && takeQuit) {
    // Clearing the flag delivers the quit once; quitPosted stays set until ClearQueue.
    state.quitPending = false;
    *message = MSG{};
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(state.quitCode);
    message->time = TickCount();
    return true;
  }
  for (HWND handle : state.order) {
    Window* window = Find(handle);
    // A hidden window keeps its invalid flag, so its WM_PAINT comes once it is visible.
    if (window != nullptr && window->invalid && EffectivelyVisible(*window)) {
      *message = MSG{};
      message->hwnd = handle;
      message->message = WM_PAINT;
      message->time = TickCount();
      return true;
    }
  }
  return TakeDueTimer(message);
}

void WaitForEvents() {
  ReleaseFinishedBoxes();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void DropMessagesFor(HWND window) {
  auto& queue = Layer().queue;
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [window](const MSG& message) { return message.hwnd == window; }),
              queue.end());
}

void ClearQueue() {
  State& state = Layer();
  state.queue.clear();
  state.quitPending = false;
  state.quitPosted = false;
  state.quitCode = 0;
}

}  // namespace detail

using namespace detail;

BOOL GetMessageA(MSG* message, HWND, UINT, UINT) {
  if (message == nullptr || !OnUiThread()) return 0;
  for (;;) {
    // At depth zero no running window procedure can still hold a destroyed window's record; a loop
    // nested inside a procedure must leave them alive.
    if (Layer().procedureDepth == 0) ReleaseGraveyard();
    if (TakeMessage(message, true)) return message->message == WM_QUIT ? 0 : 1;
    WaitForEvents();
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    CallTimerProcedure(procedure, message->hwnd, message->wParam, message->time);
    return 0;
  }
  LRESULT result = CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
  // A procedure that does not validate its window would be asked to paint for ever.
  if (message->message == WM_PAINT) {
    // The window is looked up again because its procedure may have destroyed it.
    if (Window* window = Find(message->hwnd)) window->invalid = false;
  }
  return result;
}

void PostQuitMessage(int exitCode) {
  State& state = Layer();
  // Setting flags instead of queueing lets messages posted even after this call come before
  // WM_QUIT. A second call before then replaces the exit code.
  state.quitPending = true;
  state.quitPosted = true;
  state.quitCode = exitCode;
}

}  // namespace tono::platform
