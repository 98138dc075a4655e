// SPDX-License-Identifier: GPL-3.0-or-later
// The equalizer: a tool window with one narrow band per note, in which the user sets the 84
// sensitivity levels with the mouse. Each band shows its level as a red bar rising from the
// bottom on a light grey ground; after each change the caption names the note and its level
// in percent, and the main dialog's preview is repainted.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace tono::ui {

struct LevelController {
  // Registers the window class "Level Control" and makes the pens; creates no window.
  explicit LevelController(platform::HINSTANCE instance);

  // Creates the hidden "Equalizer" window owned by `owner`, with every level at the maximum.
  // Returns 1, or 0 after a failure message.
  int CreateEqualizerWindow(platform::HWND owner);
  void Show();
  void Hide();
  // Copies the bandCount current levels, note index 0 first.
  void CopyLevels(int32_t* destination) const;

  platform::HINSTANCE instance = nullptr;
  platform::HWND window = nullptr;
  char className[256] = {};
  int32_t bandHeight = 0;  // pixels
  int32_t bandCount = 0;
  int32_t bandWidth = 0;              // pixels
  std::unique_ptr<int32_t[]> levels;  // by note index, 0 to maxLevel
  int32_t maxLevel = 0;               // also every level's default
  std::unique_ptr<platform::HWND[]> bandWindows;
  std::unique_ptr<platform::WNDPROC[]> previousBandProcs;
  bool dragging = false;  // one flag for all bands: a left-button setting is under way
  platform::HPEN levelPen = nullptr;
  platform::HPEN savedPen = nullptr;  // the pen a paint found selected, selected again at its end
  platform::HPEN groundPen = nullptr;
  int32_t visible = 0;
};

platform::LRESULT EqualizerWindowProc(platform::HWND window, platform::UINT message,
                                      platform::WPARAM wParam, platform::LPARAM lParam);
platform::LRESULT BandWindowProc(platform::HWND band, platform::UINT message,
                                 platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace tono::ui
