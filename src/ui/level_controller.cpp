// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/level_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/job_settings.h"
#include "base/note_vocabulary.h"
#include "ui/captions.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

namespace {

constexpr LPCSTR kClassName = "Level Control";
constexpr LPCSTR kTitle = "Equalizer";
constexpr int32_t kBandHeight = 150;
constexpr int32_t kBandWidth = 8;
constexpr COLORREF kLevelColor = 0x0000FF;   // red
// Where the window first appears, and its size until WM_CREATE fits it to the bands.
constexpr int kWindowLeft = 10;
constexpr int kWindowTop = 10;
constexpr int kProvisionalWidth = 453;
constexpr int kProvisionalHeight = 50;
constexpr int kLabelSize = 256;
// Note index 0 (C1) lies in the octave that the caption calls -2; the names are noteNames, with
// "B" for B-flat and "H" for B natural.
constexpr int kFirstOctave = -2;

int FindBand(const LevelController& controller, HWND band) {
  if (!controller.bandWindows) return -1;
  for (int32_t i = 0; i < controller.bandCount; ++i) {
    if (controller.bandWindows[i] == band) return i;
  }
  return -1;
}

// Stores the level of band i from the unrounded mouse value v, repaints the band and the
// preview, and shows the note and its percentage in the caption.
void SetLevel(LevelController& controller, HWND band, int i, double v) {
  if (v < 0) v = 0;
  if (v > kLevel.maximum) v = kLevel.maximum;
  controller.levels[i] = static_cast<int32_t>(v);
  InvalidateRect(band, nullptr, TRUE);
  InvalidateRect(GetDlgItem(mainDialog, kPreview), nullptr, TRUE);
  const int percent = static_cast<int>(v * 0.1);
  char label[kLabelSize];
  std::snprintf(label, sizeof label, "%s : Note = %d ( %s Octave %d ) - %d%%", kTitle, i + 1,
                noteNames[i % kSemitones], i / kSemitones + kFirstOctave, percent);
  SetWindowTextA(controller.window, label);
}

void Press(LevelController& controller, HWND band, LPARAM lParam) {
  RECT client;
  GetClientRect(band, &client);
  const int i = FindBand(controller, band);
  controller.dragging = true;
  const double v = static_cast<double>(client.bottom - GET_Y_LPARAM(lParam)) /
                   static_cast<double>(client.bottom - client.top) *
                   static_cast<double>(controller.maxLevel);
  SetLevel(controller, band, i, v);
}

// There is no mouse capture: the one flag carries a drag across the bands, and any band
// message without the left button alone ends it.
void Drag(LevelController& controller, HWND band, WPARAM keys, LPARAM lParam) {
  if (keys != MK_LBUTTON) controller.dragging = false;
  if (!controller.dragging) return;
  RECT client;
  GetClientRect(band, &client);
  const int i = FindBand(controller, band);
  controller.dragging = true;
  const double v = static_cast<double>(client.bottom - GET_Y_LPARAM(lParam)) /
                   static_cast<double>(client.bottom) * static_cast<double>(controller.maxLevel);
  SetLevel(controller, band, i, v);
}

// Column 0 is left to the band's own rendering. LineTo leaves out its end point, so rows 0
// to top stay grey and the red bar is t - 1 pixels high.
void PaintBand(LevelController& controller, HWND band) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(band, &paint);
  RECT client;
  GetClientRect(band, &client);
  const int width = client.right;
  const int height = client.bottom;
  controller.savedPen = SelectObject(dc, controller.levelPen);
  const int i = FindBand(controller, band);
  const int32_t level = controller.levels[i];
  const int t =
      static_cast<int>(static_cast<double>(level) / static_cast<double>(controller.maxLevel) *
                       static_cast<double>(height));
  const int top = height - t;
  for (int x = 1; x < width; ++x) {
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, height);
  }
  SelectObject(dc, controller.groundPen);
  for (int x = 1; x < width; ++x) {
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, -1);
  }
  SelectObject(dc, controller.savedPen);
  EndPaint(band, &paint);
}

