// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing: painting a window's client area with pens into exact pixels.
//
// Each window keeps its client area as an image of its own. BeginPaint returns a device
// context that draws into that image (erasing it first with the class background when the
// invalid area asked for it); EndPaint validates the window and shows the image unscaled.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;  // TRUE: erasing was due but the class has no background brush
  RECT rcPaint;         // the invalid area, in client coordinates
};

// Starts painting: fills `paint`, erases if needed, and returns its device context. Null if
// the handle is not a window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
// Ends painting: the device context is gone, the window is valid and shown as drawn.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Adds `rect` (client coordinates; null: the whole client area) to the window's invalid area;
// with `erase` the background is erased by the next BeginPaint. The window receives WM_PAINT
// when the message queue is empty.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

constexpr int PS_SOLID = 0;

// A solid pen of `width` pixels (only width 1 is drawn exactly) and colour 0x00BBGGRR.
HPEN CreatePen(int style, int width, COLORREF color);
// Selects a pen into the device context and returns the one selected before (a new device
// context starts with BLACK_PEN). Brushes are not selected into device contexts here.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a pen the program created; stock objects stay. Returns FALSE for an unknown object.
BOOL DeleteObject(HGDIOBJ object);

// Moves the current position without drawing; `previous` (if not null) receives the old one.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// Draws a line with the selected pen from the current position to (x, y), leaving out the
// end point itself, and makes (x, y) the current position. A vertical line from (x, a) to
// (x, b) sets rows a, a+1, ..., b-1 when a < b, and rows a, a-1, ..., b+1 when a > b. Pixels
// outside the client area are clipped.
BOOL LineTo(HDC dc, int x, int y);

// The light grey of LTGRAY_BRUSH: the face of windows and controls.
constexpr COLORREF kLightGreyColor = 0xC0C0C0;

// Stock objects. WHITE_BRUSH and LTGRAY_BRUSH (kLightGreyColor) serve as class backgrounds.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int BLACK_PEN = 7;
HGDIOBJ GetStockObject(int index);

}  // namespace tono::platform
