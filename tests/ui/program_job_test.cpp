// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's single job and its worker entry, without windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/program_job.h"

namespace tono {
namespace {

// Calls the worker entry directly on the test's own thread with paths that do not exist, so the
// job fails while reading its source. The reporter keeps the failure text and notes, at the moment
// of the report, whether the job still held state.
class FailureRecorder : public JobReporter {
 public:
  void JobFailed(const char* text) override {
    failures.emplace_back(text);
    stateReleasedBeforeReport = !ProgramJob().holdsState();
  }
  void JobFinished() override {}

  std::vector<std::string> failures;
  bool stateReleasedBeforeReport = false;
};

TEST(ProgramJob, TheWorkerEntryRunsTheProgramJobInModeOne) {
  FailureRecorder reporter;
  SetProgramReporter(&reporter);
  JobParams params;
  std::snprintf(params.sourcePath, sizeof params.sourcePath, "/nonexistent/a.wav");
  std::snprintf(params.targetPath, sizeof params.targetPath, "/nonexistent/a.mid");
  EXPECT_EQ(JobThreadMain(&params), 1);
  // The reporter is a local of this test, so the program must drop its pointer before the test
  // returns.
  SetProgramReporter(nullptr);
  EXPECT_EQ(reporter.failures, std::vector<std::string>{"WAV file was not read correctly."});
  EXPECT_TRUE(reporter.stateReleasedBeforeReport);
  EXPECT_EQ(ProgramFlags().jobRunning.load(), 0);
  EXPECT_STREQ(ProgramJob().params().sourcePath, "/nonexistent/a.wav");
  EXPECT_STREQ(ProgramJob().params().targetPath, "/nonexistent/a.mid");
}

}  // namespace
}  // namespace tono
