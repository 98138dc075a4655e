// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program.h"

#include <memory>

#include "ui/app_window.h"
#include "ui/gui_reporter.h"
#include "ui/main_dialog.h"
#include "ui/program_job.h"
#include "ui/resources.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

int ProgramWinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine,
                   int showCommand) {
  RegisterProgramResources();
  static GuiReporter reporter;
  SetProgramReporter(&reporter);

  auto window = std::make_unique<MainWindow>(instance, MainWindowProc, showCommand, "Tonoscribe");
  appWindow = window.get();
  if (window->Create() == 0) {
    appWindow = nullptr;
    return 0;
  }
  // The command line names at most one file (a file manager's "Open with"); its arguments are
  // joined by blanks, so a name with blanks comes back whole.
  if (commandLine != nullptr && commandLine[0] != '\0' && mainDialog != nullptr) {
    OpenSource(mainDialog, commandLine);
  }
  window->MessageLoop();
  const int exitCode = static_cast<int>(window->message.wParam);
  appWindow = nullptr;
  return exitCode;
}

}  // namespace tono::ui
