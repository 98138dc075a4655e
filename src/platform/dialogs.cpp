// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates: creation with their controls, the dialog window procedure, and the
// inner loop of modal dialogs.

#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform {
namespace detail {
namespace {

// The low four bits of a button's style hold one type number, not separate flags, so they are
// masked and compared whole. Testing a single bit would mix up types that share it.
constexpr DWORD kButtonTypeMask = 0x000F;

// Scales dialog units to pixels, rounding to nearest.
int MulDiv(int value, int numerator, int denominator) {
  // The product is taken in 64 bits so it cannot overflow. Half the denominator is added away from
  // zero, because division truncates towards it: 7 * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11,
  // and -7 gives -11.
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / denominator);
}

// Children are searched in their stored order, and a control created disabled is passed over. Null
// means that WM_INITDIALOG gets wParam 0 and no focus is set.
HWND FirstTabStop(const Window& dialog) {
  for (HWND child : dialog.children) {
    Window* control = Find(child);
    if (control != nullptr && (control->style & WS_TABSTOP) != 0 &&
        (control->style & WS_DISABLED) == 0) {
      return child;
    }
  }
  return nullptr;
}

// Shared by the modeless and the modal entry points. A null result means that no dialog is left:
// it was not created, or was destroyed again on the way.
HWND CreateDialogFromTemplate(HINSTANCE instance, LPCSTR templateName, HWND parent,
                              DLGPROC procedure, LPARAM param, bool modal) {
  if (!OnUiThread() || templateName == nullptr || !IS_INTRESOURCE(templateName)) return nullptr;
  const DialogResource* resource =
      FindDialog(static_cast<WORD>(reinterpret_cast<uintptr_t>(templateName)));
  if (resource == nullptr) return nullptr;
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. With base units of 8 by 16, a 50 by 14 item becomes 100 by 28 pixels.
  POINT units = BaseUnits();
  auto dx = [&](int value) { return MulDiv(value, units.x, 4); };
  auto dy = [&](int value) { return MulDiv(value, units.y, 8); };

  DWORD style = resource->style;
  DWORD exStyle = resource->exStyle;
  if ((style & DS_MODALFRAME) != 0) exStyle |= WS_EX_DLGMODALFRAME;
  const bool visible = (style & WS_VISIBLE) != 0;
  // Visibility is taken out of the style so that the window is not created visible, before its
  // controls exist and WM_INITDIALOG has run.
  style &= ~WS_VISIBLE;

  // The template gives the client size; the window adds its frame around it.
  Window shape;
  // A stand-alone Window that is used just to measure the frame. A style with neither WS_CHILD nor
  // WS_POPUP is measured with a caption.
  shape.kind = Kind::Dialog;
  shape.style = (style & WS_CHILD) != 0 || (style & WS_POPUP) != 0 ? style : style | WS_CAPTION;
  shape.exStyle = exStyle;
  Insets insets = FrameOf(shape);
  int x = dx(resource->x);
  int y = dy(resource->y);
  // The template's position is relative to the owner's client area, but a top-level window is
  // placed in screen coordinates. A WS_CHILD dialog keeps its parent-relative position.
  if ((style & WS_CHILD) == 0) {
    if (Window* owner = Find(parent)) {
      POINT origin = ClientOrigin(*owner);
      x += origin.x;
      y += origin.y;
    }
  }
  HWND dialog = CreateWindowExA(exStyle, kDialogClassName, resource->caption.c_str(), style, x, y,
                                dx(resource->cx) + insets.left + insets.right,
                                dy(resource->cy) + insets.top + insets.bottom, parent, nullptr,
                                instance, nullptr);
  Window* window = Find(dialog);
  if (window == nullptr) return nullptr;
  // Set after creation, so messages that reach DialogWindowProcedure earlier find no procedure and
  // get the default handling.
  window->dialogProcedure = procedure;
  window->modal = modal;
  window->dialogKeys = modal;
  // Modal for the window manager too (_NET_WM_STATE_MODAL), which keeps it above its owner.
  if (modal && window->host != nullptr && window->owner != nullptr) {
    window->host->setWindowModality(Qt::WindowModal);
  }

  for (const DialogResource::Item& item : resource->items) {
    HWND control = CreateWindowExA(
        item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, dx(item.x),
        dy(item.y), dx(item.cx), dy(item.cy), dialog,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
    Window* controlWindow = Find(control);
    // A dialog is created with all its controls or not at all; destroying it here also ends the
    // controls made so far.
    if (controlWindow == nullptr) {
      DestroyWindow(dialog);
      return nullptr;
    }
    if (controlWindow->kind == Kind::Static && item.icon != 0) {
      SetStaticIcon(*controlWindow, LoadIconA(instance, MAKEINTRESOURCEA(item.icon)));
    }
  }

  // Looked up again instead of reusing the pointer from before the controls were created.
  window = Find(dialog);
  if (window == nullptr) return nullptr;
  HWND focus = FirstTabStop(*window);
  LRESULT focusDefault =
      SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  // The program's procedure may have destroyed the dialog while handling WM_INITDIALOG, so the
  // handle is checked before it is used further.
  if (Find(dialog) == nullptr) return nullptr;
  if (focusDefault != 0 && focus != nullptr) FocusControl(focus);
  // A modal dialog is left hidden here. DialogBoxParamA shows it after disabling the owner, and
  // not at all if WM_INITDIALOG already ended it.
  if (visible && !modal) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace

// Returns the command id and its control for the Enter key. Id 0 means that the key does nothing,
// which HostWidget::keyPressEvent checks before posting.
std::pair<int, HWND> EnterCommand(Window& dialog) {
  QWidget* focused = FocusedWidget(dialog);
  HWND defaultButton = nullptr;
  for (HWND child : dialog.children) {
    Window* control = Find(child);
    if (control == nullptr || !IsPushButton(*control)) continue;
    if (focused != nullptr && control->control.data() == focused) {
      return EffectivelyEnabled(*control) ? std::pair{control->id, child} : std::pair{0, nullptr};
    }
    // The first default button is remembered but the search goes on, since a focused push button
    // further along takes precedence.
    if (defaultButton == nullptr && (control->style & kButtonTypeMask) == BS_DEFPUSHBUTTON) {
      defaultButton = child;
    }
  }
  if (Window* button = Find(defaultButton)) {
    return EffectivelyEnabled(*button) ? std::pair{button->id, defaultButton}
                                       : std::pair{0, nullptr};
  }
  // Without a focused or default push button the command is IDOK, and its control is null if the
  // dialog has no such item.
  return {IDOK, GetDlgItem(dialog.handle, IDOK)};
}

// Climbs from the window through its parents, itself included. A nested dialog without dialog keys
// is passed over in favour of one around it, and the climb ends at the top-level window, so an
// owner's keys are not used.
Window* KeyDialogOf(Window* window) {
  for (; window != nullptr; window = IsTopLevel(*window) ? nullptr : Find(window->parent)) {
    if (window->kind == Kind::Dialog && window->dialogKeys) return window;
  }
  return nullptr;
}

// The list of stops is built anew on each call, so controls disabled or hidden since the last Tab
// are left out.
void MoveFocus(Window& dialog, bool next) {
  std::vector<HWND> stops;
  for (HWND child : dialog.children) {
    Window* control = Find(child);
    if (control != nullptr && (control->style & WS_TABSTOP) != 0 && EffectivelyEnabled(*control) &&
        EffectivelyVisible(*control)) {
      stops.push_back(child);
    }
  }
  if (stops.empty()) return;
  QWidget* focused = FocusedWidget(dialog);
  // The focus may sit on the control's Qt widget or on the host around it, so both are compared.
  auto at = std::find_if(stops.begin(), stops.end(), [focused](HWND stop) {
    Window* control = Find(stop);
    return focused != nullptr && (control->control.data() == focused ||
                                  static_cast<QWidget*>(control->host.data()) == focused);
  });
  size_t index = 0;
  if (at != stops.end()) {
    const auto current = static_cast<size_t>(at - stops.begin());
    // Wraps at both ends. The size is added before subtracting because the index is unsigned: with
    // 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2. If no stop has the focus, the first is
    // used going forward and the last going back.
    index = next ? (current + 1) % stops.size() : (current + stops.size() - 1) % stops.size();
  } else if (!next) {
    index = stops.size() - 1;
  }
  FocusControl(stops[index], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

LRESULT DialogWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  DLGPROC procedure = window != nullptr ? window->dialogProcedure : nullptr;
  if (procedure != nullptr) {
    INT_PTR handled = procedure(handle, message, wParam, lParam);
    // Returned unchanged, even when 0, because CreateDialogFromTemplate reads it to decide about
    // the focus. For other messages a nonzero answer just means handled, and the sender gets 0.
    if (message == WM_INITDIALOG) return handled;
    if (handled != 0) return 0;
  }
  if (message == WM_CLOSE) {
    // Sent to the dialog itself, so the program's procedure sees the cancel command before this
    // call returns.
    SendMessageA(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(handle, IDCANCEL)));
    return 0;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

}  // namespace detail

using namespace detail;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM param) {
  return CreateDialogFromTemplate(instance, templateName, parent, procedure, param, false);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM param) {
  HWND dialog = CreateDialogFromTemplate(instance, templateName, owner, procedure, param, true);
  if (dialog == nullptr) return -1;
  Window* ownerTop = TopLevelOf(Find(owner));
  HWND disabledOwner = nullptr;
  // An owner that is already disabled is left out of disabledOwner, so that this dialog does not
  // enable it on closing while something else still needs it disabled.
  if (ownerTop != nullptr && IsWindowEnabled(ownerTop->handle)) {
    disabledOwner = ownerTop->handle;
    EnableWindow(disabledOwner, FALSE);
  }
  Window* window = Find(dialog);
  if (window != nullptr && !window->ended) ShowWindow(dialog, SW_SHOW);

  INT_PTR result = 0;
  for (;;) {
    // Each message may destroy the dialog, so it is found again on every round. If it vanished
    // without EndDialog, or WM_QUIT ended the loop, the result is 0.
    window = Find(dialog);
    if (window == nullptr) break;
    if (window->ended) {
      result = window->result;
      break;
    }
    if (Layer().procedureDepth == 0) ReleaseGraveyard();
    MSG message;
    if (!TakeMessage(&message, true)) {
      // Back to the top after waiting, so that the ended flag is checked before the next message
      // is taken.
      WaitForEvents();
      continue;
    }
    if (message.message == WM_QUIT) {
      // The outer loop must see it too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    DispatchMessageA(&message);
  }
  // The owner accepts input again before the dialog is destroyed.
  if (disabledOwner != nullptr) EnableWindow(disabledOwner, TRUE);
  DestroyWindow(dialog);
  return result;
}

BOOL EnableDialogKeys(HWND dialog) {
  Window* window = Find(dialog);
  if (window == nullptr || window->kind != Kind::Dialog) return FALSE;
  window->dialogKeys = true;
  return TRUE;
}

// Records the result and hides the dialog but does not destroy it; the loop in DialogBoxParamA
// does that when it sees the flag. This also works during WM_INITDIALOG, before the loop has
// started.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* window = Find(dialog);
  if (window == nullptr || window->kind != Kind::Dialog) return FALSE;
  window->ended = true;
  window->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Accepts any window, not just dialogs. If several children share an id, the first one is
// returned.
HWND GetDlgItem(HWND dialog, int id) {
  Window* window = Find(dialog);
  if (window == nullptr) return nullptr;
  for (HWND child : window->children) {
    Window* control = Find(child);
    if (control != nullptr && control->id == id) return child;
  }
  return nullptr;
}

// A missing control gives 0, which a caller cannot tell from a control that answered 0.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SetWindowTextA(control, text) : FALSE;
}

}  // namespace tono::platform
