// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop program's job reports its end: message boxes owned by the main dialog,
// shown from the worker thread, which waits until the user closes them.
#pragma once

#include "base/job_reporter.h"

namespace tono::ui {

class GuiReporter : public JobReporter {
 public:
  void JobFailed(const char* text) override;
  void JobFinished() override;
};

}  // namespace tono::ui
