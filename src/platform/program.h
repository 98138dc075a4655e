// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the Qt application and the call of the program's entry point.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

// The entry point as the desktop program writes it: its instance, no previous instance, the
// command line, and the show command for its main window.
using WinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                            int showCommand);

// Creates the application (with the dialog font pinned), calls `winMain` with the program's
// instance, the command line (the arguments after the program name, joined by blanks) and
// SW_SHOWNORMAL, and returns its result.
int RunWinMain(int argc, char** argv, WinMainProc winMain);

// The program's instance handle (the same that RunWinMain passes on).
HINSTANCE ProgramInstance();

}  // namespace tono::platform
