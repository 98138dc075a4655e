// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's own state: window records, classes, the message queue, and the helpers that the
// implementation files share. Interface thread only, unless a comment says otherwise.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/timers.h"
#include "platform/window.h"

class QMenuBar;
class QPainter;
class QTimer;

namespace tono::platform {

class DialogAnswerer;

// Handle objects that the layer allocates (window handles are serial numbers instead).
struct GdiObject {
  enum class Kind { Pen, Brush } kind = Kind::Pen;
  COLORREF color = 0;
  int width = 1;
};

struct IconHandle {
  QImage image;
};

struct CursorHandle {};

struct MenuHandle {
  WORD resourceId = 0;
};

namespace detail {

// The non-client metrics, in pixels.
constexpr int kCaptionHeight = 19;
constexpr int kSmallCaptionHeight = 15;
constexpr int kMenuBarHeight = 19;
constexpr int kThinBorder = 1;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kClientEdge = 2;
constexpr int kStaticEdge = 1;

// Where CW_USEDEFAULT puts a top-level window, and how large it makes it.
constexpr int kDefaultLeft = 40;
constexpr int kDefaultTop = 40;
constexpr int kDefaultWidth = 480;
constexpr int kDefaultHeight = 360;

// The system colours: window face, shadow, highlight, and the text of disabled controls.
constexpr COLORREF kFaceColor = kLightGreyColor;
constexpr COLORREF kShadowColor = 0x808080;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrayTextColor = 0x808080;

// The pinned dialog font: DejaVu Sans at the pixel size that "MS Sans Serif" 8 has on a
// 96 dpi screen (8 points = 10.67 pixels, rounded).
constexpr const char* kDialogFontFamily = "DejaVu Sans";
constexpr int kDialogFontPixelSize = 11;

constexpr int kDefaultTextLimit = 30000;

// Which built-in behaviour a window has.
enum class Kind { Plain, Dialog, Button, GroupBox, Edit, Static, Progress };

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  WORD menuId = 0;
  bool builtIn = false;
};

struct Insets {
  int left = 0;
  int top = 0;  // borders, caption and menu bar together
  int right = 0;
  int bottom = 0;
  int caption = 0;  // the caption part of `top`
  int menu = 0;     // the menu bar part of `top`
};

class HostWidget;

struct Window {
  HWND handle = nullptr;
  WindowClass* windowClass = nullptr;
  Kind kind = Kind::Plain;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // child windows
  HWND owner = nullptr;        // top-level windows
  std::vector<HWND> children;  // creation order: the first is on top
  int id = 0;
  WNDPROC procedure = nullptr;
  std::string text;
  // The window rectangle: screen coordinates for top-level windows, the parent's client
  // coordinates for children.
  RECT rect;
  HMENU menu = nullptr;

  QPointer<HostWidget> host;
  QPointer<QWidget> control;  // the Qt widget of a built-in control, over the client area
  QPointer<QMenuBar> menuBar;
  QImage image;  // the client area's pixels

  bool invalid = false;
  bool erase = false;
  RECT invalidRect;

  // Dialogs.
  DLGPROC dialogProcedure = nullptr;
  bool modal = false;
  bool dialogKeys = false;  // Tab, Enter and Esc work: modal dialogs, and EnableDialogKeys
  bool ended = false;
  INT_PTR result = 0;

  // Controls.
  int textLimit = kDefaultTextLimit;
  bool readOnly = false;
  int progressLower = 0;
  int progressUpper = 100;
  int progressPosition = 0;
  HICON icon = nullptr;
  // Statics: the default procedure painted the text, which the host draws over the image at
  // the screen's own resolution (sharp on a high-density screen).
  bool paintsText = false;

  HWND focus = nullptr;  // top-level windows: the control given the focus (dialogs)
  bool destroying = false;
};

struct TimerRecord {
  QTimer* timer = nullptr;
  TIMERPROC procedure = nullptr;
  bool due = false;
};

struct DialogResource {
  struct Item {
    std::string className;
    std::string text;
    int id = IDC_STATIC;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    WORD icon = 0;
  };
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::vector<Item> items;
};

struct MenuResource {
  struct Item {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
  };
  struct Popup {
    std::string text;
    std::vector<Item> items;
  };
  std::vector<Popup> popups;
};

struct State {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> order;     // live windows, creation order
  std::vector<HWND> topOrder;  // top-level windows, the topmost first
  uintptr_t nextSerial = 0x1000;
  std::vector<std::unique_ptr<WindowClass>> classes;

  std::deque<MSG> queue;
  bool quitPending = false;
  bool quitPosted = false;
  int quitCode = 0;

  // Destroyed windows whose records may still be in use further up the stack.
  std::vector<std::unique_ptr<Window>> graveyard;
  int procedureDepth = 0;

  std::map<std::pair<HWND, UINT_PTR>, TimerRecord> timers;
  std::deque<std::pair<HWND, UINT_PTR>> dueTimers;

  std::map<WORD, std::unique_ptr<MenuResource>> menus;
  std::map<WORD, std::unique_ptr<DialogResource>> dialogs;
  std::map<WORD, std::unique_ptr<IconHandle>> icons;
  std::map<WORD, std::unique_ptr<MenuHandle>> menuHandles;

