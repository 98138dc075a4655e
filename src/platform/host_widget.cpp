// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host_widget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QActionGroup>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/internal.h"

namespace tono::platform::detail {
namespace {

constexpr COLORREF kDarkColor = 0x000000;
constexpr COLORREF kCaptionColor = 0x800000;  // navy

// Draws a one-pixel ring inside `rect` and shrinks `rect` past it.
void Ring(QPainter& painter, QRect& rect, COLORREF topLeft, COLORREF bottomRight) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QColor light = ToQColor(topLeft);
  QColor dark = ToQColor(bottomRight);
  // The bottom and right edges are painted last, so the top-right and bottom-left corner pixels
  // take the `bottomRight` colour.
  painter.fillRect(rect.left(), rect.top(), rect.width(), 1, light);
  painter.fillRect(rect.left(), rect.top(), 1, rect.height(), light);
  painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, dark);
  painter.fillRect(rect.right(), rect.top(), 1, rect.height(), dark);
  rect.adjust(1, 1, -1, -1);
}

// The non-client part of a child window: its frame, caption and edges, from outside in.
void PaintFrame(QPainter& painter, const Window& window) {
  QRect rect(0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top);
  // The rings add up to four, three or one pixel. The client image is placed separately, by
  // ClientOffsetInHost, so a change in depth here has to be matched in the frame measurements.
  if ((window.style & WS_THICKFRAME) != 0) {
    Ring(painter, rect, kFaceColor, kDarkColor);
    Ring(painter, rect, kWhite, kShadowColor);
    Ring(painter, rect, kFaceColor, kFaceColor);
    Ring(painter, rect, kFaceColor, kFaceColor);
  } else if (HasDialogFrame(window)) {
    Ring(painter, rect, kFaceColor, kDarkColor);
    Ring(painter, rect, kWhite, kShadowColor);
    Ring(painter, rect, kFaceColor, kFaceColor);
  } else if ((window.style & WS_BORDER) != 0) {
    Ring(painter, rect, kDarkColor, kDarkColor);
  }
  Insets insets = FrameOf(window);
  if (insets.caption > 0) {
    QRect caption(rect.left(), rect.top(), rect.width(), insets.caption);
    painter.fillRect(caption, ToQColor(kCaptionColor));
    painter.setPen(Qt::white);
    painter.drawText(caption.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     FromText(window.text));
    // Moves the top below the caption, so that the edge rings that follow enclose the client area
    // alone.
    rect.setTop(rect.top() + insets.caption);
  }
  if ((window.exStyle & WS_EX_CLIENTEDGE) != 0) {
    // Shadow at the top left and light at the bottom right make the area look sunken, the reverse
    // of the raised frames above.
    Ring(painter, rect, kShadowColor, kWhite);
    Ring(painter, rect, kDarkColor, kFaceColor);
  }
  if ((window.exStyle & WS_EX_STATICEDGE) != 0 ||
      (window.kind == Kind::Static && (window.style & SS_SUNKEN) != 0)) {
    Ring(painter, rect, kShadowColor, kWhite);
  }
}

// Windows that show their client image (the others hold a Qt control or draw nothing).
bool ShowsImage(const Window& window) {
  return window.kind == Kind::Plain || window.kind == Kind::Dialog || window.kind == Kind::Static;
}

// Qt's button state already includes the button of a press and no longer includes that of a
// release, so the flags describe the state after the event.
WPARAM KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// Buttons without a message give 0, which Forward takes as "drop the event".
UINT PressMessage(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return WM_LBUTTONDOWN;
    case Qt::RightButton:
      return WM_RBUTTONDOWN;
    case Qt::MiddleButton:
      return WM_MBUTTONDOWN;
    default:
      return 0;
  }
}

UINT ReleaseMessage(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return WM_LBUTTONUP;
    case Qt::RightButton:
      return WM_RBUTTONUP;
    case Qt::MiddleButton:
      return WM_MBUTTONUP;
    default:
      return 0;
  }
}

