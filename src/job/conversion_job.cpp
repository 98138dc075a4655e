// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/conversion_job.h"

#include <new>

#include "base/job_abort.h"

namespace tono {
namespace {

// A path copied whole ends within its field all the same.
void EndPaths(JobParams& params) {
  for (char* path : {params.sourcePath, params.targetPath, params.gsPath, params.asciiPath}) {
    path[kJobPathCapacity - 1] = '\0';
  }
}

}  // namespace

JobState::JobState(bool useDiskStore, const std::atomic<bool>* cancel) : outputs(cancel) {
  spectrum.useDiskStore = useDiskStore;
}

ConversionJob::ConversionJob(SharedFlags& flags, JobReporter& reporter)
    : control_{flags, reporter} {
  SetTiming(params_.tickMs, params_.minDurationTicks);
}

ConversionJob::~ConversionJob() { ReleaseState(); }

void ConversionJob::SetTiming(int32_t tickMs, int32_t minDurationTicks) {
  params_.tickMs = tickMs;
  params_.minDurationTicks = minDurationTicks;
  timing_ = AnalysisTiming::FromSettings(tickMs, minDurationTicks);
  // The tables depend on the tick alone: a job at the tick of the one before keeps them.
  if (tables_.samplesPerTick != timing_.samplesPerTick) {
    BuildNoteTables(tables_, timing_.samplesPerTick);
  }
}

void ConversionJob::ReleaseState() {
  // The members of JobState go in the reverse order of their declaration: spectrum, event
  // lists, tracks, and last the recording's sources, which close their files.
  state_.reset();
}

int RunJob(ConversionJob& job, const JobParams& params) {
  SharedFlags& flags = job.control_.flags;
  JobReporter& reporter = job.control_.reporter;
  flags.jobRunning.store(true);
  const char* failure = nullptr;
  std::string failureText;
  bool cancelled = false;
  try {
    job.params_ = params;
    EndPaths(job.params_);
    job.SetTiming(params.tickMs, params.minDurationTicks);
    job.RunPipeline();
  } catch (const JobAbort& abort) {
    cancelled = abort.cancelled;
    failureText = abort.text;
    failure = failureText.c_str();
  } catch (const std::bad_alloc&) {
    failure = "Can't allocate memory.";
  }
  if (failure != nullptr || cancelled) {
    job.ReleaseState();
    if (!cancelled) reporter.JobFailed(failure);
    flags.jobRunning.store(false);
    return 1;
  }
  reporter.JobFinished();
  flags.jobRunning.store(false);
  return 0;
}

}  // namespace tono
