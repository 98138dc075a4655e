// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and file dialogs, shown by Qt or answered by a dialog answerer, and the
// current folder.

#include "platform/common_dialogs.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform {
namespace detail {
namespace {

// Shows message boxes and file dialogs with Qt widgets behind Win32-style calls, or passes the
// question to the installed answerer. On the interface thread a box runs in RunQtDialog, which
// dispatches the layer's messages until the dialog finishes; a call from another thread hands
// ShowBoxFor over and waits on a future. Boxes shown that way gather in a shared list until
// ReleaseFinishedBoxes deletes them. File dialogs turn the caller's record into a request, and
// whichever source answers, the path passes the same checks before the caller's buffers and the
// process's current folder change.
constexpr UINT kIconMask = 0x000000F0;

// Closed boxes that still await deletion. A QPointer turns null if Qt deletes the box first, for
// example along with its parent, so the later delete does no harm.
std::vector<QPointer<QDialog>>& FinishedBoxes() {
  static std::vector<QPointer<QDialog>> boxes;
  return boxes;
}

// Climbs from any window, such as a control, to its top-level window, whose host widget becomes
// the Qt parent. Null means the dialog gets no parent.
QWidget* OwnerWidget(HWND owner) {
  Window* top = TopLevelOf(Find(owner));
  return top != nullptr ? top->host.data() : nullptr;
}

QMessageBox* MakeBox(const MessageBoxRequest& request) {
  auto* box = new QMessageBox(OwnerWidget(request.owner));
  box->setWindowTitle(FromText(request.caption));
  // Plain text keeps Qt from reading markup: a message holding "<b>" shows those characters.
  box->setTextFormat(Qt::PlainText);
  box->setText(FromText(request.text));
  if ((request.flags & MB_TYPEMASK) == MB_YESNO) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    // Gives Esc and the title bar's close button the same answer as pressing No.
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  // The icon is a value in a bit field, not a set of flags: MB_ICONWARNING (0x30) contains the bit
  // of MB_ICONERROR (0x10), so the masked field is compared as a whole.
  switch (request.flags & kIconMask) {
    case MB_ICONERROR:
      box->setIcon(QMessageBox::Critical);
      break;
    case MB_ICONWARNING:
      box->setIcon(QMessageBox::Warning);
      break;
    default:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  // MB_TASKMODAL is tested first, so it blocks the whole program even when an owner is given.
  if ((request.flags & MB_TASKMODAL) != 0) {
    box->setWindowModality(Qt::ApplicationModal);
  } else if (request.owner != nullptr) {
    box->setWindowModality(Qt::WindowModal);
  } else {
    box->setWindowModality(Qt::NonModal);
  }
  return box;
}

// The button that closed the box; a Yes/No box closed any other way said "No".
int PressedButton(QMessageBox& box) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    // Reached by OK and by a box closed without a known button; the presence of a No button tells
    // the two kinds of box apart.
    default:
      return box.standardButtons().testFlag(QMessageBox::No) ? IDNO : IDOK;
  }
}

// Returns at once, since show() does not wait as exec() would; the callers decide how to wait.
void Present(QDialog* dialog, UINT flags) {
  dialog->show();
  if ((flags & MB_SETFOREGROUND) != 0) {
    dialog->raise();
    dialog->activateWindow();
  }
}

// Shows a Qt dialog and serves the layer's messages until it is closed, as the platform's
// own modal dialogs do; returns its result.
int RunQtDialog(QDialog* dialog, UINT flags) {
  bool done = false;
  int result = 0;
  // The lambda writes to locals by reference, which holds because the loop below does not leave
  // this function before `done` is set.
  QObject::connect(dialog, &QDialog::finished, dialog, [&done, &result](int code) {
    done = true;
    result = code;
  });
  Present(dialog, flags);
  while (!done) {
    MSG message;
    // With no message to take, the thread sleeps in WaitForEvents instead of spinning, then checks
    // `done` again.
    if (!TakeMessage(&message, false)) {
      WaitForEvents();
      continue;
    }
    DispatchMessageA(&message);
  }
  return result;
}

// The box for a call from another thread: shown without blocking this thread, `answered`
// called once it is closed.
void ShowBoxFor(const MessageBoxRequest& request, std::function<void(int)> answered) {
  if (DialogAnswerer* answerer = Layer().answerer) {
    answered(answerer->AnswerMessageBox(request));
    return;
  }
  QMessageBox* box = MakeBox(request);
  QObject::connect(box, &QDialog::finished, box, [box, answered](int) {
    box->hide();
    // The box is still emitting its finished signal here, so deleting it now would pull the object
    // from under Qt. It is parked for ReleaseFinishedBoxes.
    FinishedBoxes().push_back(box);
    answered(PressedButton(*box));
  });
  Present(box, request.flags);
}

// Walks the zero-separated list; each size + 1 steps over a text and its zero. For "Sound files
// (*.wav)\0*.wav\0" the first step is 20 bytes to the pattern, the next 6 bytes to the closing
// empty text, giving one pair. A null filter gives no pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (filter == nullptr) return pairs;
  while (*filter != '\0') {
    std::string description = filter;
    filter += description.size() + 1;
    std::string pattern = filter;
    if (pattern.empty()) break;  // a description without its pattern ends the list
    filter += pattern.size() + 1;
    pairs.emplace_back(std::move(description), std::move(pattern));
  }
  return pairs;
}

