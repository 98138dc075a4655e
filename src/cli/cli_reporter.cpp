// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_reporter.h"

#include <cstdio>

namespace tono::cli {

// Turns a job's reports into console lines. Errors and warnings name the input, trace texts appear
// only when verbose, and information lines go where the constructor was told. Errors and
// information lines first pass through AsGiven, which shows the input's name in place of the path
// that the job opened.
CliReporter::CliReporter(Console& console, std::string file, std::string source,
                         std::string tracePrefix, bool verbose, InformationLines informationLines)
    : console_(console),
      file_(std::move(file)),
      source_(std::move(source)),
      tracePrefix_(std::move(tracePrefix)),
      verbose_(verbose),
      informationLines_(informationLines) {}

void CliReporter::JobFailed(const char* text) {
  failed_ = true;
  std::string message = AsGiven(text);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  console_.Message("ERROR: " + Printable(file_) + ": " + Printable(message));
}

void CliReporter::JobWarning(const char* text) {
  console_.Message("WARNING: " + file_ + ": " + text);
}

void CliReporter::JobFinished() {
  if (verbose_) console_.Message(tracePrefix_ + "Processing finished");
}

void CliReporter::LogStep(const char* text) {
  // The list check prints on standard output right after a step text: clear the bar so that
  // its line starts on a clean line.
  console_.HideProgress();
  Trace(text);
}

void CliReporter::LogDetail(const char* text) {
  Trace(text);
}

void CliReporter::WavInformation(const char* line) {
  if (informationLines_ == InformationLines::kNone) return;
  std::string text = AsGiven(line);
  if (informationLines_ == InformationLines::kStandardError) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    console_.Message(text);
  } else {
    console_.HideProgress();
    std::fputs(text.c_str(), stdout);
  }
}

std::string CliReporter::AsGiven(const char* text) const {
  std::string shown = text;
  if (source_ == file_) return shown;
  // The search goes on after the inserted name, because that name may contain the source: with
  // "a.wav" shown as "./a.wav", searching from the same place would never end.
  for (std::size_t at = shown.find(source_); at != std::string::npos;
       at = shown.find(source_, at + file_.size())) {
    shown.replace(at, source_.size(), file_);
  }
  return shown;
}

void CliReporter::Trace(const char* text) {
  if (!verbose_) return;
  // Steps may arrive in pieces. Text is held until its newline comes, so each message is a whole
  // line with one prefix; a rest without a newline waits for the next call.
  partialLine_ += text;
  for (std::size_t end = partialLine_.find('\n'); end != std::string::npos;
       end = partialLine_.find('\n')) {
    console_.Message(tracePrefix_ + partialLine_.substr(0, end));
    partialLine_.erase(0, end + 1);
  }
}

}  // namespace tono::cli
