// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs of the main dialog's two "Browse" buttons.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tono::ui {

enum class FileChoice {
  kChosen,
  kCancelled,  // cancelled, or the dialog failed
  kTooLong,    // a file was chosen whose path does not fit a job's path field
};

// Runs the open dialog (`save` false) or the save dialog with one filter pair, starting in the
// current folder. On kChosen `chosen` holds the full path, otherwise it is left alone.
FileChoice ChooseFile(platform::HWND owner, bool save, platform::LPCSTR filter,
                      platform::DWORD flags, std::string& chosen);

}  // namespace tono::ui
