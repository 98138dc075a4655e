// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/processing_dialog.h"

#include <string>

#include "ui/main_dialog.h"
#include "ui/path_parts.h"
#include "ui/progress_bar_range.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"

namespace tono::ui {

using namespace tono::platform;

namespace {

constexpr UINT_PTR kPollTimer = 500;
constexpr UINT kPollMilliseconds = 250;

// Names only, never folders. The source keeps its own extension; the target is always a
// ".mid" file.
INT_PTR InitDialog(HWND dialog) {
  const JobParams& params = mainDialogState.jobParams;
  const PathParts source = SplitPath(params.sourcePath);
  SetDlgItemTextA(dialog, kSourceNameLabel, (source.name + source.extension).c_str());
  const PathParts target = SplitPath(params.targetPath);
  SetDlgItemTextA(dialog, kTargetNameLabel, (target.name + ".mid").c_str());
  SetTimer(dialog, kPollTimer, kPollMilliseconds, ProcessingTimerProc);
  return TRUE;
}

}  // namespace

// The dialog closes only through the timer, once the worker has ended. Esc and the window
// manager's close request (the cancel command) ask for the same as "Cancel"; repeated requests
// change nothing more, and the job takes them only during its spectrum step.
INT_PTR ProcessingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return InitDialog(dialog);
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancelButton || LOWORD(wParam) == IDCANCEL) {
        ProgramFlags().cancelRequested.store(true);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The range is set on every tick: the spectrum step replaces the first total of 100 with its
// own.
void ProcessingTimerProc(HWND dialog, UINT /*message*/, UINT_PTR /*id*/, DWORD /*time*/) {
  const SharedFlags& flags = ProgramFlags();
  const BarProgress bar = ProgressOnBar(flags.progressTotal.load(), flags.progressDone.load());
  SendDlgItemMessageA(dialog, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, bar.upper));
  SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, bar.position, 0);
  if (!flags.jobRunning.load()) {
    KillTimer(dialog, kPollTimer);
    EndDialog(dialog, 1);
  }
}

}  // namespace tono::ui
