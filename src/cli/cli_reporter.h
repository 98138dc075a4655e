// SPDX-License-Identifier: GPL-3.0-or-later
// The reporter of one command-line job: failures as "ERROR: FILE: text" lines, warnings as
// "WARNING: FILE: text" lines, the WAV information line where the run wants it, and with
// --verbose the job's trace texts, gathered into whole lines.
#pragma once

#include <string>

#include "base/job_reporter.h"
#include "cli/console.h"

namespace tono::cli {

// Where the WAV information line goes: standard output, standard error when standard output
// carries the MIDI file, nowhere under --quiet.
enum class InformationLines { kStandardOutput, kStandardError, kNone };

class CliReporter : public JobReporter {
 public:
  // `file` names the job in messages, also in the information line of a WAV file that the job
  // reads from `source` (a copy of standard input); `tracePrefix` starts each trace line (empty
  // for a single job, "FILE: " in a batch, where the lines of several jobs mix).
  CliReporter(Console& console, std::string file, std::string source, std::string tracePrefix,
              bool verbose, InformationLines informationLines);

  void JobFailed(const char* text) override;
  void JobFinished() override;
  void JobWarning(const char* text) override;
  void LogStep(const char* text) override;
  void LogDetail(const char* text) override;
  void WavInformation(const char* line) override;

  // True once JobFailed was called: a job that RunJob ends without it was cancelled.
  bool failed() const { return failed_; }

 private:
  void Trace(const char* text);
  // `text` with the file the job read named as the user named it: a copy of standard input
  // is "-".
  std::string AsGiven(const char* text) const;

  Console& console_;
  const std::string file_;
  const std::string source_;
  const std::string tracePrefix_;
  const bool verbose_;
  const InformationLines informationLines_;
  std::string partialLine_;
  bool failed_ = false;
};

}  // namespace tono::cli
