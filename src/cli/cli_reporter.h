// The reporter of one command-line job: failures as "ERROR: FILE: text" lines, and with
// --verbose the job's trace texts, gathered into whole lines.
#pragma once

#include <string>

#include "base/job_reporter.h"
#include "cli/console.h"

namespace tono::cli {

class CliReporter : public JobReporter {
 public:
  // `file` names the job in messages; `tracePrefix` starts each trace line (empty for a single
  // job, "FILE: " in a batch, where the lines of several jobs mix).
  CliReporter(Console& console, std::string file, std::string tracePrefix, bool verbose);

  void JobFailed(const char* text) override;
  void JobFinished() override;
  void LogStep(const char* text) override;
  void LogDetail(const char* text) override;

  // True once JobFailed was called: a job that RunJob ends without it was cancelled.
  bool failed() const { return failed_; }

 private:
  void Trace(const char* text);

  Console& console_;
  const std::string file_;
  const std::string tracePrefix_;
  const bool verbose_;
  std::string partialLine_;
  bool failed_ = false;
};

}  // namespace tono::cli
