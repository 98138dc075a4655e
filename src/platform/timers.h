// SPDX-License-Identifier: GPL-3.0-or-later
// Timers that call a timer procedure on the interface thread.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

// Called with the timer's window, WM_TIMER, its identifier and the time in milliseconds.
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// Calls `procedure` every `milliseconds` from the message loop (a tick that falls due while an
// earlier one still waits is dropped). Setting an existing (window, id) again restarts it.
// Returns `id`, or 0 if the window does not exist, `id` is 0 or there is no procedure. Timers of a
// window end when it is destroyed.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
// Ends the timer and drops a tick that still waits. FALSE if there is no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);

}  // namespace tono::platform
