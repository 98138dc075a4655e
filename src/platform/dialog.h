// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs built from dialog templates (resources.h), and the messages of their controls.
//
// A dialog is a window of the layer's own dialog class. Its procedure is the program's dialog
// procedure, which returns TRUE for a message it handled and FALSE for one the dialog should
// handle by default: WM_CLOSE (the caption's close button) becomes WM_COMMAND with IDCANCEL,
// and the rest goes to DefWindowProcA.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog keys, which modal dialogs have: Tab and Shift+Tab move the focus among the
// WS_TABSTOP controls that take input, in template order; Enter gives WM_COMMAND with the id of
// the focused push button, or of the BS_DEFPUSHBUTTON (nothing while that one is disabled), or
// IDOK; Esc gives IDCANCEL. A modeless dialog has them only after EnableDialogKeys (as when a
// program's loop gives its messages dialog processing).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Creates the modeless dialog of template `templateName` (MAKEINTRESOURCEA of a registered
// dialog resource) with its controls, as a child of `parent` (WS_CHILD templates) or owned by
// it. WM_INITDIALOG (wParam: the first WS_TABSTOP control, lParam: `param`) reaches the
// procedure before this returns; if it returns TRUE that control gets the focus. The dialog
// is shown if its template has WS_VISIBLE. Null if the template does not exist.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM param);

// Creates the dialog as above, disables the owner's top-level window, shows the dialog and
// runs a message loop of its own until EndDialog; then enables the owner again, destroys the
// dialog and returns EndDialog's result. Returns -1 if the dialog cannot be created. A
// WM_QUIT met in the inner loop ends it and is posted again for the outer loop.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM param);

// Gives a modeless dialog the dialog keys. FALSE for a handle that is not a dialog.
BOOL EnableDialogKeys(HWND dialog);

// Ends a modal dialog with `result`: it is hidden at once, and DialogBoxParamA returns once
// the current message has been handled.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog's control with identifier `id` (children only, not grandchildren), or null.
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);

// --- Control messages ------------------------------------------------------------------------

// Edit: wParam TRUE makes the field read-only (FALSE editable again); returns TRUE.
constexpr UINT EM_SETREADONLY = 0x00CF;
// Edit: the user can type at most wParam characters (0: the default limit of 30000). Text set
// by WM_SETTEXT is not cut. Returns 0.
constexpr UINT EM_LIMITTEXT = 0x00C5;
// Progress bar ("msctls_progress32"): lParam = MAKELPARAM(lower, upper), 16-bit each, unsigned;
// wParam 0. Returns the previous range packed the same way. The initial range is 0 to 100.
constexpr UINT PBM_SETRANGE = 0x0401;
// Progress bar: wParam is the new position, kept within the range; returns the previous one.
constexpr UINT PBM_SETPOS = 0x0402;

}  // namespace tono::platform
