// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/path_field.h"
#include "ui/app_window.h"
#include "ui/captions.h"
#include "ui/equalizer_preview.h"
#include "ui/file_choice.h"
#include "ui/level_controller.h"
#include "ui/path_parts.h"
#include "ui/processing_dialog.h"
#include "ui/recording_check.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

MainDialogState mainDialogState;

namespace {

constexpr LPCSTR kReady = "Ready.";
constexpr LPCSTR kWorking = "Working.";
// The program's own texts, letter for letter: "senstivity", "Warring!" and "Mimimum" below are
// spelt as the program has always shown them, and stay so.
constexpr LPCSTR kEqualizerShown = "Change the senstivity. Hide Equalizer for continue.";
constexpr LPCSTR kMidiExtension = ".mid";
constexpr LPCSTR kSourceFilter = "Sound files (*.wav)\0*.wav\0";
constexpr LPCSTR kTargetFilter = "MIDI files (*.mid)\0*.mid\0";
constexpr LPCSTR kCheckCaption = "Be Careful!";
constexpr LPCSTR kRangeCaption = "Warring!";
constexpr LPCSTR kJobErrorCaption = "Processing Error";
// Characters the user may type into the two number fields, and the buffers that read them.
constexpr WPARAM kTickDigits = 3;
constexpr WPARAM kMinDurationDigits = 5;
constexpr WPARAM kTickReadSize = 5;
constexpr WPARAM kMinDurationReadSize = 6;
constexpr int kNumberTextSize = 16;
constexpr int kMessageSize = 128;

void SetStatus(HWND dialog, LPCSTR text) {
  SetDlgItemTextA(dialog, kStatusLine, text);
}

void ShowNumber(HWND dialog, int id, int32_t value) {
  char text[kNumberTextSize];
  std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(dialog, id, text);
}

// Reads a field as atoi does: leading blanks, an optional sign, then digits up to the first
// other character; 0 without digits. The fields hold a few characters, far from overflow.
int32_t ReadNumber(HWND dialog, int id, WPARAM bufferSize) {
  char text[kNumberTextSize] = {};
  SendDlgItemMessageA(dialog, id, WM_GETTEXT, bufferSize, reinterpret_cast<LPARAM>(text));
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int32_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) value = value * 10 + (*p++ - '0');
  return negative ? -value : value;
}

void RefuseLongPath(HWND dialog) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "This path is too long: paths can have at most %d characters.",
                kPathCharacters);
  MessageBoxA(dialog, text, kCheckCaption, MB_ICONWARNING | MB_OK);
}

struct ChosenPaths {
  std::string chosen;  // the file as chosen
  std::string target;  // its folder and name with ".mid"
  bool fresh = false;  // chosen in this dialog, not kept from before
};

// The target beside `chosen`, or nothing (after a message) when the paths do not fit a job's
// path fields.
std::optional<ChosenPaths> PathsFor(HWND dialog, std::string chosen, bool fresh) {
  ChosenPaths paths{.chosen = std::move(chosen), .target = {}, .fresh = fresh};
  const PathParts parts = SplitPath(paths.chosen);
  paths.target = parts.folder + parts.name + kMidiExtension;
  if (!FitsPathField(paths.chosen) || !FitsPathField(paths.target)) {
    RefuseLongPath(dialog);
    return std::nullopt;
  }
  return paths;
}

// Runs a file dialog. Gives the path to go on with (the new choice, or the kept one after a
// cancel) with its target, or nothing when there is no path yet or it was refused for its
// length; then the fields keep their values.
std::optional<ChosenPaths> ChoosePaths(HWND dialog, bool save, LPCSTR filter, DWORD flags,
                                       const char* kept) {
  std::string chosen = kept;
  const FileChoice choice = ChooseFile(appWindow->window, save, filter, flags, chosen);
  if (choice == FileChoice::kTooLong) {
    RefuseLongPath(dialog);
    return std::nullopt;
  }
  if (chosen.empty()) return std::nullopt;
  return PathsFor(dialog, std::move(chosen), choice == FileChoice::kChosen);
}

// The job converts the chosen file itself, so its name stays as chosen (Linux tells take1.WAV
// from take1.wav). The target returns to the source's folder and name with ".mid"; that also
// happens when the dialog is cancelled after an earlier choice.
void TakeSource(HWND dialog, const ChosenPaths& paths) {
  MainDialogState& state = mainDialogState;
  CopyPath(state.jobParams.sourcePath, paths.chosen);
  SetDlgItemTextA(dialog, kSourceEdit, state.jobParams.sourcePath);
  state.sourceChosen = true;
  CopyPath(state.jobParams.targetPath, paths.target);
  SetDlgItemTextA(dialog, kTargetEdit, state.jobParams.targetPath);
  state.targetChosen = true;
  state.confirmedTarget.clear();
  EnableWindow(GetDlgItem(dialog, kGoButton), TRUE);
}