// Qt's filter text: the description with the patterns in brackets (unless it shows them).
QString QtFilter(const std::pair<std::string, std::string>& pair) {
  QString description = FromText(pair.first);
  // Qt separates patterns by spaces, so "*.wav;*.mid" becomes "*.wav *.mid".
  QString patterns = FromText(pair.second).replace(';', ' ');
  if (description.endsWith("(" + patterns + ")")) return description;
  return description + " (" + patterns + ")";
}

// Uses the overload that reports errors through a code, so a deleted or unreadable folder gives an
// empty string rather than an exception.
std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// Returns nothing on Cancel. `filterIndex` is written only when the chosen filter is found in the
// list, so without filters it keeps the caller's value.
std::optional<std::string> AskPerson(const FileDialogRequest& request,
                                     const OPENFILENAMEA& dialog, DWORD* filterIndex) {
  QFileDialog chooser(OwnerWidget(request.owner));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  chooser.setFileMode(!request.save && (request.flags & OFN_FILEMUSTEXIST) != 0
                          ? QFileDialog::ExistingFile
                          : QFileDialog::AnyFile);
  // Qt's option switches the question off, hence the inverted test: it is set when
  // OFN_OVERWRITEPROMPT is absent.
  chooser.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  chooser.setDirectory(FromText(request.initialDir.empty() ? CurrentFolder() : request.initialDir));
  QStringList filters;
  for (const auto& pair : request.filters) filters << QtFilter(pair);
  if (!filters.isEmpty()) {
    chooser.setNameFilters(filters);
    // The request counts from 1 and Qt's list from 0: index 2 picks filters[1], and 0 falls back
    // to the first. An index past the end leaves Qt's own choice.
    int index = request.filterIndex >= 1 ? static_cast<int>(request.filterIndex) - 1 : 0;
    if (index < filters.size()) chooser.selectNameFilter(filters[index]);
  }
  if (dialog.lpstrFile[0] != '\0') chooser.selectFile(FromText(dialog.lpstrFile));
  chooser.setWindowModality(Qt::WindowModal);
  if (RunQtDialog(&chooser, 0) != QDialog::Accepted) return std::nullopt;
  QStringList chosen = chooser.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  qsizetype used = filters.indexOf(chooser.selectedNameFilter());
  if (used >= 0) *filterIndex = static_cast<DWORD>(used + 1);
  return ToText(chosen.front());
}

