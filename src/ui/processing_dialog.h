// SPDX-License-Identifier: GPL-3.0-or-later
// The modal dialog that runs while a conversion does: it names the two files, shows the job's
// progress, offers "Cancel", and closes itself once the worker has ended. It never talks to
// the worker: it polls the shared values every 250 ms and sets the cancel flag.
#pragma once

#include "platform/platform.h"

namespace tono::ui {

platform::INT_PTR ProcessingDialogProc(platform::HWND dialog, platform::UINT message,
                                       platform::WPARAM wParam, platform::LPARAM lParam);
void ProcessingTimerProc(platform::HWND dialog, platform::UINT message, platform::UINT_PTR id,
                         platform::DWORD time);

}  // namespace tono::ui
