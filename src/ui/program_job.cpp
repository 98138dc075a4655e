// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_job.h"

#include <atomic>

namespace tono {
namespace {

// Forwards the program job's reports to whatever front end has registered itself.
class ProgramReporter : public JobReporter {
 public:
  void Set(JobReporter* reporter) { target_.store(reporter); }
  void JobFailed(const char* text) override {
    // The pointer is loaded once, so a Set(nullptr) from another thread cannot come between the
    // test and the call. A report with no front end registered is dropped.
    if (JobReporter* r = target_.load()) r->JobFailed(text);
  }
  void JobFinished() override {
    if (JobReporter* r = target_.load()) r->JobFinished();
  }
  void LogStep(const char* text) override {
    if (JobReporter* r = target_.load()) r->LogStep(text);
  }
  void LogDetail(const char* text) override {
    if (JobReporter* r = target_.load()) r->LogDetail(text);
  }

 private:
  std::atomic<JobReporter*> target_{nullptr};
};

ProgramReporter& TheProgramReporter() {
  static ProgramReporter reporter;
  return reporter;
}

}  // namespace

SharedFlags& ProgramFlags() {
  static SharedFlags flags;
  return flags;
}

ConversionJob& ProgramJob() {
  // Both arguments are function-local statics completed before the job, so they are also destroyed
  // after it.
  static ConversionJob job(ProgramFlags(), TheProgramReporter());
  return job;
}

void SetProgramReporter(JobReporter* reporter) { TheProgramReporter().Set(reporter); }

int JobThreadMain(JobParams* params) {
  // The changes below go to a copy, so the caller's block keeps its own input and outputs.
  JobParams run = *params;
  run.input = JobInput::kRecording;
  run.outputs = {.midi = true};
  return RunJob(ProgramJob(), run);
}

}  // namespace tono
