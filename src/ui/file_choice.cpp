// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_choice.h"

#include <cstring>

#include "base/path_field.h"

namespace tono::ui {

using namespace tono::platform;

namespace {

// Large enough for any Linux path, so that a path too long for the job can be told from a
// cancel and refused with a message.
constexpr DWORD kChoiceCapacity = 4096;
// The dialog reads its start folder from a buffer of this size; a longer current folder
// leaves it to start without one.
constexpr DWORD kInitialDirCapacity = 255;

}  // namespace

FileChoice ChooseFile(HWND owner, bool save, LPCSTR filter, DWORD flags, std::string& chosen) {
  char file[kChoiceCapacity] = {};
  char fileTitle[kPathCapacity] = {};
  char initialDir[kInitialDirCapacity] = {};
  const DWORD dirLength = GetCurrentDirectoryA(kInitialDirCapacity, initialDir);
  const bool haveDir = dirLength > 0 && dirLength < kInitialDirCapacity;

  OPENFILENAMEA dialog;
  dialog.lStructSize = kOpenFileNameSize;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kChoiceCapacity;
  dialog.lpstrFileTitle = fileTitle;
  dialog.nMaxFileTitle = kPathCapacity;
  dialog.lpstrInitialDir = haveDir ? initialDir : nullptr;
  dialog.Flags = flags;
  const BOOL confirmed = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
  if (confirmed == 0) return FileChoice::kCancelled;
  if (!FitsPathField(file)) return FileChoice::kTooLong;
  chosen = file;
  return FileChoice::kChosen;
}

}  // namespace tono::ui