  DialogAnswerer* answerer = nullptr;
};

State& Layer();

// True on the thread that created the application.
bool OnUiThread();
// Milliseconds since the layer started.
DWORD TickCount();

// --- Windows (windows.cpp) ---
Window* Find(HWND handle);
Window* TopLevelOf(Window* window);
bool IsTopLevel(const Window& window);
bool EffectivelyVisible(const Window& window);
bool EffectivelyEnabled(const Window& window);
Insets FrameOf(const Window& window);
// Whether the window has a dialog frame rather than a thin border.
bool HasDialogFrame(const Window& window);
QSize ClientSize(const Window& window);
// The client area's top-left corner in screen coordinates.
POINT ClientOrigin(const Window& window);
// Where the client area starts inside the window's host widget.
QPoint ClientOffsetInHost(const Window& window);
// Calls the window's procedure (keeping the records of windows destroyed meanwhile alive).
LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
void CallTimerProcedure(TIMERPROC procedure, HWND window, UINT_PTR id, DWORD time);
void ReleaseGraveyard();
void InvalidateTree(Window& window);
WindowClass* FindClass(std::string_view name);
void RegisterBuiltInClasses();
void UnregisterProgramClasses();
// Group boxes and statics without SS_NOTIFY let the mouse through to the window below.
bool LetsMouseThrough(const Window& window);
// The innermost window that takes mouse input at `screen` inside `top` (null if none).
Window* HitTest(Window& top, POINT screen);

// --- Message loop (message_loop.cpp) ---
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next message: posted, then WM_QUIT (unless `takeQuit` is false: then it stays
// queued for the loop), then WM_PAINT, then timer ticks.
bool TakeMessage(MSG* message, bool takeQuit);
// Lets Qt deliver what has arrived, waiting if nothing has.
void WaitForEvents();
void DropMessagesFor(HWND window);
void ClearQueue();

// --- Widgets (host_widget.cpp) ---
void CreateHost(Window& window);
// Gives the focus to the control and remembers it in its top-level window. Tab and Shift+Tab
// give their reasons, so that the control shows a focus frame; other reasons do not.
void FocusControl(HWND control, Qt::FocusReason reason = Qt::OtherFocusReason);
// The widget with the focus in a top-level window (the remembered control if Qt has none).
QWidget* FocusedWidget(Window& top);
void PlaceHost(Window& window);
void UpdateTitle(Window& window);
// Routes a mouse message as a pointer at `screen` would produce it; false if nothing takes it.
bool RouteMouse(Window* start, POINT screen, UINT message, WPARAM keys);

// --- Controls (controls.cpp) ---
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CreateControlWidget(Window& window);
void SetStaticIcon(Window& window, HICON icon);
// Draws a static's text (when its default procedure painted) into `area`, its client area.
void DrawStaticText(QPainter& painter, const Window& window, const QRect& area);
bool IsPushButton(const Window& window);

// --- Dialogs (dialogs.cpp) ---
LRESULT DialogWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The command Enter gives in a dialog with dialog keys, and the control it comes from.
std::pair<int, HWND> EnterCommand(Window& dialog);
// The innermost dialog with dialog keys that holds `window` (or is it), or null.
Window* KeyDialogOf(Window* window);
// Moves the focus to the next (or previous) control of the dialog with WS_TABSTOP that takes
// input, in the order of the dialog's template, round the end.
void MoveFocus(Window& dialog, bool next);
constexpr const char* kDialogClassName = "#32770";

// --- Resources (resources.cpp) ---
const DialogResource* FindDialog(WORD id);
const MenuResource* FindMenu(WORD id);
HMENU LoadMenuResource(WORD id);
HICON FindIcon(WORD id);
HICON ApplicationIcon();
QImage IconImage(HICON icon);

// --- Drawing (gdi.cpp) ---
QColor ToQColor(COLORREF color);
COLORREF BrushColor(HBRUSH brush, COLORREF fallback);
QImage* ImageOf(HDC dc);
// The area a device context may draw in (the invalid area at BeginPaint).
QRect ClipOf(HDC dc);

// --- Boxes and dialogs of Qt (common_dialogs.cpp) ---
// Deletes the message boxes that have been closed.
void ReleaseFinishedBoxes();

// --- Timers (timers.cpp) ---
bool TakeDueTimer(MSG* message);
void KillTimersOf(HWND window);
void KillAllTimers();

// --- Close requests of blocked windows (blocked_close.cpp) ---
// On X11, hands the window manager's close request for a window that a modal dialog blocks
// (which Qt drops) to that window as WM_CLOSE. Once the application exists.
void WatchBlockedCloseRequests();

// --- Hand-over to the interface thread (hand_over.cpp) ---
// Makes the interface thread run handed-over work; once the application exists, on the
// interface thread (PrepareApplication does it).
void StartHandOver();
// Queues `work` for the interface thread and wakes it; returns at once. Any thread. False
// (and nothing queued) before any application has started the hand-over.
bool HandOver(std::function<void()> work);

// --- Program (program.cpp) ---
const QFont& DialogFont();
// Gives the widget the program's own font, palette and style, so that a desktop theme, which
// sets the application's, changes none of the layer's windows (Qt's own boxes and file dialogs
// follow the theme).
void PinLook(QWidget* widget);
// The program's own palette: the style's standard one.
const QPalette& ProgramPalette();
POINT BaseUnits();
// Before the application is made: the device pixel ratio is rounded to a whole number.
void PrepareScaling();
// Sets up a new application for the layer: pins the dialog font, leaves the ending of loops
// to the program, and starts the hand-over from other threads.
void PrepareApplication();

// --- Text ---
QString FromText(std::string_view text);
std::string ToText(const QString& text);
// Copies at most size - 1 bytes of `text` (not splitting a UTF-8 character) and a zero;
// returns the bytes copied.
int CopyText(const std::string& text, char* buffer, int size);
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace detail
}  // namespace tono::platform