void ChooseSource(HWND dialog) {
  const std::optional<ChosenPaths> paths =
      ChoosePaths(dialog, false, kSourceFilter, OFN_FILEMUSTEXIST | OFN_LONGNAMES,
                  mainDialogState.jobParams.sourcePath);
  if (paths) TakeSource(dialog, *paths);
}

// Whatever extension was typed or chosen, the target is written as a ".mid" file. The save
// dialog's overwrite prompt covers only the name it returned, so a name that gets ".mid" added
// is not confirmed.
void ChooseTarget(HWND dialog) {
  MainDialogState& state = mainDialogState;
  const std::optional<ChosenPaths> paths = ChoosePaths(
      dialog, true, kTargetFilter, OFN_OVERWRITEPROMPT | OFN_LONGNAMES, state.jobParams.targetPath);
  if (!paths) return;
  CopyPath(state.jobParams.targetPath, paths->target);
  SetDlgItemTextA(dialog, kTargetEdit, state.jobParams.targetPath);
  state.targetChosen = true;
  if (paths->fresh) state.confirmedTarget = paths->chosen == paths->target ? paths->target : "";
}

// While the equalizer is shown, no file can be chosen and no job started.
void ToggleEqualizer(HWND dialog) {
  const MainDialogState& state = mainDialogState;
  LevelController& controller = *levelController;
  HWND go = GetDlgItem(dialog, kGoButton);
  if (controller.visible == 0) {
    SetDlgItemTextA(dialog, kEqualizerToggle, kHideEqualizer);
    EnableWindow(GetDlgItem(dialog, kSourceBrowse), FALSE);
    EnableWindow(GetDlgItem(dialog, kTargetBrowse), FALSE);
    if (IsWindowEnabled(go)) EnableWindow(go, FALSE);
    SetStatus(dialog, kEqualizerShown);
    controller.Show();
  } else {
    controller.Hide();
    SetDlgItemTextA(dialog, kEqualizerToggle, kShowEqualizer);
    EnableWindow(GetDlgItem(dialog, kSourceBrowse), TRUE);
    EnableWindow(GetDlgItem(dialog, kTargetBrowse), TRUE);
    if (state.targetChosen && state.sourceChosen) EnableWindow(go, TRUE);
    SetStatus(dialog, kReady);
  }
}

DWORD WorkerStart(void* params) {
  return static_cast<DWORD>(JobThreadMain(static_cast<JobParams*>(params)));
}

void RangeMessage(HWND dialog, const char* format, const SettingRange& range) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, format, range.minimum, range.maximum);
  MessageBoxA(dialog, text, kRangeCaption, MB_ICONERROR | MB_OK);
}