LRESULT CreateBands(LevelController& controller, HWND window, const CREATESTRUCTA& creation) {
  const int smallCaption = GetSystemMetrics(SM_CYSMCAPTION);
  const int width = controller.bandWidth * controller.bandCount;
  SetWindowPos(window, HWND_BOTTOM, 0, 0, width, smallCaption + controller.bandHeight, SWP_NOMOVE);
  // Add what the frame takes to both sides, so that the client area holds every band, the
  // last one included, and is exactly one band high.
  RECT client;
  GetClientRect(window, &client);
  SetWindowPos(window, HWND_BOTTOM, 0, 0, 2 * width - client.right,
               smallCaption + 2 * controller.bandHeight - client.bottom, SWP_NOMOVE);
  if (!controller.levels || !controller.bandWindows || !controller.previousBandProcs) return -1;
  for (int32_t i = 0; i < controller.bandCount; ++i) {
    controller.levels[i] = controller.maxLevel;
    HWND band = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, "static", "",
                                WS_CHILD | WS_VISIBLE | SS_NOTIFY, controller.bandWidth * i, 0,
                                controller.bandWidth, controller.bandHeight, window, nullptr,
                                creation.hInstance, nullptr);
    if (band == nullptr) {
      MessageBoxA(nullptr, "Can't create Sub-control.", kErrorCaption, MB_OK);
      return -1;
    }
    controller.bandWindows[i] = band;
    controller.previousBandProcs[i] = reinterpret_cast<WNDPROC>(
        SetWindowLongA(band, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BandWindowProc)));
    SetWindowLongA(band, GWL_ID, i);
  }
  return 0;
}

void DestroyBands(LevelController& controller) {
  DeleteObject(controller.groundPen);
  DeleteObject(controller.levelPen);
  controller.groundPen = nullptr;
  controller.levelPen = nullptr;
  if (controller.bandWindows && controller.previousBandProcs) {
    for (int32_t i = 0; i < controller.bandCount; ++i) {
      if (controller.bandWindows[i] == nullptr) continue;
      SetWindowLongA(controller.bandWindows[i], GWL_WNDPROC,
                     reinterpret_cast<LONG_PTR>(controller.previousBandProcs[i]));
    }
  }
  controller.bandWindows.reset();
  controller.levels.reset();
  controller.previousBandProcs.reset();
}

}  // namespace

LevelController::LevelController(HINSTANCE newInstance) {
  std::strcpy(className, kClassName);
  instance = newInstance;

  WNDCLASSEXA windowClass;
  windowClass.cbSize = kWndClassExSize;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = EqualizerWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  windowClass.lpszClassName = className;
  if (RegisterClassExA(&windowClass) == 0) {
    MessageBoxA(nullptr, "Leveler Registration Fails", kErrorCaption, MB_OK);
  }

  bandHeight = kBandHeight;
  bandCount = kNoteCount;
  bandWidth = kBandWidth;
  dragging = false;
  bandWindows.reset(new (std::nothrow) HWND[bandCount]());
  levels.reset(new (std::nothrow) int32_t[bandCount]);
  previousBandProcs.reset(new (std::nothrow) WNDPROC[bandCount]());
  maxLevel = kLevel.maximum;
  // The levels hold their default from the start, so that a job gets full levels even when
  // the equalizer window could not be made.
  if (levels) std::fill_n(levels.get(), bandCount, kLevel.defaultValue);
  groundPen = CreatePen(PS_SOLID, 1, kLightGreyColor);
  levelPen = CreatePen(PS_SOLID, 1, kLevelColor);
  if (!bandWindows) MessageBoxA(nullptr, "Can't Allocate memory.", kErrorCaption, MB_OK);
  window = nullptr;
}

int LevelController::CreateEqualizerWindow(HWND owner) {
  window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE, className, kTitle,
                           WS_POPUP | WS_CAPTION, kWindowLeft, kWindowTop, kProvisionalWidth,
                           kProvisionalHeight, owner, nullptr, instance, nullptr);
  if (window == nullptr) {
    MessageBoxA(nullptr, "Can't create Level Controller.", kErrorCaption, MB_OK);
    return 0;
  }
  visible = 0;
  return 1;
}

void LevelController::Show() {
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  visible = 1;
}

void LevelController::Hide() {
  ShowWindow(window, SW_HIDE);
  visible = 0;
}

void LevelController::CopyLevels(int32_t* destination) const {
  // A window that failed to be made has freed its levels: the job then gets the defaults.
  if (levels) {
    std::copy_n(levels.get(), bandCount, destination);
  } else {
    std::fill_n(destination, bandCount, kLevel.defaultValue);
  }
}

LRESULT EqualizerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LevelController& controller = *levelController;
  switch (message) {
    case WM_CREATE:
      return CreateBands(controller, window, *reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
      DestroyBands(controller);
      return 0;
    case WM_COMMAND:
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT BandWindowProc(HWND band, UINT message, WPARAM wParam, LPARAM lParam) {
  LevelController& controller = *levelController;
  switch (message) {
    case WM_PAINT:
      PaintBand(controller, band);
      return 0;
    case WM_LBUTTONDOWN:
      Press(controller, band, lParam);
      return 0;
    case WM_MOUSEMOVE:
      Drag(controller, band, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      controller.dragging = false;
      return 0;
    case WM_COMMAND:
      return 0;
    default:
      // Every band is a "static" and had the same procedure before.
      return CallWindowProcA(controller.previousBandProcs[0], band, message, wParam, lParam);
  }
}

}  // namespace tono::ui
