// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's entry point, as the windowing layer calls it.
#pragma once

#include "platform/platform.h"

namespace tono::ui {

// Builds the analysis tables, creates the main window (with the main dialog and the hidden
// equalizer), takes a file named by `commandLine` as the source (the whole text is one path),
// and runs the message loop until the main window is closed. Returns the exit code: 0 on
// every way out, also when the main window cannot be made.
int ProgramWinMain(platform::HINSTANCE instance, platform::HINSTANCE previous,
                   platform::LPSTR commandLine, int showCommand);

}  // namespace tono::ui