// Shared body of the open and save calls. Each failing return comes before the first write to the
// caller's record, so a failed or cancelled call leaves it untouched.
BOOL RunFileDialog(OPENFILENAMEA* dialog, bool save) {
  if (!OnUiThread() || dialog == nullptr || dialog->lStructSize != kOpenFileNameSize ||
      dialog->lpstrFile == nullptr || dialog->nMaxFile == 0) {
    return FALSE;
  }
  FileDialogRequest request;
  request.save = save;
  request.owner = dialog->hwndOwner;
  request.filters = ParseFilter(dialog->lpstrFilter);
  request.filterIndex = dialog->nFilterIndex;
  request.flags = dialog->Flags;
  request.initialDir = dialog->lpstrInitialDir != nullptr ? dialog->lpstrInitialDir : "";
  request.structSize = dialog->lStructSize;
  request.maxFile = dialog->nMaxFile;
  request.maxFileTitle = dialog->nMaxFileTitle;

  DWORD filterIndex = dialog->nFilterIndex;
  std::optional<std::string> answer;
  if (DialogAnswerer* answerer = Layer().answerer) {
    answer = answerer->AnswerFileDialog(request);
  } else {
    answer = AskPerson(request, *dialog, &filterIndex);
  }
  if (!answer || answer->empty()) return FALSE;

  std::filesystem::path path(*answer);
  // A bare name is taken relative to the folder the dialog started in: "take.wav" with initial
  // folder "/music" gives "/music/take.wav".
  if (path.is_relative()) {
    path =
        std::filesystem::path(request.initialDir.empty() ? CurrentFolder() : request.initialDir) /
        path;
  }
  // Resolves "." and ".." in the text alone, without asking the disk: "/music/old/../take.wav"
  // becomes "/music/take.wav".
  path = path.lexically_normal();
  std::error_code error;
  // Repeats the rule that the Qt dialog was given, because an answerer's path has not been through
  // that dialog.
  if (!save && (request.flags & OFN_FILEMUSTEXIST) != 0 &&
      !std::filesystem::is_regular_file(path, error)) {
    return FALSE;
  }
  std::string full = path.string();
  if (full.size() + 1 > dialog->nMaxFile) return FALSE;
  std::memcpy(dialog->lpstrFile, full.c_str(), full.size() + 1);
  std::string title = path.filename().string();
  // A title that does not fit is left out without failing the call, unlike the full path above.
  if (dialog->lpstrFileTitle != nullptr && title.size() + 1 <= dialog->nMaxFileTitle) {
    std::memcpy(dialog->lpstrFileTitle, title.c_str(), title.size() + 1);
  }
  dialog->nFilterIndex = filterIndex;
  // The next dialog starts where this one ended.
  std::filesystem::current_path(path.parent_path(), error);
  return TRUE;
}

}  // namespace

// Must run when none of these boxes is still delivering a signal, since it deletes them outright.
void ReleaseFinishedBoxes() {
  auto& boxes = FinishedBoxes();
  for (QPointer<QDialog>& box : boxes) delete box.data();
  boxes.clear();
}

}  // namespace detail

using namespace detail;

// Without an application object no box can be shown, so the call returns IDOK at once.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text != nullptr ? text : "";
  request.caption = caption != nullptr ? caption : "Error";
  request.flags = flags;
  if (QCoreApplication::instance() == nullptr) return IDOK;
  if (!OnUiThread()) {
    // The interface thread shows the box and this one waits for the answer.
    request.fromOtherThread = true;
    // Shared ownership, because a std::promise cannot be copied while the callbacks that carry it
    // are stored in std::function, which needs copyable callables.
    auto closed = std::make_shared<std::promise<int>>();
    std::future<int> answer = closed->get_future();
    const bool queued = HandOver([request, closed] {
      ShowBoxFor(request, [closed](int code) { closed->set_value(code); });
    });
    // If the hand-over was refused nobody would fulfil the promise, so waiting on it would never
    // end.
    return queued ? answer.get() : IDOK;
  }
  if (DialogAnswerer* answerer = Layer().answerer) {
    return answerer->AnswerMessageBox(request);
  }
  std::unique_ptr<QMessageBox> box(MakeBox(request));
  RunQtDialog(box.get(), flags);
  return PressedButton(*box);
}

void SetDialogAnswerer(DialogAnswerer* answerer) { Layer().answerer = answerer; }

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) {
  return RunFileDialog(dialog, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) {
  return RunFileDialog(dialog, true);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string folder = CurrentFolder();
  if (folder.empty()) return 0;
  // For "/home" a size of 5 returns 6, the room needed with the zero; a size of 6 copies the text
  // and returns 5.
  if (buffer == nullptr || folder.size() + 1 > size) return static_cast<DWORD>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

}  // namespace tono::platform
