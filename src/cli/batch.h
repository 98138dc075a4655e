// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the jobs of a plan: each input an independent ConversionJob with its own flags and
// reporter, up to plan.jobs at once, while the calling thread draws the progress bar and
// forwards an interrupt to every running job.
#pragma once

#include "cli/command_line.h"
#include "cli/console.h"

namespace tono::cli {

// Returns the exit code: kExitDone, kExitJobFailed when any job failed, or kExitSignalBase +
// the signal after an interrupt.
int RunBatch(const CliPlan& plan, Console& console);

}  // namespace tono::cli