// An owned window is a dialog for the window manager (a tool window stays a tool window):
// only those types carry WM_TRANSIENT_FOR, which keeps them above their owner.
Qt::WindowFlags TopLevelFlags(const Window& window) {
  Qt::WindowFlags flags = Qt::Window;
  if ((window.exStyle & WS_EX_TOOLWINDOW) != 0) {
    flags = Qt::Tool;
  } else if (window.owner != nullptr) {
    flags = Qt::Dialog;
  }
  flags |= Qt::CustomizeWindowHint;
  if ((window.style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::WindowTitleHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  if ((window.style & WS_SYSMENU) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((window.style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
  if ((window.style & WS_MAXIMIZEBOX) != 0) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

bool HasCloseButton(const Window& window) {
  return IsTopLevel(window) && (window.style & WS_SYSMENU) != 0 &&
         (window.style & WS_CAPTION) == WS_CAPTION;
}

void BuildMenuBar(Window& window) {
  auto* menuId = window.menu;
  const MenuResource* resource = menuId != nullptr ? FindMenu(menuId->resourceId) : nullptr;
  if (resource == nullptr) return;
  auto* bar = new QMenuBar(window.host);
  bar->setNativeMenuBar(false);
  PinLook(bar);
  HWND handle = window.handle;
  for (const MenuResource::Popup& popup : resource->popups) {
    QMenu* menu = bar->addMenu(FromText(popup.text));
    PinLook(menu);
    QActionGroup* radio = nullptr;  // the radio group that the items are adding to
    for (const MenuResource::Item& item : popup.items) {
      QAction* action = menu->addAction(FromText(item.text));
      action->setData(item.id);
      if ((item.flags & MFT_RADIOCHECK) != 0) {
        if (radio == nullptr) radio = new QActionGroup(menu);
        action->setCheckable(true);
        action->setChecked((item.flags & MFS_CHECKED) != 0);
        radio->addAction(action);
      } else {
        radio = nullptr;
      }
      UINT command = item.id;
      QObject::connect(action, &QAction::triggered, bar, [handle, command] {
        Post(handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
      });
    }
  }
  window.menuBar = bar;
}

}  // namespace

HostWidget::HostWidget(HWND handle, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), handle_(handle) {
  // Without tracking, Qt reports moves only while a button is held, and WM_MOUSEMOVE would be
  // missing otherwise.
  setMouseTracking(true);
}

void HostWidget::paintEvent(QPaintEvent*) {
  Window* window = Find(handle_);
  if (window == nullptr) return;
  QPainter painter(this);
  if (!IsTopLevel(*window)) PaintFrame(painter, *window);
  // On a high-density screen the image is drawn at its size in window pixels, so each of its
  // pixels becomes a square of device pixels: nearest-neighbour, never smoothed, so that the
  // pixel rules keep their meaning. The application rounds the ratio to a whole number.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (ShowsImage(*window)) painter.drawImage(ClientOffsetInHost(*window), window->image);
  // Text is drawn here, at the screen's resolution, over the exact pixels of the image.
  if (window->kind == Kind::Static && window->paintsText) {
    DrawStaticText(painter, *window, QRect(ClientOffsetInHost(*window), window->image.size()));
  }
}

void HostWidget::Forward(QMouseEvent* event, UINT message) {
  // Accepted even if nothing comes of it, since Qt would otherwise offer the event to the parent
  // widget, which would route it a second time.
  event->accept();
  Window* window = Find(handle_);
  if (window == nullptr || message == 0) return;
  // From widget to client to screen coordinates. With a client offset of (4, 20) and an origin of
  // (100, 200), widget point (10, 30) is client point (6, 10) and screen point (106, 210).
  // RouteMouse then finds the target anew.
  QPoint local = event->position().toPoint() - ClientOffsetInHost(*window);
  POINT origin = ClientOrigin(*window);
  RouteMouse(window, POINT{origin.x + local.x(), origin.y + local.y()}, message,
             KeyState(event->buttons(), event->modifiers()));
}

void HostWidget::mousePressEvent(QMouseEvent* event) {
  Forward(event, PressMessage(event->button()));
}

void HostWidget::mouseReleaseEvent(QMouseEvent* event) {
  Forward(event, ReleaseMessage(event->button()));
}

void HostWidget::mouseMoveEvent(QMouseEvent* event) {
  Forward(event, WM_MOUSEMOVE);
}

void HostWidget::keyPressEvent(QKeyEvent* event) {
  Window* dialog = KeyDialogOf(Find(handle_));
  if (dialog != nullptr && EffectivelyEnabled(*dialog)) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      auto [id, control] = EnterCommand(*dialog);
      // An id of 0 sends nothing, yet the key still counts as used up and goes no further.
      if (id != 0) {
        Post(dialog->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
             reinterpret_cast<LPARAM>(control));
      }
      event->accept();
      return;
    }
    // Posts IDCANCEL whether or not the dialog has such a control; without one, the handle in
    // lParam is null.
    if (event->key() == Qt::Key_Escape) {
      Post(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
           reinterpret_cast<LPARAM>(GetDlgItem(dialog->handle, IDCANCEL)));
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void HostWidget::closeEvent(QCloseEvent* event) {
  // The window manager's close request: the window decides through WM_CLOSE. A window manager
  // offers it on every window, so a dialog gets it too (as its cancel command) while it takes
  // input, and a window with a close button even while a modal dialog disables it (its
  // procedure may say why it stays; DefWindowProcA leaves a disabled window open).
  event->ignore();
  Window* window = Find(handle_);
  if (window == nullptr || !IsTopLevel(*window)) return;
  const bool dialog = window->kind == Kind::Dialog && EffectivelyEnabled(*window);
  if (HasCloseButton(*window) || dialog) Post(handle_, WM_CLOSE, 0, 0);
}

bool HostWidget::focusNextPrevChild(bool next) {
  // Only dialogs with dialog keys move the focus with Tab; elsewhere the key does nothing.
  Window* window = Find(handle_);
  if (window != nullptr && window->kind == Kind::Dialog && window->dialogKeys) {
    // A disabled dialog keeps its focus where it is but still consumes the key.
    if (EffectivelyEnabled(*window)) MoveFocus(*window, next);
    return true;
  }
  // For a child, Qt's version asks the parent widget, so the request climbs until a dialog with
  // dialog keys or the top-level host answers it.
  if (!isWindow()) return QWidget::focusNextPrevChild(next);
  return true;
}

void CreateHost(Window& window) {
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags = Qt::Widget;
  if (IsTopLevel(window)) {
    flags = TopLevelFlags(window);
  } else if (Window* parent = Find(window.parent)) {
    parentWidget = parent->host;
  }
  auto* host = new HostWidget(window.handle, parentWidget, flags);
  window.host = host;
  PinLook(host);
  if (ShowsImage(window)) host->setAttribute(Qt::WA_OpaquePaintEvent);
  if (LetsMouseThrough(window)) host->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (IsTopLevel(window)) {
    host->setWindowTitle(FromText(window.text));
    if (window.windowClass->icon != nullptr) {
      host->setWindowIcon(QIcon(QPixmap::fromImage(IconImage(window.windowClass->icon))));
    }
    if (window.menu != nullptr) BuildMenuBar(window);
  }
  // An owned window stays above its owner on the screen.
  if (Window* owner = Find(window.owner); owner != nullptr && owner->host != nullptr) {
    host->winId();
    owner->host->winId();
    host->windowHandle()->setTransientParent(owner->host->windowHandle());
  }
  CreateControlWidget(window);
  PlaceHost(window);
  host->setEnabled((window.style & WS_DISABLED) == 0);
  host->setVisible(false);
  // A new child goes below its older siblings: the first control of a dialog is on top.
  if (!IsTopLevel(window)) host->lower();
}

void PlaceHost(Window& window) {
  HostWidget* host = window.host;
  if (host == nullptr) return;
  Insets insets = FrameOf(window);
  QSize client = ClientSize(window);
  if (IsTopLevel(window)) {
    // Qt's geometry leaves out the window manager's frame but includes the menu bar, which lies
    // inside the widget. With a window top of 100 and insets of 42, 20 of them menu, the widget
    // starts at 122.
    QRect geometry(window.rect.left + insets.left, window.rect.top + insets.top - insets.menu,
                   client.width(), client.height() + insets.menu);
    // The fixed size comes first: setGeometry is held to the size limits in force, so the previous
    // fixed size would win.
    host->setFixedSize(geometry.size());
    host->setGeometry(geometry);
    if (window.menuBar) window.menuBar->setGeometry(0, 0, client.width(), insets.menu);
  } else if (Window* parent = Find(window.parent)) {
    // A child's rectangle counts from its parent's client area, but Qt counts from the parent
    // widget's corner, so the parent's frame is added.
    QPoint at = ClientOffsetInHost(*parent) + QPoint(window.rect.left, window.rect.top);
    host->setGeometry(QRect(
        at, QSize(window.rect.right - window.rect.left, window.rect.bottom - window.rect.top)));
  }
  if (window.control) window.control->setGeometry(QRect(ClientOffsetInHost(window), client));
  host->update();
}

void FocusControl(HWND control, Qt::FocusReason reason) {
  Window* window = Find(control);
  if (window == nullptr) return;
  Window* top = TopLevelOf(window);
  if (top != nullptr) top->focus = control;
  // Qt's styles frame the focused control only while the window shows keyboard focus.
  const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  if (top != nullptr && top->host != nullptr) {
    top->host->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
  }
  QWidget* widget = window->control ? window->control.data() : window->host.data();
  if (widget != nullptr) widget->setFocus(reason);
}

QWidget* FocusedWidget(Window& top) {
  if (top.host != nullptr) {
    // Qt's own record comes first, as it also follows focus changes that did not pass through
    // FocusControl.
    if (QWidget* focused = top.host->focusWidget()) return focused;
  }
  Window* remembered = Find(top.focus);
  if (remembered == nullptr) return nullptr;
  return remembered->control ? remembered->control.data() : remembered->host.data();
}

void UpdateTitle(Window& window) {
  if (window.host == nullptr) return;
  if (IsTopLevel(window)) {
    window.host->setWindowTitle(FromText(window.text));
  } else if (FrameOf(window).caption > 0) {
    // A child's caption is drawn by PaintFrame, so new text shows after a repaint; a child without
    // a caption needs none.
    window.host->update();
  }
}

// Posts a mouse message to the window under a screen point, trying the starting window's own
// top-level window first and then the others in `topOrder`. False means that nothing was posted.
bool RouteMouse(Window* start, POINT screen, UINT message, WPARAM keys) {
  Window* top = TopLevelOf(start);
  Window* target = top != nullptr ? HitTest(*top, screen) : nullptr;
  if (target == nullptr) {
    for (HWND handle : Layer().topOrder) {
      Window* candidate = Find(handle);
      if (candidate != nullptr && (target = HitTest(*candidate, screen)) != nullptr) break;
    }
  }
  // A disabled window stops the message; it is not passed on to whatever lies beneath.
  if (target == nullptr || !EffectivelyEnabled(*target)) return false;
  POINT origin = ClientOrigin(*target);
  QSize client = ClientSize(*target);
  int x = screen.x - origin.x;
  int y = screen.y - origin.y;
  // Only the client area produces these messages.
  if (x < 0 || y < 0 || x >= client.width() || y >= client.height()) return false;
  Post(target->handle, message, keys,
       MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)),
                  static_cast<WORD>(static_cast<int16_t>(y))));
  return true;
}

}  // namespace tono::platform::detail
