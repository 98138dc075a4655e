// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, the open and save file dialogs, and the current folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace tono::platform {

// --- Message boxes ---------------------------------------------------------------------------

constexpr UINT MB_OK = 0x00000000;             // one "OK" button
constexpr UINT MB_YESNO = 0x00000004;          // "Yes" and "No"; "Yes" is the default button
constexpr UINT MB_TYPEMASK = 0x0000000F;       // the bits that choose the buttons
constexpr UINT MB_ICONERROR = 0x00000010;      // error icon
constexpr UINT MB_ICONWARNING = 0x00000030;    // warning icon
constexpr UINT MB_TASKMODAL = 0x00002000;      // blocks every window of the program
constexpr UINT MB_SETFOREGROUND = 0x00010000;  // brought to the front when shown

// The buttons a box gives back (IDOK is in dialog.h).
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a box with `text` and `caption`, owned by `owner` (which it blocks) or by none, and
// returns the button pressed once the user has closed it: IDOK, or IDYES or IDNO (closing a
// Yes/No box otherwise counts as "No"). May be called from any thread: the box is always
// shown by the interface thread, which goes on serving its windows and timers meanwhile; the
// calling thread waits until the box is closed. A dialog answerer, if set, answers instead.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

// --- File dialogs ----------------------------------------------------------------------------

// lStructSize must be kOpenFileNameSize, the record's size as the original 32-bit programs
// state it; any other size makes the dialog fail at once.
constexpr DWORD kOpenFileNameSize = 76;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;  // save: confirm replacing an existing file
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;    // open: only an existing file can be chosen
constexpr DWORD OFN_LONGNAMES = 0x00200000;        // file names of any length (always so here)

struct OPENFILENAMEA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  // Pairs of zero-terminated texts, description then pattern ("Sound files (*.wav)", "*.wav"),
  // ended by an empty text: "Sound files (*.wav)\0*.wav\0" (the literal's zero ends the list).
  LPCSTR lpstrFilter = nullptr;
  DWORD nFilterIndex = 0;  // 1 = the first pair; set to the pair in use on return
  // In: an initial name or empty. Out: the chosen file's full path.
  LPSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;  // size of lpstrFile in bytes
  // Out (if not null): the chosen file's name with its extension, without folders.
  LPSTR lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  LPCSTR lpstrInitialDir = nullptr;  // null or empty: the current folder
  DWORD Flags = 0;                   // OFN_*
};

// Run the dialog. Return non-zero when the user chose a file: lpstrFile and lpstrFileTitle are
// filled, and the current folder becomes the chosen file's folder (so the next dialog starts
// there). Return 0 when the user cancelled, lStructSize is wrong, or the path (with its zero)
// does not fit nMaxFile; then the buffers keep their contents.
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);

// --- Answers in place of the person ----------------------------------------------------------

// What a message box was asked to show.
struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT flags = 0;
  bool fromOtherThread = false;  // called from a thread other than the interface thread
};

// What a file dialog was asked with.
struct FileDialogRequest {
  bool save = false;  // GetSaveFileNameA rather than GetOpenFileNameA
  HWND owner = nullptr;
  // The filter pairs (description, pattern) as parsed from lpstrFilter.
  std::vector<std::pair<std::string, std::string>> filters;
  DWORD filterIndex = 0;
  DWORD flags = 0;
  std::string initialDir;  // lpstrInitialDir as given ("" for null)
  DWORD structSize = 0;
  DWORD maxFile = 0;
  DWORD maxFileTitle = 0;
};

// Answers boxes and file dialogs in place of the person (a scripted run, a test). Called on the
// interface thread while the box or dialog is "open"; the layer keeps serving windows and
// timers meanwhile only if the answerer pumps the loop.
class DialogAnswerer {
 public:
  virtual ~DialogAnswerer() = default;
  // Returns the button pressed: IDOK, or IDYES or IDNO for MB_YESNO.
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
  // Returns the full path chosen, or nothing for Cancel. The layer applies the dialog's rules
  // to the answer as a real dialog would before returning it: an answer that does not exist
  // under OFN_FILEMUSTEXIST counts as Cancel.
  virtual std::optional<std::string> AnswerFileDialog(const FileDialogRequest& request) = 0;
};

// Installs the answerer (null: real boxes and dialogs are shown). Not owned. Interface thread
// only.
void SetDialogAnswerer(DialogAnswerer* answerer);

// Copies the current folder and a zero into `buffer` and returns its length; if it does not
// fit `size` bytes, returns the size it needs (zero included) and leaves the buffer alone.
// Returns 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

}  // namespace tono::platform
