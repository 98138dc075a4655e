#include "cli/cli_reporter.h"

namespace tono::cli {

CliReporter::CliReporter(Console& console, std::string file, std::string tracePrefix, bool verbose)
    : console_(console),
      file_(std::move(file)),
      tracePrefix_(std::move(tracePrefix)),
      verbose_(verbose) {}

void CliReporter::JobFailed(const char* text) {
  failed_ = true;
  std::string message = text;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  console_.Message("ERROR: " + file_ + ": " + message);
}

void CliReporter::JobFinished() {
  if (verbose_) console_.Message(tracePrefix_ + "Processing finished");
}

void CliReporter::LogStep(const char* text) {
  // The steps that print on standard output (the WAV information line, the list check) do so
  // right after a step text: clear the bar so that those lines start on a clean line.
  console_.HideProgress();
  Trace(text);
}

void CliReporter::LogDetail(const char* text) {
  Trace(text);
}

void CliReporter::Trace(const char* text) {
  if (!verbose_) return;
  partialLine_ += text;
  for (std::size_t end = partialLine_.find('\n'); end != std::string::npos;
       end = partialLine_.find('\n')) {
    console_.Message(tracePrefix_ + partialLine_.substr(0, end));
    partialLine_.erase(0, end + 1);
  }
}

}  // namespace tono::cli
