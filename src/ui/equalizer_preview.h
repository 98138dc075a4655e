// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of the levels in the main dialog: a static control (1008) whose painting is
// taken over, one red bar of three pixel columns per note rising from the bottom on a light
// grey ground. The highest note has no bar.
#pragma once

#include "platform/platform.h"

namespace tono::ui {

// Installs the preview procedure on the control, keeping the control's own procedure.
void InstallPreview(platform::HWND control);

// Paints the bars for the client height `client.bottom` with the equalizer's pens.
void DrawPreview(platform::HDC dc, const platform::RECT& client);

platform::LRESULT PreviewWindowProc(platform::HWND control, platform::UINT message,
                                    platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace tono::ui
