// SPDX-License-Identifier: GPL-3.0-or-later
// What tests use to drive windows without a display and without a person.
//
// Tests run on Qt's offscreen platform. Every function here may be called from the interface
// thread or from any other thread: from another thread the work is handed to the interface
// thread and the caller waits for it. A typical test of the whole program runs the program's
// entry point on the interface thread and its script on a second thread:
//
//   RecordingResponder responder;
//   SetResponder(&responder);
//   int exitCode = RunWithScript(
//       [] { return ProgramWinMain(ProgramInstance(), nullptr, nullptr, SW_SHOWNORMAL); },
//       [] {
//         PumpUntil([] { return FindWindowByClass("BaseWindow") != nullptr; }, 5000);
//         ClickButton(FindControl(FindWindowByClass("BaseWindow"), 1010));
//       });
//   Reset();
//
// (A plain std::thread works too, but it must not call these functions once the interface
// thread waits for it in join(): RunWithScript goes on serving them.) Tests of single windows
// can instead stay on the interface thread and pump with PumpUntil.
#pragma once

#include <QImage>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common_dialogs.h"
#include "platform/win_types.h"

class QApplication;

namespace tono::platform::test {

// --- The application -------------------------------------------------------------------------

// Creates the application for a test program: sets QT_QPA_PLATFORM=offscreen,
// QT_SCALE_FACTOR=1 and a private XDG_RUNTIME_DIR (mode 0700) where they are unset, and pins
// the dialog font. `argc` must outlive the application. The calling thread becomes the
// interface thread.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// Ends what a test left behind: destroys every remaining window (with their WM_DESTROY), ends
// timers, empties the message queue (WM_QUIT included), unregisters the program's window
// classes and removes the responder. Registered resources stay.
void Reset();

// --- Answers for boxes and file dialogs ------------------------------------------------------

// A file dialog as the RecordingResponder saw it, with the answer it gave.
struct RecordedFileDialog : FileDialogRequest {
  std::optional<std::string> answer;
};

// Installs the responder (null: real dialogs are shown). Not owned.
void SetResponder(DialogAnswerer* responder);

// A responder that records every request and answers boxes and file dialogs from queues of
// prepared answers. Without one, a box gets its default button (IDOK, or IDYES for MB_YESNO)
// and a file dialog Cancel. Safe to read from any thread.
class RecordingResponder : public DialogAnswerer {
 public:
  // The next file dialog chooses `path`; nothing means Cancel.
  void QueueFileAnswer(std::optional<std::string> path);
  // The next box is answered with `button` (IDOK, IDYES, IDNO).
  void QueueBoxAnswer(int button);
  // Called on the interface thread for each box before it is answered; may pump.
  void OnMessageBox(std::function<void(const MessageBoxRequest&)> hook);

  std::vector<MessageBoxRequest> MessageBoxes() const;
  std::vector<RecordedFileDialog> FileDialogs() const;
  size_t MessageBoxCount() const;
  void Clear();

