// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/gui_reporter.h"

#include "platform/platform.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

void GuiReporter::JobFailed(const char* text) {
  MessageBoxA(mainDialog, text, "Processing Error", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

void GuiReporter::JobFinished() {
  MessageBoxA(mainDialog, "Processing finished", "Finished", MB_SETFOREGROUND);
}

}  // namespace tono::ui
