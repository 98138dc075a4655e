// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager's close request for a window that a modal dialog blocks. Qt drops such a
// request before any widget sees it, so on X11 the layer reads it from the connection itself and
// hands it to the window as WM_CLOSE, which decides (and may say why it stays).

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform::detail {
namespace {

// Whether a modal window other than `window` and the windows above it blocks `window`, as Qt
// judges it for window-modal dialogs: the modal window is transient for it.
bool BlockedByModal(QWindow* window) {
  QWindow* modal = QGuiApplication::modalWindow();
  if (modal == nullptr || modal == window) return false;
  for (QWindow* parent = modal->transientParent(); parent != nullptr;
       parent = parent->transientParent()) {
    if (parent == window) return true;
  }
  return false;
}

class BlockedCloseFilter : public QAbstractNativeEventFilter {
 public:
  BlockedCloseFilter(xcb_atom_t protocols, xcb_atom_t deleteWindow)
      : protocols_(protocols), deleteWindow_(deleteWindow) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != protocols_ ||
        client->data.data32[0] != deleteWindow_) {
      return false;
    }
    for (HWND handle : Layer().topOrder) {
      Window* window = Find(handle);
      if (window == nullptr || window->host == nullptr) continue;
      QWindow* native = window->host->windowHandle();
      if (native == nullptr || native->winId() != client->window) continue;
      // Unblocked windows get Qt's close event (HostWidget::closeEvent).
      if (BlockedByModal(native) && (window->style & WS_SYSMENU) != 0) {
        Post(handle, WM_CLOSE, 0, 0);
      }
      break;
    }
    return false;  // Qt goes on as it would
  }

 private:
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

void WatchBlockedCloseRequests() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                 : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return;  // not on X11 (offscreen tests)
  const xcb_atom_t protocols = Atom(x11->connection(), "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = Atom(x11->connection(), "WM_DELETE_WINDOW");
  if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return;
  // Owned by the application, which outlives every window.
  auto* filter = new BlockedCloseFilter(protocols, deleteWindow);
  QCoreApplication::instance()->installNativeEventFilter(filter);
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [filter] { delete filter; });
}

}  // namespace tono::platform::detail
