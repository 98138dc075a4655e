// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_seams.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWindow>
#include <QCloseEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <type_traits>

#include "platform/dialog.h"
#include "platform/host_widget.h"
#include "platform/internal.h"
#include "platform/threads.h"

namespace tono::platform {
namespace test {
using namespace detail;

namespace {

// Lets tests act on the platform layer from whichever thread they run on: work goes through OnUi
// to the interface thread, where handles are looked up with Find and the layer's state is read or
// changed. Simulated input reaches the program through Qt events, the layer's mouse routing or its
// message queue, and the pumping functions serve that queue so the effects become visible.
// MakeApplication comes first, because without an application the work simply runs on the calling
// thread. Reset clears the shared state (windows, timers, queue, classes, responder, thread gate)
// between tests.
constexpr int kPumpWakeMilliseconds = 5;
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// Bounds PumpPending: a handler that posts a new message for each one it handles would otherwise
// keep it from ever returning.
constexpr int kMaxPendingMessages = 100000;

// Set by FailNextThreadStart(): the gate refuses exactly one start, whichever thread asks first.
std::atomic<bool>& RefuseNextThreadStart() {
  static std::atomic<bool> refuse{false};
  return refuse;
}

// Runs `work` on the interface thread and returns its result.
template <typename Work>
auto OnUi(Work work) -> decltype(work()) {
  using Result = decltype(work());
  // A void result cannot be stored in a variable, so such work is handed on directly.
  if constexpr (std::is_void_v<Result>) {
    RunOnUiThread(work);
  } else {
    // The result type must be default-constructible and assignable. This default (false, a null
    // handle, an empty list) is also what the caller gets when RunOnUiThread returns without
    // having run the work. Capturing by reference is possible because RunOnUiThread waits for work
    // it has handed over.
    Result result{};
    RunOnUiThread([&] { result = work(); });
    return result;
  }
}

// A variable that is already set wins, even when it is set to an empty string, so a test run can
// choose its own values from outside.
void SetDefault(const char* name, const char* value) {
  if (std::getenv(name) == nullptr) setenv(name, value, 1);
}

// Prefers the Qt widget of a control, since that is the one that can hold the focus, and falls
// back to the host. The result can be null, so callers check it or compare it with a widget known
// to exist.
QWidget* WidgetOf(Window& window) {
  return window.control ? window.control.data() : window.host.data();
}

bool AcceptsInput(const Window& window) {
  return EffectivelyEnabled(window) && EffectivelyVisible(window);
}

// Searches depth first and never tests `ancestor` itself. An earlier child's whole subtree comes
// before the next sibling: if child A contains a control with id 7 and its later sibling B also
// has id 7, the control inside A is returned.
HWND FindIn(HWND ancestor, int id) {
  Window* window = Find(ancestor);
  if (window == nullptr) return nullptr;
  for (HWND child : window->children) {
    Window* control = Find(child);
    if (control == nullptr) continue;
    if (control->id == id) return child;
    if (HWND deeper = FindIn(child, id)) return deeper;
  }
  return nullptr;
}

// sendEvent delivers each event before it returns, so the target has handled both press and
// release when this function ends, and the events can live on the stack.
void SendKey(QWidget* target, Qt::Key key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(target, &release);
}

void SendKey(QWidget* target, Key key) {
  switch (key) {
    case Key::Enter:
      return SendKey(target, Qt::Key_Return, QString());
    case Key::Escape:
      return SendKey(target, Qt::Key_Escape, QString());
    case Key::Tab:
      return SendKey(target, Qt::Key_Tab, QString());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab with the Shift modifier, rather than
    // as Key_Tab.
    case Key::ShiftTab:
      return SendKey(target, Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  }
}

// Press and release of a button give the same bit. A mouse move gives 0, so adding or clearing the
// result leaves the key state unchanged.
WPARAM ButtonBit(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return MK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MK_MBUTTON;
    default:
      return 0;
  }
}

bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

}  // namespace

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
  // Qt reads these variables while the application object is constructed, so they have to be in
  // place before that.
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  SetDefault("QT_SCALE_FACTOR", "1");
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    // mkdtemp writes the chosen name over the X characters, hence a writable array rather than a
    // literal. It is static so that the exit handler, which captures nothing, can still use the
    // name.
    static char folder[] = "/tmp/tonoscribe-runtime-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      chmod(folder, S_IRWXU);
      setenv("XDG_RUNTIME_DIR", folder, 1);
      // The folder is the test program's own: it goes when the program ends.
      std::atexit([] {
        // The overload with an error code does not throw for a folder that cannot be removed; an
        // exception leaving an exit handler would terminate the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      });
    }
  }
  // The offscreen platform reports each window operation it lacks; those lines say nothing.
  static const QtMessageHandler previousHandler = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("This plugin does not support"))) return;
        // Other messages are still reported: through the handler that was installed before or, if
        // there was none, on standard error in Qt's message format.
        if (previousHandler != nullptr) {
          previousHandler(type, context, message);
        } else {
          std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
      });
  // Qt honours scaling settings only if they are made before the application object exists, so
  // this call cannot move below the construction.
  PrepareScaling();
  auto application = std::make_unique<QApplication>(argc, argv);
  PrepareApplication();
  return application;
}

