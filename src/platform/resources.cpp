// SPDX-License-Identifier: GPL-3.0-or-later
// The program's registered resources (menus, dialogs, icons) and the system's icon.

#include <QPainter>
#include <cctype>
#include <cstring>

#include "platform/internal.h"

namespace tono::platform {
namespace detail {
namespace {

// Registration copies the caller's templates into records that the layer owns, keyed by id, and
// the find functions return pointers into those records. Texts become strings, and rows of icon
// characters become ARGB images. Dialogs and icons are checked while they are built and stored
// only at the end, so a rejected one leaves an earlier registration under its id untouched.
constexpr size_t kMaxIconColors = 16;
constexpr int kSystemIconSize = 32;

// The palette index of an icon pixel character, -1 for transparent, -2 for a bad character.
int PixelIndex(char c) {
  if (c == '.') return -1;
  if (c >= '0' && c <= '9') return c - '0';
  // Both cases of a hex letter count: 'B' becomes 'b', then 1 + 10 = 11. The cast to unsigned char
  // matters because tolower is undefined for other negative values than EOF.
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -2;
}

std::string Copy(LPCSTR text) {
  // A std::string must not be built from a null pointer, so null text becomes empty.
  return text != nullptr ? text : "";
}

}  // namespace

const DialogResource* FindDialog(WORD id) {
  auto& dialogs = Layer().dialogs;
  auto found = dialogs.find(id);
  // The record stays owned by the layer, and registering the same id again destroys it, so the
  // pointer must not be kept across that.
  return found == dialogs.end() ? nullptr : found->second.get();
}

const MenuResource* FindMenu(WORD id) {
  auto& menus = Layer().menus;
  auto found = menus.find(id);
  return found == menus.end() ? nullptr : found->second.get();
}

HMENU LoadMenuResource(WORD id) {
  if (id == 0 || FindMenu(id) == nullptr) return nullptr;
  auto& handles = Layer().menuHandles;
  // The first load creates the handle and later loads return the same one. It holds just the id,
  // so it stays valid when the menu is registered again.
  auto& handle = handles[id];
  if (!handle) {
    handle = std::make_unique<MenuHandle>();
    handle->resourceId = id;
  }
  return handle.get();
}

HICON FindIcon(WORD id) {
  auto& icons = Layer().icons;
  auto found = icons.find(id);
  return found == icons.end() ? nullptr : found->second.get();
}

// The generic program icon: a small window with a blue title bar.
HICON ApplicationIcon() {
  static IconHandle icon = [] {
    IconHandle made;
    made.image = QImage(kSystemIconSize, kSystemIconSize, QImage::Format_ARGB32);
    made.image.fill(Qt::transparent);
    QPainter painter(&made.image);
    // The white area starts one pixel further in and is two pixels smaller each way (26 by 22
    // inside 28 by 24), which leaves a black border one pixel wide.
    painter.fillRect(2, 4, 28, 24, Qt::black);
    painter.fillRect(3, 5, 26, 22, Qt::white);
    painter.fillRect(3, 5, 26, 5, QColor(0, 0, 128));
    return made;
  }();
  return &icon;
}

QImage IconImage(HICON icon) {
  return icon != nullptr ? icon->image : QImage();
}

}  // namespace detail

using namespace detail;

BOOL RegisterMenuResource(WORD id, const MenuTemplate& menu) {
  auto resource = std::make_unique<MenuResource>();
  for (const MenuPopupTemplate& popup : menu.popups) {
    MenuResource::Popup copy;
    copy.text = Copy(popup.text);
    for (const MenuItemTemplate& item : popup.items)
      copy.items.push_back({Copy(item.text), item.id, item.flags});
    resource->popups.push_back(std::move(copy));
  }
  Layer().menus[id] = std::move(resource);
  return TRUE;
}

BOOL RegisterDialogResource(WORD id, const DialogTemplate& dialog) {
  auto resource = std::make_unique<DialogResource>();
  resource->style = dialog.style;
  resource->exStyle = dialog.exStyle;
  resource->x = dialog.x;
  resource->y = dialog.y;
  resource->cx = dialog.cx;
  resource->cy = dialog.cy;
  resource->caption = Copy(dialog.caption);
  for (const DialogItemTemplate& item : dialog.items) {
    // One item without a class name rejects the whole dialog.
    if (item.className == nullptr || item.className[0] == '\0') return FALSE;
    DialogResource::Item copy;
    copy.className = item.className;
    copy.text = Copy(item.text);
    copy.id = item.id;
    copy.style = item.style;
    copy.exStyle = item.exStyle;
    copy.x = item.x;
    copy.y = item.y;
    copy.cx = item.cx;
    copy.cy = item.cy;
    copy.icon = item.icon;
    resource->items.push_back(std::move(copy));
  }
  Layer().dialogs[id] = std::move(resource);
  return TRUE;
}

BOOL RegisterIconResource(WORD id, const IconTemplate& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.palette.size() > kMaxIconColors ||
      icon.rows.size() != static_cast<size_t>(icon.height)) {
    return FALSE;
  }
  QImage image(icon.width, icon.height, QImage::Format_ARGB32);
  for (int y = 0; y < icon.height; ++y) {
    LPCSTR row = icon.rows[static_cast<size_t>(y)];
    // The exact length check keeps row[x] inside the string for each x below the width.
    if (row == nullptr || std::strlen(row) != static_cast<size_t>(icon.width)) return FALSE;
    for (int x = 0; x < icon.width; ++x) {
      int index = PixelIndex(row[x]);
      // Transparent (-1) passes even with an empty palette. With three colours, '2' is accepted
      // and '3' rejects the icon.
      if (index == -2 || index >= static_cast<int>(icon.palette.size())) return FALSE;
      image.setPixel(
          x, y,
          index < 0 ? qRgba(0, 0, 0, 0) : ToQColor(icon.palette[static_cast<size_t>(index)]).rgb());
    }
  }
  auto& slot = Layer().icons[id];
  if (!slot) slot = std::make_unique<IconHandle>();
  // Replacing keeps the handle, so icons already loaded follow the new image.
  slot->image = std::move(image);
  return TRUE;
}

}  // namespace tono::platform
