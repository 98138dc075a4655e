// SPDX-License-Identifier: GPL-3.0-or-later
// Resources: the formats of the program's menu, dialog and icon templates, and their
// registration under a number. The program keeps its templates as data tables and registers
// them before it creates windows; the layer copies what it is given.
//
// Dialog templates are in dialog units. A horizontal unit is a quarter of the dialog font's
// average character width (the x base unit), a vertical unit an eighth of its height (the y
// base unit); pixels = units * base / 4 (x) or / 8 (y), rounded to nearest. The layer pins the
// dialog font so that layouts are the same on every machine: "MS Sans Serif" at 8 points
// stands for DejaVu Sans at a fixed pixel size.
#pragma once

#include <span>

#include "platform/win_types.h"

namespace tono::platform {

// --- Menus -----------------------------------------------------------------------------------

// Flags of a menu item: one of a group of radio items (consecutive items with this flag),
// and checked at first.
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFS_CHECKED = 0x0008;

// One command of a popup menu; choosing it posts WM_COMMAND with `id` (high word 0, lParam 0)
// to the window that has the menu. '&' marks the mnemonic.
struct MenuItemTemplate {
  LPCSTR text = nullptr;
  UINT id = 0;
  UINT flags = 0;  // MFT_RADIOCHECK, MFS_CHECKED
};

// One entry of the menu bar, opening a popup with its commands.
struct MenuPopupTemplate {
  LPCSTR text = nullptr;
  std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
  std::span<const MenuPopupTemplate> popups;
};

// --- Dialogs ---------------------------------------------------------------------------------

constexpr DWORD DS_MODALFRAME = 0x0080;  // a dialog frame (as WS_EX_DLGMODALFRAME)

// Control identifier of items that need none.
constexpr int IDC_STATIC = -1;

// One control of a dialog, created in template order (the first on top of the others).
struct DialogItemTemplate {
  LPCSTR className = nullptr;  // "button", "edit", "static" or "msctls_progress32"
  LPCSTR text = "";
  int id = IDC_STATIC;
  DWORD style = 0;  // WS_CHILD is implied; WS_VISIBLE is not
  DWORD exStyle = 0;
  int x = 0;  // position and size in dialog units, relative to the dialog's client area
  int y = 0;
  int cx = 0;
  int cy = 0;
  WORD icon = 0;  // SS_ICON statics: the icon resource shown
};

struct DialogTemplate {
  // WS_CHILD (a modeless child of the parent) or WS_POPUP, with WS_CAPTION, WS_SYSMENU,
  // DS_MODALFRAME, WS_VISIBLE as wanted.
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;  // position of the window and size of the client area, in dialog units;
  int y = 0;  // relative to the parent's (or owner's) client area
  int cx = 0;
  int cy = 0;
  LPCSTR caption = "";
  LPCSTR fontName = "MS Sans Serif";  // the only font there is; see the top of this file
  int fontPointSize = 8;
  std::span<const DialogItemTemplate> items;
};

// --- Icons -----------------------------------------------------------------------------------

// An icon as rows of palette indexes: each row is `width` characters, '0'-'9' and 'a'-'f'
// (upper case too) selecting a palette entry, '.' a transparent pixel.
struct IconTemplate {
  int width = 32;
  int height = 32;
  std::span<const COLORREF> palette;  // at most 16 colours, 0x00BBGGRR
  std::span<const LPCSTR> rows;       // `height` rows, top first
};

// --- Registration ----------------------------------------------------------------------------

// Registers (or replaces) the program's resource `id`. Templates are copied. Returns FALSE
// for a malformed template (an icon row of the wrong length or an unknown index character, a
// palette of more than 16 colours, a dialog item without a class name).
BOOL RegisterMenuResource(WORD id, const MenuTemplate& menu);
BOOL RegisterDialogResource(WORD id, const DialogTemplate& dialog);
BOOL RegisterIconResource(WORD id, const IconTemplate& icon);

}  // namespace tono::platform