void Reset() {
  OnUi([] {
    // The search starts again from the front after each destruction, because DestroyWindow changes
    // the window list and the handlers it runs may change it further; an iterator kept across the
    // call could be invalid. Child windows are passed over, as they go with their top-level
    // window.
    for (;;) {
      HWND top = nullptr;
      for (HWND handle : Layer().order) {
        Window* window = Find(handle);
        if (window != nullptr && IsTopLevel(*window) && !window->destroying) {
          top = handle;
          break;
        }
      }
      // A refused destruction ends the loop too; otherwise the same window would be found again
      // forever.
      if (top == nullptr || !DestroyWindow(top)) break;
    }
    // Timers and messages are cleared after the windows, since a WM_DESTROY handler may still
    // start a timer or post a message such as WM_QUIT. Classes follow once their windows are gone.
    KillAllTimers();
    ClearQueue();
    UnregisterProgramClasses();
    SetDialogAnswerer(nullptr);
    // If a test called FailNextThreadStart but started no thread, the pending refusal would
    // otherwise hit the next test.
    RefuseNextThreadStart() = false;
    SetThreadStartGate(nullptr);
    // At a depth above zero a window procedure is still running further up the stack and may yet
    // use what the graveyard holds.
    if (Layer().procedureDepth == 0) ReleaseGraveyard();
    ReleaseFinishedBoxes();
  });
}

void SetResponder(DialogAnswerer* responder) {
  OnUi([responder] { SetDialogAnswerer(responder); });
}

void RecordingResponder::QueueFileAnswer(std::optional<std::string> path) {
  // The lock is needed because a script thread may prepare answers while the interface thread is
  // taking them.
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(std::move(path));
}

void RecordingResponder::QueueBoxAnswer(int button) {
  std::lock_guard lock(mutex_);
  boxAnswers_.push_back(button);
}

void RecordingResponder::OnMessageBox(std::function<void(const MessageBoxRequest&)> hook) {
  std::lock_guard lock(mutex_);
  boxHook_ = std::move(hook);
}

std::vector<MessageBoxRequest> RecordingResponder::MessageBoxes() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk through it while further boxes are
  // being recorded.
  return boxes_;
}

std::vector<RecordedFileDialog> RecordingResponder::FileDialogs() const {
  std::lock_guard lock(mutex_);
  return fileDialogs_;
}

size_t RecordingResponder::MessageBoxCount() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

// Drops the records and the prepared answers, but keeps the hook set by OnMessageBox.
void RecordingResponder::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  fileDialogs_.clear();
  fileAnswers_.clear();
  boxAnswers_.clear();
}

int RecordingResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  std::function<void(const MessageBoxRequest&)> hook;
  // The mask separates the set of buttons from icon and other flags, so MB_YESNO combined with an
  // icon still defaults to IDYES.
  int answer = (request.flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back(request);
    // The hook is copied here and called after the lock is released. It may pump or call methods
    // such as MessageBoxCount, which take the same non-recursive mutex and would deadlock under
    // it. The request is already recorded by then, and the answer already chosen, so an answer
    // queued by the hook serves the next box.
    hook = boxHook_;
    if (!boxAnswers_.empty()) {
      answer = boxAnswers_.front();
      boxAnswers_.pop_front();
    }
  }
  if (hook) hook(request);
  return answer;
}

std::optional<std::string> RecordingResponder::AnswerFileDialog(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> answer;
  // A prepared Cancel uses up one entry, while an empty queue also means Cancel. With "a" and then
  // nothing queued, the first dialog gets "a", the second takes the prepared Cancel and a third
  // gets Cancel by default.
  if (!fileAnswers_.empty()) {
    answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
  }
  RecordedFileDialog recorded{request, answer};
  fileDialogs_.push_back(std::move(recorded));
  return answer;
}