  int AnswerMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> AnswerFileDialog(const FileDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<RecordedFileDialog> fileDialogs_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::deque<int> boxAnswers_;
  std::function<void(const MessageBoxRequest&)> boxHook_;
};

// --- Finding and inspecting windows ----------------------------------------------------------

// Every live window, in the order of creation.
std::vector<HWND> AllWindows();
// The first live window (in creation order) of the class (compared without case) or with the
// text, or null. Dialogs have the class name "#32770".
HWND FindWindowByClass(std::string_view className);
HWND FindWindowByText(std::string_view text);
// The first descendant (any depth) of `ancestor` with the control id, or null.
HWND FindControl(HWND ancestor, int id);

struct WindowInfo {
  bool exists = false;
  std::string className;
  std::string text;  // the window text (an edit's contents)
  int id = 0;        // control id
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  bool visible = false;       // shown, and every parent shown too
  bool enabled = false;       // its own state (IsWindowEnabled)
  bool acceptsInput = false;  // enabled with every parent, and not blocked by a modal window
  RECT windowRect;            // screen coordinates
  RECT clientRect;            // client coordinates
  bool readOnly = false;      // edits
  int textLimit = 0;          // edits: EM_LIMITTEXT
  bool hasFocus = false;      // the focused control of its top-level window
  int progressLower = 0;      // progress bars
  int progressUpper = 0;
  int progressPosition = 0;
  // What the window manager is told about a top-level window: the window it is transient for
  // (null: none), whether it is a dialog or tool window rather than a plain one, and whether
  // it is modal.
  HWND transientFor = nullptr;
  bool ownedType = false;
  bool modalForWindowManager = false;
};
WindowInfo Describe(HWND window);

// The dialog font's base units in pixels (x: average character width, y: height).
POINT DialogBaseUnits();

// --- Acting as the user ----------------------------------------------------------------------

// Clicks a push button as the mouse would. Returns false (and does nothing) if the button does
// not accept input (disabled, hidden, or blocked by a modal dialog).
bool ClickButton(HWND button);
// Chooses a menu command of a top-level window. False if the window has no such command or
// does not accept input.
bool ChooseMenuCommand(HWND window, UINT command);
// Whether the item `command` of the window's menu bar shows a check (a radio item's dot).
bool MenuItemChecked(HWND window, UINT command);
// Clicks the caption's close button. False if the window has none (no WS_SYSMENU or no
// caption) or does not accept input.
bool ClickCloseButton(HWND window);

// Gives the keyboard focus to a control, as a click on it would. False if it takes no input.
bool FocusControl(HWND control);

// The window manager's close request (its close button, Alt+F4): a close event to the window,
// whether or not the window has a close button or takes input. False for a handle that is not
// a top-level window.
bool RequestClose(HWND window);

// Whether the control has the focus and its style draws the focus frame there (Qt's styles
// draw it only while its window shows keyboard focus).
bool ShowsKeyboardFocus(HWND control);

// The titles of the window's menu bar that the bar shows whole (not folded into its "»"
// extension), in order.
std::vector<std::string> ShownMenuTitles(HWND window);

enum class Key { Enter, Escape, Tab, ShiftTab };
// Presses a key in the window's top-level window, at its focused control.
bool PressKey(HWND window, Key key);
// Types `text` into an edit as keystrokes (a read-only edit or the length limit refuses them).
// `replace` selects the old contents first, so they are replaced.
bool TypeText(HWND edit, std::string_view text, bool replace = true);

// Mouse input at client point (x, y) of `window`: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN or WM_MBUTTONUP with the key state `keys`
// (MK_*; for a press the pressed button is added, for a release it is removed). The input goes
// where the pointer would send it: to the window under the point (a static without SS_NOTIFY
// passes it to the window below). False if nothing there accepts input.
bool Mouse(HWND window, UINT message, int x, int y, WPARAM keys);

// The same input as Qt delivers a real pointer's: a Qt mouse event to the widget under client
// point (x, y) of `window`, which turns it into the layer's message. False if no widget of the
// layer lies there.
bool PointerInput(HWND window, UINT message, int x, int y, WPARAM keys);

// --- Running the loop ------------------------------------------------------------------------

// Serves messages (as the running loop would) until `condition` holds or `timeoutMs` passes;
// returns whether it holds. On the interface thread this pumps itself (leaving WM_QUIT in the
// queue); from another thread it tests the condition on the interface thread now and then,
// while that thread's own loop serves the messages.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);
// Serves every message and paint that is due now, then returns.
void PumpPending();
// Runs `program` on the interface thread (the calling one) and `script` on a second thread at
// the same time; once the program has returned, goes on serving the script's calls until the
// script ends too. Returns the program's result. A script that never lets the program end
// leaves the test hanging (the test runner's time limit ends it).
int RunWithScript(const std::function<int()>& program, const std::function<void()>& script);
// Runs `work` on the interface thread and waits for it.
void RunOnUiThread(const std::function<void()>& work);

// Whether WM_QUIT has been posted (and is still queued, or was taken by GetMessageA); its exit
// code in `exitCode`.
bool QuitPosted(int* exitCode);

// The next CreateThread fails (returns null without starting a thread).
void FailNextThreadStart();

// What a desktop theme (a platform theme such as qt6ct) does to the application while it
// lives: a dark palette, a large font and a style of its own, set application-wide; the
// application's own come back at its end. Any thread.
class DesktopTheme {
 public:
  DesktopTheme();
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// --- Pixels ----------------------------------------------------------------------------------

// The window's client area as last painted (its own pixels, without its children), in
// QImage::Format_RGB32. A null image for a handle that is not a window.
QImage ClientPixels(HWND window);
// The whole window as shown on the screen, children included (top-level windows without the
// caption and borders, which the window manager draws).
QImage WindowPixels(HWND window);

}  // namespace tono::platform::test