// A job replaces its target without a word, so an existing file that the save dialog has not
// confirmed is only replaced when the user says so.
bool MayWriteTarget(HWND dialog) {
  const MainDialogState& state = mainDialogState;
  const std::string target = state.jobParams.targetPath;
  std::error_code error;
  if (target == state.confirmedTarget || !std::filesystem::exists(target, error)) return true;
  const std::string question = target + " already exists.\nDo you want to replace it?";
  return MessageBoxA(dialog, question.c_str(), kCheckCaption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The numbers are stored before they are checked; a refused value stays in the block, but
// no job reads it.
void Go(HWND dialog) {
  MainDialogState& state = mainDialogState;
  JobParams& params = state.jobParams;
  if (!state.sourceChosen || !state.targetChosen) {
    MessageBoxA(dialog, "You did not fill one of the path's.", kCheckCaption,
                MB_ICONWARNING | MB_OK);
    return;
  }
  params.minDurationTicks = ReadNumber(dialog, kMinDurationEdit, kMinDurationReadSize);
  params.tickMs = ReadNumber(dialog, kTickEdit, kTickReadSize);
  if (!kTickMs.Contains(params.tickMs)) {
    RangeMessage(dialog, "Time Tick must be in range of %d to %d.", kTickMs);
    return;
  }
  if (!kMinDurationTicks.Contains(params.minDurationTicks)) {
    RangeMessage(dialog, "Mimimum note duration must be in range of %d to %d.", kMinDurationTicks);
    return;
  }
  // A file that the job cannot read is named before any question about the target.
  const RecordingCheck recording = CheckRecording(params.sourcePath);
  if (recording.kind == RecordingCheck::Kind::kOtherFile) {
    MessageBoxA(dialog, OtherFileMessage(params.sourcePath).c_str(), kCheckCaption,
                MB_ICONWARNING | MB_OK);
    return;
  }
  if (!MayWriteTarget(dialog)) return;
  levelController->CopyLevels(params.levels);
  params.useDiskStore = WantsDiskStore(recording.analysisSamples, params.tickMs);

  // jobRunning is set before the worker exists, so the first poll cannot take a job that has
  // not started yet for one that has ended.
  SharedFlags& flags = ProgramFlags();
  flags.cancelRequested.store(false);
  flags.progressTotal.store(100);
  flags.progressDone.store(0);
  flags.jobRunning.store(true);
  DWORD threadId = 0;
  state.worker = CreateThread(nullptr, 0, WorkerStart, &params, 0, &threadId);
  if (state.worker == nullptr) {
    flags.jobRunning.store(false);
    MessageBoxA(dialog, "Can't start the processing thread.", kJobErrorCaption,
                MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
    return;
  }
  SetThreadPriority(state.worker, THREAD_PRIORITY_ABOVE_NORMAL);
  SetStatus(dialog, kWorking);
  DialogBoxParamA(appWindow->createdInstance, MAKEINTRESOURCEA(kProcessingDialogResource), dialog,
                  ProcessingDialogProc, 0);
  SetStatus(dialog, kReady);
}

// Makes the main window exactly as large as the dialog plus the window's own frame.
void FitMainWindow(HWND dialog) {
  RECT dialogRect;
  RECT windowRect;
  RECT clientRect;
  GetWindowRect(dialog, &dialogRect);
  GetWindowRect(appWindow->window, &windowRect);
  GetClientRect(appWindow->window, &clientRect);
  const int width = (dialogRect.right - dialogRect.left) + (windowRect.right - windowRect.left) -
                    (clientRect.right - clientRect.left);
  const int height = (dialogRect.bottom - dialogRect.top) + (windowRect.bottom - windowRect.top) -
                     (clientRect.bottom - clientRect.top);
  SetWindowPos(appWindow->window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

INT_PTR InitDialog(HWND dialog) {
  MainDialogState& state = mainDialogState;
  mainDialog = dialog;
  // Tab moves between the fields and buttons, Enter presses "GO!".
  EnableDialogKeys(dialog);
  InstallPreview(GetDlgItem(dialog, kPreview));
  FitMainWindow(dialog);
  state.jobParams.sourcePath[0] = '\0';
  state.jobParams.targetPath[0] = '\0';
  SendDlgItemMessageA(dialog, kSourceEdit, EM_SETREADONLY, TRUE, 0);
  SendDlgItemMessageA(dialog, kTargetEdit, EM_SETREADONLY, TRUE, 0);
  state.sourceChosen = false;
  state.targetChosen = false;
  state.confirmedTarget.clear();
  levelController->CreateEqualizerWindow(dialog);
  SetStatus(dialog, kReady);
  state.jobParams.tickMs = kTickMs.defaultValue;
  state.jobParams.minDurationTicks = kMinDurationTicks.defaultValue;
  ShowNumber(dialog, kTickEdit, state.jobParams.tickMs);
  ShowNumber(dialog, kMinDurationEdit, state.jobParams.minDurationTicks);
  SendDlgItemMessageA(dialog, kTickEdit, EM_LIMITTEXT, kTickDigits, 0);
  SendDlgItemMessageA(dialog, kMinDurationEdit, EM_LIMITTEXT, kMinDurationDigits, 0);
  return TRUE;
}

}  // namespace

void OpenSource(HWND dialog, const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(path, error).lexically_normal();
  if (error || !std::filesystem::is_regular_file(file, error)) {
    const std::string text = path + " is not a file that can be opened.";
    MessageBoxA(dialog, text.c_str(), kCheckCaption, MB_ICONWARNING | MB_OK);
    return;
  }
  const std::optional<ChosenPaths> paths = PathsFor(dialog, file.string(), true);
  if (!paths) return;
  TakeSource(dialog, *paths);
  // As after a choice in the open dialog, the next one starts in the file's folder.
  std::filesystem::current_path(file.parent_path(), error);
}

INT_PTR MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_INITDIALOG) return InitDialog(dialog);
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kSourceBrowse:
      ChooseSource(dialog);
      return FALSE;
    case kTargetBrowse:
      ChooseTarget(dialog);
      return FALSE;
    case kEqualizerToggle:
      ToggleEqualizer(dialog);
      return FALSE;
    case kGoButton:
      Go(dialog);
      return FALSE;
    case kExitButton:
      DestroyWindow(dialog);
      DestroyWindow(appWindow->window);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace tono::ui