std::vector<HWND> AllWindows() {
  return OnUi([] { return Layer().order; });
}

HWND FindWindowByClass(std::string_view className) {
  return OnUi([className]() -> HWND {
    for (HWND handle : Layer().order) {
      Window* window = Find(handle);
      if (window != nullptr && EqualNoCase(window->windowClass->name, className)) return handle;
    }
    return nullptr;
  });
}

// The whole text must match exactly, case included. Controls are searched along with top-level
// windows, so a control created earlier with the same text is found first.
HWND FindWindowByText(std::string_view text) {
  return OnUi([text]() -> HWND {
    for (HWND handle : Layer().order) {
      Window* window = Find(handle);
      if (window != nullptr && window->text == text) return handle;
    }
    return nullptr;
  });
}

HWND FindControl(HWND ancestor, int id) {
  return OnUi([ancestor, id] { return FindIn(ancestor, id); });
}

WindowInfo Describe(HWND handle) {
  return OnUi([handle] {
    WindowInfo info;
    Window* window = Find(handle);
    // A handle that is not a live window gives the default values, with `exists` false.
    if (window == nullptr) return info;
    info.exists = true;
    info.className = window->windowClass->name;
    info.text = window->text;
    info.id = window->id;
    info.style = window->style;
    info.exStyle = window->exStyle;
    info.parent = window->parent;
    info.owner = window->owner;
    info.visible = EffectivelyVisible(*window);
    info.enabled = (window->style & WS_DISABLED) == 0;
    info.acceptsInput = AcceptsInput(*window);
    GetWindowRect(handle, &info.windowRect);
    GetClientRect(handle, &info.clientRect);
    info.readOnly = window->readOnly;
    info.textLimit = window->textLimit;
    if (Window* top = TopLevelOf(window)) {
      QWidget* focused = FocusedWidget(*top);
      // The null test matters because WidgetOf can return null as well, and two nulls would count
      // as focus. The comparison is made within one top-level window, so controls in different
      // top-level windows can each report focus.
      info.hasFocus = focused != nullptr && focused == WidgetOf(*window);
    }
    info.progressLower = window->progressLower;
    info.progressUpper = window->progressUpper;
    info.progressPosition = window->progressPosition;
    if (IsTopLevel(*window) && window->host != nullptr) {
      // A widget has no QWindow until its native window is created; until then `transientFor`
      // stays null.
      QWindow* own = window->host->windowHandle();
      QWindow* parent = own != nullptr ? own->transientParent() : nullptr;
      // Qt knows the parent only as a QWindow, so it is turned back into a handle by comparing it
      // with the QWindow of each host.
      for (HWND other : Layer().order) {
        Window* candidate = Find(other);
        if (parent != nullptr && candidate != nullptr && candidate->host != nullptr &&
            candidate->host->windowHandle() == parent) {
          info.transientFor = other;
        }
      }
      const Qt::WindowType type = window->host->windowType();
      info.ownedType = type == Qt::Dialog || type == Qt::Tool;
      info.modalForWindowManager = window->host->windowModality() != Qt::NonModal;
    }
    return info;
  });
}

POINT DialogBaseUnits() {
  return OnUi([] { return BaseUnits(); });
}

bool ClickButton(HWND button) {
  return OnUi([button] {
    Window* window = Find(button);
    if (window == nullptr || window->kind != Kind::Button || !AcceptsInput(*window)) return false;
    auto* widget = dynamic_cast<QAbstractButton*>(window->control.data());
    if (widget == nullptr) return false;
    // click() runs the button's handlers before it returns. If a handler opens a modal dialog,
    // this call lasts until that dialog ends, so the dialog has to be answered by a responder or
    // from another thread.
    widget->click();
    return true;
  });
}

bool ChooseMenuCommand(HWND handle, UINT command) {
  return OnUi([handle, command] {
    Window* window = TopLevelOf(Find(handle));
    if (window == nullptr || window->menuBar == nullptr || !AcceptsInput(*window)) return false;
    // findChildren searches recursively, so commands inside submenus are found too. The isValid
    // test skips actions without data, which would otherwise convert to 0 and match command 0.
    for (QAction* action : window->menuBar->findChildren<QAction*>()) {
      if (action->data().isValid() && action->data().toUInt() == command) {
        action->trigger();
        return true;
      }
    }
    return false;
  });
}

