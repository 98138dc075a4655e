// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes and windows: creation and destruction, geometry, text, enabling, procedures.

#include <QAction>
#include <QMenuBar>
#include <algorithm>

#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform {
namespace detail {
namespace {

// Emulates part of the Win32 window API on top of Qt host widgets. Windows live as records in the
// shared state returned by Layer(), keyed by handle, and a class record supplies each new window's
// procedure and background. Creation stores the record before it sends WM_CREATE; messages then go
// through CallProcedure, and DefWindowProcA handles the common ones. A procedure may destroy
// windows, so code looks a handle up again after calling one, and destroyed records wait in a
// graveyard until the outermost procedure returns. Geometry derives from the stored rectangle and
// the frame implied by the styles.
constexpr WORD kFirstAtom = 0xC000;
constexpr WORD kSystemResourceId = 32512;

// Keeps destroyed windows' records alive while a procedure is running.
class ProcedureCall {
 public:
  ProcedureCall() { ++Layer().procedureDepth; }
  ~ProcedureCall() {
    // Procedures nest when one sends a message from inside another. At depth 2 the inner return
    // leaves 1 and frees nothing; only the step to 0 shows that no caller up the stack still holds
    // a pointer to a destroyed record.
    if (--Layer().procedureDepth == 0) ReleaseGraveyard();
  }
  ProcedureCall(const ProcedureCall&) = delete;
  ProcedureCall& operator=(const ProcedureCall&) = delete;
};

// Only built-in classes get a special kind; a program's own class is Plain whatever its name. The
// style matters only for buttons, where the low four bits hold one type number rather than
// separate flags, so they are compared as a whole: 0x50000007 masks to 7, BS_GROUPBOX.
Kind KindOf(const WindowClass& windowClass, DWORD style) {
  if (!windowClass.builtIn) return Kind::Plain;
  const std::string& name = windowClass.name;
  constexpr DWORD kButtonTypeMask = 0x000F;
  if (EqualNoCase(name, "button")) {
    return (style & kButtonTypeMask) == BS_GROUPBOX ? Kind::GroupBox : Kind::Button;
  }
  if (EqualNoCase(name, "edit")) return Kind::Edit;
  if (EqualNoCase(name, "static")) return Kind::Static;
  if (EqualNoCase(name, "msctls_progress32")) return Kind::Progress;
  if (EqualNoCase(name, kDialogClassName)) return Kind::Dialog;
  return Kind::Plain;
}

void AddBuiltIn(const char* name, WNDPROC procedure, HBRUSH background) {
  auto windowClass = std::make_unique<WindowClass>();
  windowClass->name = name;
  windowClass->style = CS_HREDRAW | CS_VREDRAW;
  windowClass->procedure = procedure;
  windowClass->background = background;
  windowClass->builtIn = true;
  Layer().classes.push_back(std::move(windowClass));
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, so two
// adjoining windows never both claim a point.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

// Descends to the deepest visible child under a screen point. Children count only inside the
// client area, so a point on the frame belongs to the window itself. The first match in the list
// wins, which makes list order the stacking order, front first. Disabled children are still hit.
Window* HitInside(Window& window, POINT screen) {
  POINT origin = ClientOrigin(window);
  QSize client = ClientSize(window);
  RECT clientRect{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()};
  if (Contains(clientRect, screen)) {
    for (HWND childHandle : window.children) {
      Window* child = Find(childHandle);
      if (child == nullptr || (child->style & WS_VISIBLE) == 0 || LetsMouseThrough(*child)) {
        continue;
      }
      RECT rect;
      GetWindowRect(childHandle, &rect);
      if (Contains(rect, screen)) return HitInside(*child, screen);
    }
  }
  return &window;
}

// Lists parents before their children. The handle is added even when it has no record, so callers
// must expect a failed lookup.
void CollectTree(HWND handle, std::vector<HWND>& out) {
  out.push_back(handle);
  if (Window* window = Find(handle)) {
    for (HWND child : window->children) CollectTree(child, out);
  }
}

// A parent hears WM_DESTROY before its children do. Its procedure may remove the window or change
// the child list, hence the second lookup and the walk over a copy.
void SendDestroyToTree(HWND handle) {
  CallProcedure(handle, WM_DESTROY, 0, 0);
  Window* window = Find(handle);
  if (window == nullptr) return;
  std::vector<HWND> children = window->children;
  for (HWND child : children) SendDestroyToTree(child);
}

void Erase(std::vector<HWND>& list, HWND handle) {
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

// Resizes the client image to the client size, keeping what it showed.
void FitImage(Window& window) {
  QSize size = ClientSize(window);
  // An unchanged size keeps the image as it is, so a pure move costs no copying.
  if (window.image.size() == size) return;
  QImage image(size, QImage::Format_RGB32);
  image.fill(ToQColor(BrushColor(window.windowClass->background, kWhite)));
  if (!window.image.isNull()) {
    for (int y = 0; y < std::min(size.height(), window.image.height()); ++y) {
      const uchar* from = window.image.constScanLine(y);
      // RGB32 takes 4 bytes a pixel. Shrinking from 200 to 150 pixels copies 600 bytes a row;
      // growing from 150 to 200 copies the same 600 and leaves the rest in the background colour.
      std::copy(from, from + 4 * std::min(size.width(), window.image.width()), image.scanLine(y));
    }
  }
  window.image = std::move(image);
}

}  // namespace

// Such windows are skipped by HitInside, so a click on a group box reaches the sibling behind it
// or the parent. A static control takes the mouse only with SS_NOTIFY.
bool LetsMouseThrough(const Window& window) {
  return window.kind == Kind::GroupBox ||
         (window.kind == Kind::Static && (window.style & SS_NOTIFY) == 0);
}

// Returns null for an unknown or destroyed handle. The pointer is borrowed from the window table:
// look it up again after anything that can run a procedure, since the window may be gone by then.
Window* Find(HWND handle) {
  auto& windows = Layer().windows;
  auto found = windows.find(reinterpret_cast<uintptr_t>(handle));
  return found == windows.end() ? nullptr : found->second.get();
}

// Decided by style alone, so an owned popup is top-level too. For such windows the rectangle is in
// screen coordinates; for children it is relative to the parent's client area.
bool IsTopLevel(const Window& window) {
  return (window.style & WS_CHILD) == 0;
}

// A null window, or a parent chain that breaks before a top-level window, gives null.
Window* TopLevelOf(Window* window) {
  while (window != nullptr && !IsTopLevel(*window)) window = Find(window->parent);
  return window;
}

// A window shows only if it and each ancestor up to the top-level one have WS_VISIBLE. An owner is
// not consulted, and a child whose parent has gone counts as hidden.
bool EffectivelyVisible(const Window& window) {
  if ((window.style & WS_VISIBLE) == 0) return false;
  if (IsTopLevel(window)) return true;
  Window* parent = Find(window.parent);
  return parent != nullptr && EffectivelyVisible(*parent);
}

bool EffectivelyEnabled(const Window& window) {
  if ((window.style & WS_DISABLED) != 0) return false;
  if (IsTopLevel(window)) return true;
  Window* parent = Find(window.parent);
  return parent != nullptr && EffectivelyEnabled(*parent);
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so WS_DLGFRAME counts as a dialog frame only
// without WS_BORDER. Otherwise each captioned window would get the dialog frame.
bool HasDialogFrame(const Window& window) {
  return (window.exStyle & WS_EX_DLGMODALFRAME) != 0 ||
         ((window.style & WS_DLGFRAME) != 0 && (window.style & WS_BORDER) == 0);
}

Insets FrameOf(const Window& window) {
  int border = 0;
  // The frame kinds exclude each other, with the sizing frame first. A plain captioned window
  // falls through to the thin border, because its caption style includes WS_BORDER. The edges
  // below are added on top of whichever was chosen.
  if ((window.style & WS_THICKFRAME) != 0) {
    border = kSizingFrame;
  } else if (HasDialogFrame(window)) {
    border = kDialogFrame;
  } else if ((window.style & WS_BORDER) != 0) {
    border = kThinBorder;
  }
  if ((window.exStyle & WS_EX_CLIENTEDGE) != 0) border += kClientEdge;
  if ((window.exStyle & WS_EX_STATICEDGE) != 0 ||
      (window.kind == Kind::Static && (window.style & SS_SUNKEN) != 0)) {
    border += kStaticEdge;
  }
  Insets insets;
  insets.left = insets.right = insets.bottom = border;
  // Both bits must be set; testing for a non-zero result would give a caption to a window that has
  // just a border.
  if ((window.style & WS_CAPTION) == WS_CAPTION) {
    insets.caption =
        (window.exStyle & WS_EX_TOOLWINDOW) != 0 ? kSmallCaptionHeight : kCaptionHeight;
  }
  if (IsTopLevel(window) && window.menu != nullptr) insets.menu = kMenuBarHeight;
  insets.top = border + insets.caption + insets.menu;
  return insets;
}

// Clamped at zero, since a window may be smaller than its frame: 10 wide with a border of 6 on
// both sides would give -2.
QSize ClientSize(const Window& window) {
  Insets insets = FrameOf(window);
  int width = window.rect.right - window.rect.left - insets.left - insets.right;
  int height = window.rect.bottom - window.rect.top - insets.top - insets.bottom;
  return QSize(std::max(0, width), std::max(0, height));
}

// Adds up offsets through the parents until a top-level window supplies screen coordinates. If a
// top-level window has its left edge at 100 and a left inset of 4, a borderless child at 10 starts
// at 114.
POINT ClientOrigin(const Window& window) {
  Insets insets = FrameOf(window);
  POINT origin{window.rect.left + insets.left, window.rect.top + insets.top};
  if (!IsTopLevel(window)) {
    if (Window* parent = Find(window.parent)) {
      POINT parentOrigin = ClientOrigin(*parent);
      origin.x += parentOrigin.x;
      origin.y += parentOrigin.y;
    }
  }
  return origin;
}

// A top-level host starts inside the border and caption, so only the menu bar lies above the
// client area. A child's host covers its own frame as well, so the full insets count.
QPoint ClientOffsetInHost(const Window& window) {
  Insets insets = FrameOf(window);
  if (IsTopLevel(window)) return QPoint(0, insets.menu);
  return QPoint(insets.left, insets.top);
}

LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (window == nullptr || window->procedure == nullptr) return 0;
  // The procedure is read before the call, since it may replace itself through SetWindowLongA or
  // destroy the window. The record is not touched afterwards.
  WNDPROC procedure = window->procedure;
  ProcedureCall call;
  return procedure(handle, message, wParam, lParam);
}

// Timer callbacks bypass CallProcedure, so they need their own guard to keep destroyed records
// alive while they run.
void CallTimerProcedure(TIMERPROC procedure, HWND window, UINT_PTR id, DWORD time) {
  ProcedureCall call;
  procedure(window, WM_TIMER, id, time);
}

// Call this only at procedure depth 0; earlier, a running procedure's caller could be left with a
// dangling pointer.
void ReleaseGraveyard() {
  Layer().graveyard.clear();
}

void InvalidateTree(Window& window) {
  InvalidateRect(window.handle, nullptr, TRUE);
  std::vector<HWND> children = window.children;
  for (HWND child : children) {
    if (Window* childWindow = Find(child)) InvalidateTree(*childWindow);
  }
}

void RegisterBuiltInClasses() {
  // The classes are added once per process, which is why UnregisterProgramClasses must spare them:
  // they would not be added again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  HBRUSH face = GetStockObject(LTGRAY_BRUSH);
  AddBuiltIn("button", ButtonProcedure, face);
  AddBuiltIn("edit", EditProcedure, GetStockObject(WHITE_BRUSH));
  AddBuiltIn("static", StaticProcedure, face);
  AddBuiltIn("msctls_progress32", ProgressProcedure, face);
  AddBuiltIn(kDialogClassName, DialogWindowProcedure, face);
}

// Names compare without regard to case. The list holds owning pointers, so a returned record stays
// in place when the list grows, and windows can keep a pointer to it.
WindowClass* FindClass(std::string_view name) {
  RegisterBuiltInClasses();
  for (auto& windowClass : Layer().classes) {
    if (EqualNoCase(windowClass->name, name)) return windowClass.get();
  }
  return nullptr;
}

// Windows point straight at their class record, so no window of a program class may remain in use
// when this runs.
void UnregisterProgramClasses() {
  auto& classes = Layer().classes;
  classes.erase(std::remove_if(classes.begin(), classes.end(),
                               [](const auto& windowClass) { return !windowClass->builtIn; }),
                classes.end());
}

Window* HitTest(Window& top, POINT screen) {
  if ((top.style & WS_VISIBLE) == 0 || !Contains(top.rect, screen)) return nullptr;
  return HitInside(top, screen);
}

}  // namespace detail

using namespace detail;

// Returns 0 on failure, including a name already taken in any letter case, built-in names among
// them. Classes given by atom instead of by string are refused.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != kWndClassExSize ||
      windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0') {
    return 0;
  }
  if (FindClass(windowClass->lpszClassName) != nullptr) return 0;
  auto record = std::make_unique<WindowClass>();
  record->name = windowClass->lpszClassName;
  record->style = windowClass->style;
  record->procedure = windowClass->lpfnWndProc;
  record->instance = windowClass->hInstance;
  record->icon = windowClass->hIcon;
  record->smallIcon = windowClass->hIconSm;
  record->cursor = windowClass->hCursor;
  record->background = windowClass->hbrBackground;
  // Only a menu given by number is recorded; a menu named by a string leaves menuId at its
  // default.
  if (windowClass->lpszMenuName != nullptr && IS_INTRESOURCE(windowClass->lpszMenuName)) {
    record->menuId = static_cast<WORD>(reinterpret_cast<uintptr_t>(windowClass->lpszMenuName));
  }
  auto& classes = Layer().classes;
  classes.push_back(std::move(record));
  // The FindClass call above has already added the five built-in classes, so with no others
  // present the first program class makes the size 6 and gets 0xC006.
  return static_cast<ATOM>(kFirstAtom + classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  if (!OnUiThread() || className == nullptr || IS_INTRESOURCE(className)) return nullptr;
  WindowClass* windowClass = FindClass(className);
  if (windowClass == nullptr) return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  HWND owner = nullptr;
  if (child) {
    if (Find(parent) == nullptr) return nullptr;
  } else if (parent != nullptr) {
    // A child may be passed as the owner; ownership then goes to the top-level window that
    // contains it.
    Window* ownerWindow = TopLevelOf(Find(parent));
    if (ownerWindow == nullptr) return nullptr;
    owner = ownerWindow->handle;
  }
  // Overlapped windows always carry a caption.
  if (!child && (style & WS_POPUP) == 0) style |= WS_CAPTION;

  State& state = Layer();
  auto record = std::make_unique<Window>();
  Window& window = *record;
  window.handle = reinterpret_cast<HWND>(state.nextSerial++);
  window.windowClass = windowClass;
  window.kind = KindOf(*windowClass, style);
  // Visibility is held back until WM_CREATE has succeeded. If the bit were set now, the final
  // ShowWindow would see no change and return without showing the host.
  window.style = style & ~WS_VISIBLE;
  window.exStyle = exStyle;
  window.procedure = windowClass->procedure;
  window.text = windowName != nullptr ? windowName : "";
  if (child) {
    window.parent = parent;
    // For a child the menu argument carries the control's id, not a menu.
    window.id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  } else {
    window.owner = owner;
    window.menu = menu != nullptr ? menu : LoadMenuResource(windowClass->menuId);
    // The default marker in x decides both coordinates, and the one in width decides both sizes; y
    // and height are then ignored.
    if (x == CW_USEDEFAULT) {
      x = kDefaultLeft;
      y = kDefaultTop;
    }
    if (width == CW_USEDEFAULT) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
  }
  window.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  HWND handle = window.handle;
  // The record must be in the table before WM_CREATE, because CallProcedure and the procedure
  // itself find the window by handle. Moving the owning pointer leaves the record in place, so the
  // reference to it stays valid.
  state.windows.emplace(reinterpret_cast<uintptr_t>(handle), std::move(record));
  state.order.push_back(handle);
  if (child) {
    Find(parent)->children.push_back(handle);
  } else {
    // The front of topOrder is the topmost window.
    state.topOrder.insert(state.topOrder.begin(), handle);
  }
  FitImage(window);
  CreateHost(window);
  InvalidateRect(handle, nullptr, TRUE);

  CREATESTRUCTA create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  // Here the style still includes WS_VISIBLE, and the caption bits added above, although the
  // record does not have WS_VISIBLE yet.
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  // A result of -1 from WM_CREATE refuses the window. If the procedure has already destroyed it,
  // the DestroyWindow call just returns FALSE.
  if (CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The procedure may have destroyed its window and still returned success.
  if (Find(handle) == nullptr) return nullptr;
  if ((style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr || window->destroying) return FALSE;
  State& state = Layer();
  std::vector<HWND> tree;
  CollectTree(handle, tree);
  // The whole tree is marked before any procedure runs, so a nested DestroyWindow on a member
  // returns FALSE and cannot take the record away midway.
  for (HWND member : tree) Find(member)->destroying = true;

  // Gathered first and destroyed afterwards, because each DestroyWindow erases entries from the
  // order list being walked. Owned windows go before their owner gets WM_DESTROY, and take their
  // own owned windows with them.
  std::vector<HWND> owned;
  for (HWND other : state.order) {
    Window* otherWindow = Find(other);
    if (otherWindow != nullptr && otherWindow->owner == handle) owned.push_back(other);
  }
  for (HWND other : owned) DestroyWindow(other);

  window = Find(handle);
  if (window->host) window->host->hide();
  SendDestroyToTree(handle);

  // The procedures may have destroyed some of the tree themselves; unlink what is left.
  window = Find(handle);
  if (window == nullptr) return TRUE;
  if (Window* parent = Find(window->parent)) Erase(parent->children, handle);
  // Kept apart from the record, which leaves the table below. The guarded pointer turns null if Qt
  // deletes the widget first, and deleting null does nothing.
  QPointer<HostWidget> host = window->host;
  // Collected anew, since the WM_DESTROY handlers may have changed the tree.
  tree.clear();
  CollectTree(handle, tree);
  for (HWND member : tree) {
    KillTimersOf(member);
    DropMessagesFor(member);
    Erase(state.order, member);
    Erase(state.topOrder, member);
    auto found = state.windows.find(reinterpret_cast<uintptr_t>(member));
    if (found == state.windows.end()) continue;
    // Moved rather than freed: the handle stops resolving at once, while pointers held by
    // procedures still on the stack stay valid.
    state.graveyard.push_back(std::move(found->second));
    state.windows.erase(found);
  }
  delete host.data();
  // Outside any procedure nothing else would trigger the release; inside one, the outermost
  // ProcedureCall does it.
  if (state.procedureDepth == 0) ReleaseGraveyard();
  return TRUE;
}

// Returns whether the window was visible before, not whether the call worked. Every command but
// SW_HIDE simply shows the window, and showing a visible one changes nothing, not even its place
// in the order.
BOOL ShowWindow(HWND handle, int command) {
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  const bool wasVisible = (window->style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (show == wasVisible) return wasVisible;
  if (show) {
    window->style |= WS_VISIBLE;
    InvalidateTree(*window);
    if (IsTopLevel(*window)) {
      auto& top = Layer().topOrder;
      // Removed before it is inserted at the front, so the handle stays in the list once.
      Erase(top, handle);
      top.insert(top.begin(), handle);
    }
  } else {
    window->style &= ~WS_VISIBLE;
  }
  if (window->host) {
    PlaceHost(*window);
    window->host->setVisible(show);
    // Qt gives the focus to a control of a hidden window only once it is shown.
    if (show && IsTopLevel(*window) && window->host->focusWidget() == nullptr) {
      FocusControl(window->focus);
    }
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  if (window->invalid && EffectivelyVisible(*window)) {
    CallProcedure(handle, WM_PAINT, 0, 0);
    // The mark is cleared even if the procedure did not do so, so one that ignores painting is not
    // called again for the same invalidation. The new lookup covers a window destroyed while
    // painting.
    if (Window* painted = Find(handle)) painted->invalid = false;
  }
  return TRUE;
}

// Gives screen coordinates: a child's stored rectangle is shifted by its parent's client origin.
BOOL GetWindowRect(HWND handle, RECT* rect) {
  Window* window = Find(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = window->rect;
  if (!IsTopLevel(*window)) {
    if (Window* parent = Find(window->parent)) {
      POINT origin = ClientOrigin(*parent);
      rect->left += origin.x;
      rect->right += origin.x;
      rect->top += origin.y;
      rect->bottom += origin.y;
    }
  }
  return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  Window* window = Find(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  QSize size = ClientSize(*window);
  *rect = RECT{0, 0, size.width(), size.height()};
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  if ((flags & SWP_NOMOVE) == 0) {
    window->rect.left = x;
    window->rect.top = y;
  }
  // Worked out from the left and top edges after the possible move, so with SWP_NOMOVE the window
  // resizes in place. Negative sizes become zero.
  window->rect.right = window->rect.left + std::max(0, width);
  window->rect.bottom = window->rect.top + std::max(0, height);
  // HWND_BOTTOM is the only reordering done. The last place in the list is also the last one tried
  // by HitInside.
  if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_BOTTOM) {
    if (IsTopLevel(*window)) {
      auto& top = Layer().topOrder;
      Erase(top, handle);
      top.push_back(handle);
    } else if (Window* parent = Find(window->parent)) {
      Erase(parent->children, handle);
      parent->children.push_back(handle);
    }
    if (window->host) window->host->lower();
  }
  QSize before = window->image.size();
  FitImage(*window);
  // A pure move keeps the image and needs no repaint.
  if (window->image.size() != before) InvalidateRect(handle, nullptr, TRUE);
  PlaceHost(*window);
  return TRUE;
}

// Goes through the window's procedure so that a control or a replaced procedure can react;
// DefWindowProcA is what stores the text for the rest.
BOOL SetWindowTextA(HWND handle, LPCSTR text) {
  if (Find(handle) == nullptr) return FALSE;
  return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND handle, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied first, so the caller has a valid string even when the window does not exist or its
  // procedure writes nothing.
  buffer[0] = '\0';
  if (Find(handle) == nullptr) return 0;
  return static_cast<int>(SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                       reinterpret_cast<LPARAM>(buffer)));
}

// Returns TRUE when the window was disabled before, not on success. Only this window's own bit
// changes; children take it into account through EffectivelyEnabled.
BOOL EnableWindow(HWND handle, BOOL enable) {
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  const BOOL wasDisabled = (window->style & WS_DISABLED) != 0 ? TRUE : FALSE;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
  }
  if (window->host) window->host->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CheckMenuRadioItem(HWND handle, UINT first, UINT last, UINT check) {
  Window* window = Find(handle);
  if (window == nullptr || window->menuBar == nullptr) return FALSE;
  BOOL found = FALSE;
  for (QAction* action : window->menuBar->findChildren<QAction*>()) {
    // An action without data has no id. Unset data would convert to 0 and so fall into a range
    // that starts at 0.
    if (!action->data().isValid()) continue;
    const UINT id = action->data().toUInt();
    if (id < first || id > last) continue;
    // Checks one item and unchecks the others in the range: with 10 to 12 and 11, items 10 and 12
    // are cleared. If no item has the wanted id, the range ends up cleared and the result is
    // FALSE.
    action->setChecked(id == check);
    if (id == check) found = TRUE;
  }
  return found;
}

// Looks at the window's own bit only, so a child of a disabled parent can still report TRUE,
// unlike with EffectivelyEnabled.
BOOL IsWindowEnabled(HWND handle) {
  Window* window = Find(handle);
  return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Returns the former value, so 0 can mean a missing window, an unsupported index or a former value
// of 0. A caller replacing the procedure needs the returned one to pass messages on through
// CallWindowProcA.
LONG_PTR SetWindowLongA(HWND handle, int index, LONG_PTR value) {
  Window* window = Find(handle);
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: {
      WNDPROC previous = window->procedure;
      window->procedure = reinterpret_cast<WNDPROC>(value);
      return reinterpret_cast<LONG_PTR>(previous);
    }
    case GWL_ID: {
      int previous = window->id;
      window->id = static_cast<int>(value);
      return previous;
    }
    default:
      return 0;
  }
}

// Calls the given procedure, not the window's current one, so a replacement can reach its
// predecessor without calling itself. It adds no guard of its own; within a procedure run by
// CallProcedure, the outer guard still holds.
LRESULT CallWindowProcA(WNDPROC procedure, HWND handle, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  if (procedure == nullptr) return 0;
  return procedure(handle, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_CLOSE:
      // A window that a modal dialog has disabled stays.
      if (EffectivelyEnabled(*window)) DestroyWindow(handle);
      return 0;
    case WM_SETTEXT:
      // Null text is stored as an empty string.
      window->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
      UpdateTitle(*window);
      return TRUE;
    case WM_GETTEXT:
      return CopyText(window->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    default:
      return 0;
  }
}

// Runs the procedure at once and returns its result. Off the UI thread it returns 0 without
// delivering anything, which callers cannot tell from a procedure's own 0.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!OnUiThread()) return 0;
  return CallProcedure(handle, message, wParam, lParam);
}

int GetSystemMetrics(int index) {
  return index == SM_CYSMCAPTION ? kSmallCaptionHeight : 0;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  // Without an instance the number refers to the system's icons, of which one is known; with one,
  // it is looked up among the program's icons.
  if (instance == nullptr) return id == kSystemResourceId ? ApplicationIcon() : nullptr;
  return FindIcon(id);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Static, so its address serves as the same handle on each call; callers must not free it.
  static CursorHandle arrow;
  return instance == nullptr && name == IDC_ARROW ? &arrow : nullptr;
}

}  // namespace tono::platform
