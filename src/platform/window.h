// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes, windows, messages and the message loop.
//
// All of it runs on the interface thread (the thread that created the application); only
// MessageBoxA (common_dialogs.h) may be called from another thread.
//
// Model. A window belongs to a registered class, whose procedure receives the window's
// messages. Sent messages (SendMessageA, and every message the layer sends itself, such as
// WM_CREATE, WM_DESTROY, WM_SETTEXT) call the procedure at once. Posted messages (mouse input,
// WM_COMMAND from menus and buttons, WM_CLOSE, WM_QUIT, timer ticks) wait in the queue until
// GetMessageA takes them and DispatchMessageA hands them to the procedure. WM_PAINT is made up
// by GetMessageA when the queue is empty and a visible window has an invalid area.
//
// Rectangles. The layer keeps every window's rectangle itself: the window rectangle is the
// client area plus the non-client frame given by the style (caption, small caption of tool
// windows, menu bar, borders and edges); see GetWindowRect. Screen coordinates are the
// layer's own; Qt places each top-level window's client area (with its menu bar) there.
#pragma once

#include "platform/win_types.h"

namespace tono::platform {

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- Messages --------------------------------------------------------------------------------

constexpr UINT WM_CREATE = 0x0001;   // lParam: CREATESTRUCTA*; return 0, or -1 to fail
constexpr UINT WM_DESTROY = 0x0002;  // the window is being destroyed (after its owned windows)
constexpr UINT WM_SETTEXT = 0x000C;  // lParam: LPCSTR text; returns TRUE
constexpr UINT WM_GETTEXT = 0x000D;  // wParam: buffer size in bytes, lParam: LPSTR buffer;
                                     // returns the characters copied (without the zero)
constexpr UINT WM_PAINT = 0x000F;
// The caption's close button, or the window manager's close request. DefWindowProcA destroys
// the window unless it is disabled; a dialog turns it into WM_COMMAND with IDCANCEL. The
// request reaches a window with a close button also while a modal dialog disables it, and a
// dialog also without a close button while it takes input.
//
// Owned top-level windows are dialogs (tool windows stay tool windows) for the window manager,
// transient for their owner, so that they stay above it; a modal dialog is modal for it too.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;        // wParam: exit code; GetMessageA returns 0 for it
constexpr UINT WM_INITDIALOG = 0x0110;  // wParam: control to focus, lParam: creation parameter
// LOWORD(wParam): command or control id; HIWORD(wParam): notification (0 for menus and
// button clicks); lParam: the control (0 for menus).
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;  // passed to timer procedures as their message
// Mouse input: wParam is the key state (MK_*), lParam the point in client coordinates as
// signed 16-bit x (low word) and y (high word), see GET_X_LPARAM / GET_Y_LPARAM. Input goes
// to the window under the pointer; there is no mouse capture.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;

// Key state bits in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Notification code of a push-button click (high word of WM_COMMAND's wParam).
constexpr WORD BN_CLICKED = 0;

// --- Styles ----------------------------------------------------------------------------------

// Class styles: repaint the whole window when its width or height changes.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Window styles. A top-level window that is neither popup nor child is an overlapped window
// and always gets a caption (WS_CAPTION is added at creation).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// Borders: WS_THICKFRAME gives a sizing frame (4 pixels); otherwise WS_EX_DLGMODALFRAME, or
// WS_DLGFRAME without WS_BORDER, a dialog frame (3 pixels); otherwise WS_BORDER a thin line
// (1 pixel). A caption (which includes WS_BORDER) alone thus has the thin line.
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = 0x00C00000;     // caption bar; includes WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_SYSMENU = 0x00080000;     // system menu and the caption's close button
constexpr DWORD WS_THICKFRAME = 0x00040000;  // sizing border (4 pixels)
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TABSTOP = 0x00010000;  // controls only: takes part in the dialog's focus
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX;  // 0xCF0000

// Extended window styles.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;  // dialog frame (3 pixels)
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;     // small caption (SM_CYSMCAPTION)
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;     // raised outer edge; no size of its own
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;     // sunken edge around the client (2 pixels)
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;     // thin sunken edge (1 pixel)
constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;  // 0x300

// Push buttons and group boxes (class "button").
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;  // the button that Enter presses in a modal dialog
constexpr DWORD BS_GROUPBOX = 0x0007;       // a frame with a title; takes no input
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_MULTILINE = 0x2000;

// Edits (class "edit"): single line, bordered by WS_BORDER or WS_EX_CLIENTEDGE.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;  // text longer than the field scrolls sideways

// Statics (class "static"). Without SS_NOTIFY a static lets the mouse through to the window
// below it; with SS_NOTIFY it receives mouse messages itself.
constexpr DWORD SS_LEFT = 0x0000;  // left-aligned text, wrapped at word boundaries
constexpr DWORD SS_ICON = 0x0003;  // shows an icon (DialogItemTemplate::icon); sized to it
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;  // one line of text, clipped, never wrapped
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_SUNKEN = 0x1000;  // thin sunken edge (as WS_EX_STATICEDGE)

// Position for CreateWindowExA meaning "the layer chooses".
constexpr int CW_USEDEFAULT = INT32_MIN;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// SetWindowPos: keep the stacking order; keep the position (x and y are ignored).
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOMOVE = 0x0002;
// SetWindowPos insertion: put the window below its siblings (or below all top-level windows).
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));

