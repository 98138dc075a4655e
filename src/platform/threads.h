// SPDX-License-Identifier: GPL-3.0-or-later
// Threads for the conversion job.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* param);

constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;

// Starts `start(param)` on a new thread at once. `security` must be null, `stackSize` 0 (the
// default stack) and `flags` 0. Stores the thread's identifier in `threadId` if not null.
// Returns the thread's handle, which stays valid for the life of the process, or null if the
// thread cannot be started.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* param,
                    DWORD flags, DWORD* threadId);

// What CreateThread asks before it starts a thread: false refuses the start, as the system does
// when it has no thread to give, and CreateThread returns null. A hook of the layer, as the
// dialogs' DialogAnswerer is: the program sets none; whoever must see it cope with a refused
// thread sets one. Any thread; null, the default, refuses nothing.
using ThreadStartGate = bool (*)();
void SetThreadStartGate(ThreadStartGate gate);

// Asks for the thread's priority. The system may refuse to raise it (ordinary users cannot on
// Linux); the thread then keeps the normal priority, which is not an error: the result is
// TRUE for every live or finished thread of CreateThread, FALSE for an unknown handle.
BOOL SetThreadPriority(HANDLE thread, int priority);

}  // namespace tono::platform
