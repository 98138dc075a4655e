// SPDX-License-Identifier: GPL-3.0-or-later
// JobControl: what a long-running stage needs from its job besides its data: the shared
// counters, the cancel test and the trace hooks.
#pragma once

#include "base/job_abort.h"
#include "base/job_reporter.h"
#include "base/shared_flags.h"

namespace tono {

struct JobControl {
  SharedFlags& flags;
  JobReporter& reporter;

  void LogStep(const char* text) { reporter.LogStep(text); }
  void LogDetail(const char* text) { reporter.LogDetail(text); }
  void Warn(const char* text) { reporter.JobWarning(text); }
  // Ends the job silently if "Cancel" was pressed.
  void CheckCancel() { JobCheckCancel(flags); }
};

}  // namespace tono
