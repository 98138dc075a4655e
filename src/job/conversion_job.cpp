#include "job/conversion_job.h"

#include <cstring>
#include <new>

#include "base/job_abort.h"

namespace tono {
namespace {

void CopyPath(char (&to)[kPathCapacity], const char* from) {
  const std::size_t n = strnlen(from, kPathCapacity - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

JobState::JobState(bool useDiskStore) { spectrum.useDiskStore = useDiskStore; }

ConversionJob::ConversionJob(SharedFlags& flags, JobReporter& reporter)
    : control{flags, reporter} {
  // The program builds the sine tables first thing; a job made elsewhere must not find them
  // empty, which would silently give a spectrum of zeros.
  BuildSineTables();
  SetTiming(kTickMs.defaultValue, kMinDurationTicks.defaultValue);
}

ConversionJob::~ConversionJob() { ReleaseState(); }

void ConversionJob::SetTiming(int32_t newTickMs, int32_t newMinDurationTicks) {
  tickMs = newTickMs;
  minDurationTicks = newMinDurationTicks;
  samplesPerTick = tickMs * kAnalysisRate / 1000;
  minDurationSamples = samplesPerTick * minDurationTicks;
  BuildNoteTables(tables, samplesPerTick);
}

void ConversionJob::ReleaseState() {
  // The members of JobState go in the reverse order of their declaration: spectrum, event
  // lists, tracks, and last the WAV source, which closes its file first.
  state.reset();
}

int RunJob(ConversionJob& job, const JobParams& params, int32_t mode) {
  SharedFlags& flags = job.control.flags;
  JobReporter& reporter = job.control.reporter;
  flags.jobRunning.store(1);
  const char* failure = nullptr;
  std::string failureText;
  bool cancelled = false;
  try {
    std::memcpy(job.activeLevels, params.levels, sizeof job.activeLevels);
    CopyPath(job.sourcePath, params.sourcePath);
    CopyPath(job.midiPath, params.targetPath);
    job.SetTiming(params.tickMs, params.minDurationTicks);
    job.RunPipeline(mode);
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
    flags.jobRunning.store(0);
    return 1;
  }
  reporter.JobFinished();
  flags.jobRunning.store(0);
  return 0;
}

}  // namespace tono
