// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog: the program's working surface inside the main window. The user picks the
// source and target files, sets the time tick and the minimal note duration, opens the
// equalizer, and starts a conversion with "GO!".
#pragma once

#include <cstdint>
#include <string>

#include "job/conversion_job.h"
#include "platform/platform.h"

namespace tono::ui {

// What the dialog keeps between messages (interface thread only; the worker reads jobParams
// once, at its start).
struct MainDialogState {
  JobParams jobParams;
  bool sourceChosen = false;          // once a source file was chosen
  bool targetChosen = false;          // once a target file was chosen or derived from the source
  platform::HANDLE worker = nullptr;  // the last job's thread; never waited on
  // The target as the save dialog returned it, when that is the very file the job writes: its
  // overwrite prompt has asked already. Empty for a default target or a name that got ".mid".
  std::string confirmedTarget;
};

extern MainDialogState mainDialogState;

// Takes `path` (relative to the current folder, or absolute) as the source, as a choice in the
// source's open dialog would; a path that names no file, or is too long, is refused with a
// message. For the file named on the command line.
void OpenSource(platform::HWND dialog, const std::string& path);

platform::INT_PTR MainDialogProc(platform::HWND dialog, platform::UINT message,
                                 platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace tono::ui
