// SPDX-License-Identifier: GPL-3.0-or-later
// Painting into a window's client image: device contexts, pens, and lines with exact pixels.

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <set>

#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform {

// A device context exists between BeginPaint and EndPaint and draws into its window's image,
// clipped to the area that was invalid.
struct DeviceContext {
  // Kept as a handle and looked up for each drawing call, so a window destroyed between BeginPaint
  // and EndPaint makes drawing fail instead of leaving a dangling pointer.
  HWND window = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  POINT position;
  // In image pixels, with right and bottom inclusive as in QRect; LineTo relies on that.
  QRect clip;
};

namespace detail {
namespace {

// The stock objects are static and are recognised by address. They are not in CreatedObjects, so
// DeleteObject does not free them.
GdiObject whiteBrush{GdiObject::Kind::Brush, kWhite, 1};
GdiObject lightGreyBrush{GdiObject::Kind::Brush, kFaceColor, 1};
GdiObject blackPen{GdiObject::Kind::Pen, 0x000000, 1};

std::set<GdiObject*>& CreatedObjects() {
  static std::set<GdiObject*> objects;
  return objects;
}

// The contexts between BeginPaint and EndPaint. DeleteObject also goes through them to find out
// whether a pen is still in use.
std::set<DeviceContext*>& LiveContexts() {
  static std::set<DeviceContext*> contexts;
  return contexts;
}

// Compares the pointer with the known contexts without reading through it, so a handle kept after
// EndPaint is simply refused.
bool IsLive(HDC dc) {
  return dc != nullptr && LiveContexts().count(dc) != 0;
}

bool IsStock(HGDIOBJ object) {
  return object == &whiteBrush || object == &lightGreyBrush || object == &blackPen;
}

// Known objects only: a freed pen's handle must never be looked into.
bool IsObject(HGDIOBJ object) {
  // Both tests compare addresses and do not dereference. Null is in neither group and gives false.
  return IsStock(object) || CreatedObjects().count(object) != 0;
}

// RECT excludes its right and bottom edges while QRect includes them, hence the -1: {0, 0, 10, 5}
// covers columns 0 to 9 and rows 0 to 4. An all-zero RECT becomes an empty QRect.
QRect ToQRect(const RECT& rect) {
  return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// The bounding box, which may cover pixels in neither rectangle: {0, 0, 10, 10} and {50, 50, 60,
// 60} give {0, 0, 60, 60}.
RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

// Red is in the lowest byte, the reverse of Qt's order: 0x800000 is blue 128, not red.
QColor ToQColor(COLORREF color) {
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

COLORREF BrushColor(HBRUSH brush, COLORREF fallback) {
  return IsObject(brush) && brush->kind == GdiObject::Kind::Brush ? brush->color : fallback;
}

// The pointer leads into the Window itself, so it must not be kept beyond the window's life.
QImage* ImageOf(HDC dc) {
  if (!IsLive(dc)) return nullptr;
  Window* window = Find(dc->window);
  return window != nullptr ? &window->image : nullptr;
}

QRect ClipOf(HDC dc) {
  return IsLive(dc) ? dc->clip : QRect();
}

}  // namespace detail

using namespace detail;

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  Window* window = Find(handle);
  if (window == nullptr || paint == nullptr) return nullptr;
  QRect client(QPoint(0, 0), window->image.size());
  // Painting a window with nothing invalid gives an empty area, so the context is valid but its
  // lines set no pixels.
  RECT area = window->invalid ? window->invalidRect : RECT{};
  auto* dc = new DeviceContext;
  dc->window = handle;
  dc->pen = &blackPen;
  dc->brush = &whiteBrush;
  // Cut to the image's present size as well, so that LineTo's clip test also keeps its pixels
  // inside the image.
  dc->clip = client.intersected(ToQRect(area));
  // Registered here and freed by EndPaint, so each successful BeginPaint needs its EndPaint.
  LiveContexts().insert(dc);
  paint->hdc = dc;
  paint->rcPaint = area;
  paint->fErase = FALSE;
  if (window->erase) {
    HBRUSH background = window->windowClass->background;
    if (IsObject(background)) {
      if (!dc->clip.isEmpty()) {
        QPainter painter(&window->image);
        painter.fillRect(dc->clip, ToQColor(background->color));
      }
    } else {
      paint->fErase = TRUE;
    }
  }
  // The window is valid from this point, not from EndPaint. An InvalidateRect made while painting
  // is therefore kept for a later WM_PAINT.
  window->invalid = false;
  window->erase = false;
  window->invalidRect = RECT{};
  return dc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  if (paint != nullptr && IsLive(paint->hdc)) {
    // The context is freed even if its window has been destroyed meanwhile; that case then returns
    // FALSE. It leaves the set before deletion, so a second EndPaint finds nothing to free.
    LiveContexts().erase(paint->hdc);
    delete paint->hdc;
  }
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  // Just schedules a repaint; HostWidget::paintEvent later copies the image to the screen.
  if (window->host) window->host->update();
  return TRUE;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  QSize size = window->image.size();
  RECT client{0, 0, size.width(), size.height()};
  RECT area = client;
  if (rect != nullptr) {
    area = RECT{std::max<LONG>(rect->left, client.left), std::max<LONG>(rect->top, client.top),
                std::min<LONG>(rect->right, client.right),
                std::min<LONG>(rect->bottom, client.bottom)};
  }
  // Nothing of the rectangle lies in the client area: this counts as success, but neither the
  // invalid area nor the erase flag changes.
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  // Merged only with an area that is really invalid. Joining with the zero rectangle of a valid
  // window would stretch the area to the top left corner.
  window->invalidRect = window->invalid ? Union(window->invalidRect, area) : area;
  window->invalid = true;
  // Once requested, erasing stays due until BeginPaint, even if later calls pass FALSE, and it
  // covers the whole merged area.
  if (erase) window->erase = true;
  return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID) return nullptr;
  // The top byte of the colour is dropped, and a width of 0 or less becomes 1.
  auto* pen = new GdiObject{GdiObject::Kind::Pen, color & 0xFFFFFFu, std::max(1, width)};
  CreatedObjects().insert(pen);
  return pen;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!IsLive(dc) || !IsObject(object)) return nullptr;
  // A reference to the context's pen or brush, chosen by the object's kind, so the exchange below
  // works for both.
  HGDIOBJ& slot = object->kind == GdiObject::Kind::Pen ? dc->pen : dc->brush;
  HGDIOBJ previous = slot;
  slot = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!IsObject(object)) return FALSE;
  if (IsStock(object)) return TRUE;
  // A pen selected in a live context is refused and stays allocated. Select the previous pen back,
  // or call EndPaint, before deleting it.
  for (DeviceContext* dc : LiveContexts()) {
    if (dc->pen == object || dc->brush == object) return FALSE;  // still selected
  }
  CreatedObjects().erase(object);
  delete object;
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!IsLive(dc)) return FALSE;
  if (previous != nullptr) *previous = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  QImage* image = ImageOf(dc);
  if (image == nullptr) return FALSE;
  HGDIOBJ pen = IsObject(dc->pen) ? dc->pen : &blackPen;
  const QRgb color = ToQColor(pen->color).rgb();
  const QRect clip = dc->clip;
  // Takes 64-bit coordinates and narrows them only after the clip test, when they are known to
  // fit.
  auto plot = [&](long long px, long long py) {
    if (px >= clip.left() && px <= clip.right() && py >= clip.top() && py <= clip.bottom()) {
      image->setPixel(static_cast<int>(px), static_cast<int>(py), color);
    }
  };
  // Widened so that differences between far apart int coordinates cannot overflow.
  const long long x0 = dc->position.x;
  const long long y0 = dc->position.y;
  const long long x1 = x;
  const long long y1 = y;
  if (x0 == x1) {
    // Vertical: rows from y0 towards y1, without y1; only the part inside the clip matters.
    if (y0 < y1) {
      // The loop bounds are cut to the clip so that a very long line costs no more than its
      // visible rows. With clip rows 0 to 99, a line from -5 to 200 runs over 0 to 99.
      for (long long row = std::max<long long>(y0, clip.top());
           row < std::min<long long>(y1, clip.bottom() + 1LL); ++row) {
        plot(x0, row);
      }
    } else {
      // Upwards the start row is drawn and the end row is not: from 5 to 2 sets rows 5, 4 and 3.
      // Equal start and end set nothing.
      for (long long row = std::min<long long>(y0, clip.bottom());
           row > std::max<long long>(y1, clip.top() - 1LL); --row) {
        plot(x0, row);
      }
    }
  } else if (y0 == y1) {
    if (x0 < x1) {
      for (long long column = std::max<long long>(x0, clip.left());
           column < std::min<long long>(x1, clip.right() + 1LL); ++column) {
        plot(column, y0);
      }
    } else {
      for (long long column = std::min<long long>(x0, clip.right());
           column > std::max<long long>(x1, clip.left() - 1LL); --column) {
        plot(column, y0);
      }
    }
  } else {
    // Any other slope: Bresenham's steps from the start, stopping before the end point.
    const long long dx = x1 > x0 ? x1 - x0 : x0 - x1;
    // Kept zero or negative, so that one error term can be compared with both distances.
    const long long dy = y1 > y0 ? y0 - y1 : y1 - y0;
    const long long sx = x0 < x1 ? 1 : -1;
    const long long sy = y0 < y1 ? 1 : -1;
    long long error = dx + dy;
    long long px = x0;
    long long py = y0;
    while (px != x1 || py != y1) {
      plot(px, py);
      // Both tests use the error from before this step, so one round may move in x and y together.
      // From (0, 0) to (3, 1), dx is 3, dy is -1 and the error starts at 2; the pixels are (0, 0),
      // (1, 0) and (2, 1).
      long long twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        px += sx;
      }
      if (twice <= dx) {
        error += dx;
        py += sy;
      }
    }
  }
  // The position moves even if the whole line was clipped away, so connected lines continue from
  // the right point.
  dc->position = POINT{x, y};
  return TRUE;
}

// Returns shared objects that the caller does not own. An unknown index gives null, which
// SelectObject refuses.
HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
      return &whiteBrush;
    case LTGRAY_BRUSH:
      return &lightGreyBrush;
    case BLACK_PEN:
      return &blackPen;
    default:
      return nullptr;
  }
}

}  // namespace tono::platform
