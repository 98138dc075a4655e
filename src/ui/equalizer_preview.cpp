// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/equalizer_preview.h"

#include "ui/level_controller.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

namespace {

constexpr int kBarColumns = 3;

WNDPROC previewPreviousProc = nullptr;

}  // namespace

void InstallPreview(HWND control) {
  previewPreviousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongA(control, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewWindowProc)));
}

// LineTo leaves out its end point: rows 0 to top are grey and the red part is exactly t
// pixels high, one more than in the equalizer's own bands.
void DrawPreview(HDC dc, const RECT& client) {
  LevelController* controller = levelController.get();
  // Once the equalizer window is gone its levels and pens are too; the control keeps the
  // ground its own procedure erased.
  if (controller == nullptr || !controller->levels) return;
  const int height = client.bottom;
  controller->savedPen = SelectObject(dc, controller->levelPen);
  for (int i = 0; i < controller->bandCount - 1; ++i) {
    const int t =
        static_cast<int>(static_cast<double>(controller->levels[i]) /
                         static_cast<double>(controller->maxLevel) * static_cast<double>(height));
    const int top = height - t - 1;
    const int firstColumn = kBarColumns * i;
    SelectObject(dc, controller->levelPen);
    for (int x = firstColumn; x < firstColumn + kBarColumns; ++x) {
      MoveToEx(dc, x, top, nullptr);
      LineTo(dc, x, height);
    }
    SelectObject(dc, controller->groundPen);
    for (int x = firstColumn; x < firstColumn + kBarColumns; ++x) {
      MoveToEx(dc, x, top, nullptr);
      LineTo(dc, x, -2);
    }
  }
  SelectObject(dc, controller->savedPen);
}

LRESULT PreviewWindowProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) {
    return CallWindowProcA(previewPreviousProc, control, message, wParam, lParam);
  }
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control, &paint);
  RECT client;
  GetClientRect(control, &client);
  DrawPreview(dc, client);
  EndPaint(control, &paint);
  return 0;
}

}  // namespace tono::ui
