// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's single job and the flags it shares with the windows.
#pragma once

#include "base/job_reporter.h"
#include "base/shared_flags.h"
#include "job/conversion_job.h"

namespace tono {

// The program's single set of flags, used by its one job.
SharedFlags& ProgramFlags();

// The program's single job, reporting through the reporter set for the program.
ConversionJob& ProgramJob();
void SetProgramReporter(JobReporter* reporter);
// The worker thread's entry: RunJob(ProgramJob(), *params) from the recording to the MIDI file
// alone.
int JobThreadMain(JobParams* params);

}  // namespace tono