bool MenuItemChecked(HWND handle, UINT command) {
  return OnUi([handle, command] {
    Window* window = TopLevelOf(Find(handle));
    if (window == nullptr || window->menuBar == nullptr) return false;
    for (QAction* action : window->menuBar->findChildren<QAction*>()) {
      if (action->data().isValid() && action->data().toUInt() == command) return action->isChecked();
    }
    return false;
  });
}

bool ClickCloseButton(HWND handle) {
  return OnUi([handle] {
    Window* window = Find(handle);
    // WS_CAPTION consists of two style bits, one of which is WS_BORDER. Comparing with the full
    // value keeps a window that has a mere border from passing as one with a caption.
    if (window == nullptr || !IsTopLevel(*window) || (window->style & WS_SYSMENU) == 0 ||
        (window->style & WS_CAPTION) != WS_CAPTION || !AcceptsInput(*window)) {
      return false;
    }
    // Posted, not sent: the window is still open when this returns, and WM_CLOSE is handled once
    // the loop serves it. RequestClose, by contrast, delivers its event at once.
    Post(handle, WM_CLOSE, 0, 0);
    return true;
  });
}

bool FocusControl(HWND control) {
  return OnUi([control] {
    Window* window = Find(control);
    if (window == nullptr || !AcceptsInput(*window)) return false;
    // The qualification is required: the plain name would find this function itself and recurse
    // without end.
    detail::FocusControl(control);
    return true;
  });
}

bool RequestClose(HWND handle) {
  return OnUi([handle] {
    Window* window = Find(handle);
    if (window == nullptr || !IsTopLevel(*window) || window->host == nullptr) return false;
    QCloseEvent event;
    QCoreApplication::sendEvent(window->host, &event);
    return true;
  });
}

bool ShowsKeyboardFocus(HWND control) {
  return OnUi([control] {
    Window* window = Find(control);
    QWidget* widget = window != nullptr ? WidgetOf(*window) : nullptr;
    if (widget == nullptr || !widget->hasFocus()) return false;
    QStyleOption option;
    // initFrom derives both flags from the widget and its window; Qt sets the keyboard flag only
    // while the window is marked as navigated by keyboard.
    option.initFrom(widget);
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange);
  });
}

std::vector<std::string> ShownMenuTitles(HWND handle) {
  return OnUi([handle] {
    std::vector<std::string> titles;
    Window* window = TopLevelOf(Find(handle));
    if (window == nullptr || window->menuBar == nullptr) return titles;
    QMenuBar* bar = window->menuBar;
    for (QAction* action : bar->actions()) {
      const QRect place = bar->actionGeometry(action);
      // A title cut off at the edge does not count. In a bar 200 pixels wide, a title from x = 180
      // to 219 is left out.
      if (!place.isEmpty() && bar->rect().contains(place)) titles.push_back(ToText(action->text()));
    }
    return titles;
  });
}

bool PressKey(HWND handle, Key key) {
  return OnUi([handle, key] {
    Window* top = TopLevelOf(Find(handle));
    if (top == nullptr || top->host == nullptr || !AcceptsInput(*top)) return false;
    QWidget* target = FocusedWidget(*top);
    // With no focused control the key goes to the top-level host, so Enter or Escape can still
    // reach the window.
    if (target == nullptr) target = top->host;
    SendKey(target, key);
    return true;
  });
}

bool TypeText(HWND edit, std::string_view text, bool replace) {
  std::string typed(text);
  return OnUi([edit, typed, replace] {
    Window* window = Find(edit);
    if (window == nullptr || window->kind != Kind::Edit || !AcceptsInput(*window)) return false;
    auto* line = dynamic_cast<QLineEdit*>(window->control.data());
    if (line == nullptr) return false;
    if (replace) line->selectAll();
    // QLineEdit inserts the text an event carries, so the key code can stay unknown. Going through
    // key events rather than setText keeps the edit's own checks in play.
    for (QChar character : FromText(typed)) SendKey(line, Qt::Key_unknown, QString(character));
    return true;
  });
}