// SetWindowLongA indexes.
constexpr int GWL_WNDPROC = -4;  // the window procedure (a WNDPROC as LONG_PTR)
constexpr int GWL_ID = -12;      // the control identifier

// GetSystemMetrics: height of a tool window's small caption, in pixels.
constexpr int SM_CYSMCAPTION = 51;

// System resources for LoadIconA / LoadCursorA with a null instance.
inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);

// --- Records ---------------------------------------------------------------------------------

// The class record. cbSize must be kWndClassExSize, the record's size as the original 32-bit
// programs state it; any other size makes RegisterClassExA fail.
constexpr UINT kWndClassExSize = 48;

struct WNDCLASSEXA {
  UINT cbSize = 0;
  UINT style = 0;  // CS_*
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;  // fills the client area when it is erased; none: no erase
  LPCSTR lpszMenuName = nullptr;   // menu resource (MAKEINTRESOURCEA) for top-level windows
  LPCSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

// What WM_CREATE receives (through lParam): the arguments of CreateWindowExA.
struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // milliseconds since the layer started
  POINT pt;
};

// --- Classes and windows ---------------------------------------------------------------------

// Registers a window class. Returns 0 when cbSize is wrong, the procedure or name is missing,
// or a class of that name (compared without case) already exists. The built-in classes
// "button", "edit", "static" and "msctls_progress32" always exist.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);

// Creates a window. With WS_CHILD, `parent` is the parent and `menu` carries the control id
// (reinterpret_cast<HMENU>(id)); otherwise `parent` is the owner (a child's top-level window
// stands in for it) and `menu` a menu handle, or the class menu applies. CW_USEDEFAULT gives a
// position or size of the layer's choice. WM_CREATE reaches the procedure before this returns;
// if it returns -1 the window is destroyed again and the result is null. WS_VISIBLE shows the
// window at the end. Positions of children are relative to the parent's client area, of
// top-level windows on the screen.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);

// Destroys the window: first the windows it owns, then WM_DESTROY to it and to each of its
// children (parents before children). Returns FALSE for a handle that is not a window.
BOOL DestroyWindow(HWND window);

// SW_SHOW, SW_SHOWNORMAL or SW_HIDE. Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Sends WM_PAINT at once if the window has an invalid area.
BOOL UpdateWindow(HWND window);

// The window rectangle in screen coordinates (for child windows too).
BOOL GetWindowRect(HWND window, RECT* rect);
// The client rectangle: (0, 0, client width, client height).
BOOL GetClientRect(HWND window, RECT* rect);
// Moves and sizes the window (x, y, width, height as in CreateWindowExA; width and height of
// the whole window). `insertAfter` is HWND_BOTTOM or ignored with SWP_NOZORDER. A change of
// size invalidates the whole client area (with erasing).
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// Window text, through WM_SETTEXT / WM_GETTEXT (so subclassed procedures see them). The text
// of a top-level window is its caption. GetWindowTextA copies at most size - 1 characters and
// a zero, and returns the characters copied.
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);

// Enables or disables input to the window (and with it to its children). Returns whether it
// was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// The radio items first .. last (command ids) of the window's menu bar: `check` is checked, the
// others not. FALSE for a window without a menu bar or without the item `check`. (The layer's
// form of CheckMenuRadioItem: it names the window rather than its menu.)
BOOL CheckMenuRadioItem(HWND window, UINT first, UINT last, UINT check);

// GWL_WNDPROC (returns the previous procedure) or GWL_ID (returns the previous id). Returns 0
// for a handle that is not a window or an unknown index.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
// Calls `procedure` with the message (the way a subclass passes messages on).
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: WM_PAINT validates (erasing if asked), WM_CLOSE destroys the window
// (an enabled one),
// WM_SETTEXT / WM_GETTEXT keep the window text; everything else gives 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure at once and returns its result (0 for a handle that is not a
// window).
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// SM_CYSMCAPTION; 0 for anything else.
int GetSystemMetrics(int index);

// IDI_APPLICATION with a null instance, or an icon resource of the program
// (RegisterIconResource, resources.h). Null when there is none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// IDC_ARROW with a null instance.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// --- Message loop ----------------------------------------------------------------------------

// Waits for the next message. Returns 0 for WM_QUIT, otherwise non-zero. The window filter
// and the message range must be null and 0 (the only use there is).
BOOL GetMessageA(MSG* message, HWND window, UINT firstMessage, UINT lastMessage);
// Keyboard translation happens inside the widgets; returns FALSE.
BOOL TranslateMessage(const MSG* message);
// Hands the message to its window's procedure (or, for WM_TIMER with a timer procedure, to
// that procedure). Returns the procedure's result.
LRESULT DispatchMessageA(const MSG* message);
// Posts WM_QUIT with the exit code.
void PostQuitMessage(int exitCode);

}  // namespace tono::platform