bool Mouse(HWND handle, UINT message, int x, int y, WPARAM keys) {
  return OnUi([=] {
    Window* window = Find(handle);
    if (window == nullptr) return false;
    // The key state describes the moment after the event. With `keys` = MK_SHIFT, a left press
    // yields MK_SHIFT | MK_LBUTTON, and the left release yields MK_SHIFT alone.
    WPARAM state = keys;
    if (IsPress(message)) {
      state |= ButtonBit(message);
    } else {
      state &= ~ButtonBit(message);
    }
    POINT origin = ClientOrigin(*window);
    // The client point is shifted by the client area's origin: with the origin at (100, 50), the
    // point (10, 5) becomes (110, 55). RouteMouse then picks the receiver, which may be a window
    // other than `handle`, and its result is passed on.
    return RouteMouse(window, POINT{origin.x + x, origin.y + y}, message, state);
  });
}

bool PointerInput(HWND handle, UINT message, int x, int y, WPARAM keys) {
  return OnUi([=] {
    Window* window = Find(handle);
    Window* top = TopLevelOf(window);
    if (window == nullptr || window->host == nullptr || top == nullptr || top->host == nullptr) {
      return false;
    }
    // Goes from client to host to top-level coordinates. With a client offset of (2, 20) and the
    // host at (30, 40) in the top-level host, the point (10, 5) becomes (12, 25) and then (42,
    // 65).
    const QPoint inTop = window->host->mapTo(top->host, ClientOffsetInHost(*window) + QPoint(x, y));
    QWidget* target = top->host->childAt(inTop);
    if (target == nullptr) target = top->host;
    // The layer's widget there: a control's own Qt widget passes the event on to its host.
    while (target != nullptr && dynamic_cast<HostWidget*>(target) == nullptr) {
      target = target->parentWidget();
    }
    if (target == nullptr) return false;
    WPARAM state = IsPress(message) ? keys | ButtonBit(message) : keys & ~ButtonBit(message);
    // Qt distinguishes the buttons held after the event (`buttons`) from the one that caused it
    // (`button`). A left release therefore has LeftButton as its cause but not among those held,
    // and a move has NoButton as its cause.
    Qt::MouseButtons buttons;
    if (state & MK_LBUTTON) buttons |= Qt::LeftButton;
    if (state & MK_RBUTTON) buttons |= Qt::RightButton;
    if (state & MK_MBUTTON) buttons |= Qt::MiddleButton;
    Qt::KeyboardModifiers modifiers;
    if (state & MK_SHIFT) modifiers |= Qt::ShiftModifier;
    if (state & MK_CONTROL) modifiers |= Qt::ControlModifier;
    const WPARAM bit = ButtonBit(message);
    const Qt::MouseButton button = bit == MK_LBUTTON   ? Qt::LeftButton
                                   : bit == MK_RBUTTON ? Qt::RightButton
                                   : bit == MK_MBUTTON ? Qt::MiddleButton
                                                       : Qt::NoButton;
    const QEvent::Type type = message == WM_MOUSEMOVE ? QEvent::MouseMove
                              : IsPress(message)      ? QEvent::MouseButtonPress
                                                      : QEvent::MouseButtonRelease;
    // A mouse event carries coordinates relative to its receiver, and the widget found may not be
    // the host of `handle`.
    const QPoint local = target->mapFrom(top->host, inTop);
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(target, &event);
    return true;
  });
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  if (QCoreApplication::instance() == nullptr) return condition();
  if (OnUiThread()) {
    // Wakes the wait now and then, so that the deadline is noticed.
    QTimer wake;
    wake.start(kPumpWakeMilliseconds);
    for (;;) {
      // Tested before the deadline, so even a timeout of 0 tests the condition once, and a
      // condition that comes true at the last moment still counts.
      if (condition()) return true;
      if (deadline.hasExpired()) return false;
      if (Layer().procedureDepth == 0) ReleaseGraveyard();
      MSG message;
      // Takes one message per round and then tests the condition again, so messages behind the one
      // that fulfils it stay queued.
      if (TakeMessage(&message, false)) {
        DispatchMessageA(&message);
      } else {
        WaitForEvents();
      }
    }
  }
  for (;;) {
    bool holds = false;
    // The condition may read window state, so it runs on the interface thread; this thread sleeps
    // between tests and leaves the other free to serve messages.
    RunOnUiThread([&] { holds = condition(); });
    if (holds) return true;
    if (deadline.hasExpired()) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void PumpPending() {
  OnUi([] {
    QCoreApplication::processEvents();
    MSG message;
    for (int handled = 0; handled < kMaxPendingMessages && TakeMessage(&message, false);
         ++handled) {
      DispatchMessageA(&message);
      // Qt events can post messages and handled messages can cause paints, so the two kinds are
      // served in turn until no message is left.
      QCoreApplication::processEvents();
    }
  });
}

int RunWithScript(const std::function<int()>& program, const std::function<void()>& script) {
  std::atomic<bool> scriptEnded{false};
  std::thread runner([&] {
    script();
    scriptEnded = true;
  });
  int result = program();
  // The end of the script sets a flag but sends no Qt event, so the wait below could sleep on; the
  // timer wakes it to look at the flag. Joining before the flag is set would deadlock with a
  // script waiting for work it has handed to this thread.
  QTimer wake;
  wake.start(kPumpWakeMilliseconds);
  while (!scriptEnded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  runner.join();
  return result;
}

void RunOnUiThread(const std::function<void()>& work) {
  QCoreApplication* application = QCoreApplication::instance();
  // On the interface thread the work must run directly: waiting for a hand-over to the waiting
  // thread itself would never end.
  if (application == nullptr || OnUiThread()) {
    work();
    return;
  }
  // Through the layer's hand-over, which the thread sanitizer sees, and waited for here.
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
  const bool queued = HandOver([&] {
    work();
    // The lock is held through notify_all. The waiting thread can only return, destroying the
    // mutex and the condition variable on its stack, after this block has released the lock and is
    // done with both.
    std::lock_guard lock(mutex);
    done = true;
    doneChanged.notify_all();
  });
  // Work that was not accepted will never signal, so waiting for it would hang; the function
  // returns without having run it.
  if (!queued) return;
  std::unique_lock lock(mutex);
  // The predicate covers both spurious wake-ups and work that finished before the wait began.
  doneChanged.wait(lock, [&] { return done; });
}

bool QuitPosted(int* exitCode) {
  return OnUi([exitCode] {
    // The code is written whether or not a quit was posted, so it means something only when the
    // result is true. A null pointer is allowed.
    if (exitCode != nullptr) *exitCode = Layer().quitCode;
    return Layer().quitPosted;
  });
}

void FailNextThreadStart() {
  RefuseNextThreadStart() = true;
  // exchange reads and clears the flag in one step, so two threads starting together cannot both
  // be refused. The gate stays installed and lets later starts through.
  SetThreadStartGate([] { return !RefuseNextThreadStart().exchange(false); });
}

// Defined here because the header only declares it; the destructor must stay in this file too,
// since unique_ptr needs the complete type to delete it.
struct DesktopTheme::Saved {
  QPalette palette;
  QFont font;
  QString style;
};

DesktopTheme::DesktopTheme() : saved_(std::make_unique<Saved>()) {
  OnUi([this] {
    saved_->palette = QApplication::palette();
    saved_->font = QApplication::font();
    // The name is kept instead of the pointer, because setStyle deletes the style it replaces.
    saved_->style = QApplication::style()->name();
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      dark.setColor(role, QColor(0x20, 0x20, 0x20));
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      dark.setColor(role, QColor(0xF0, 0xF0, 0xF0));
    }
    QApplication::setPalette(dark);
    // Starts from the saved font, so just the size changes and the family stays.
    QFont large = saved_->font;
    large.setPixelSize(24);
    QApplication::setFont(large);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  });
}

DesktopTheme::~DesktopTheme() {
  OnUi([this] {
    // Creates a new style object from the saved name and hands its ownership to the application.
    QApplication::setStyle(QStyleFactory::create(saved_->style));
    QApplication::setPalette(saved_->palette);
    QApplication::setFont(saved_->font);
  });
}

QImage ClientPixels(HWND handle) {
  return OnUi([handle] {
    Window* window = Find(handle);
    if (window == nullptr) return QImage();
    // A control is drawn by its Qt widget, so it is rendered afresh here; other windows keep their
    // painted pixels in `image`.
    if (window->control) {
      return window->control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A deep copy, so drawing the static's text below leaves the window's stored image untouched.
    QImage pixels = window->image.copy();
    if (window->kind == Kind::Static && window->paintsText) {
      QPainter painter(&pixels);
      DrawStaticText(painter, *window, pixels.rect());
    }
    return pixels;
  });
}

QImage WindowPixels(HWND handle) {
  return OnUi([handle] {
    Window* window = Find(handle);
    if (window == nullptr || window->host == nullptr) return QImage();
    // grab() has the widget and its children paint into a pixmap, so this works without a display.
    // The conversion gives tests one pixel format to compare.
    return window->host->grab().toImage().convertToFormat(QImage::Format_RGB32);
  });
}

}  // namespace test
}  // namespace tono::platform
