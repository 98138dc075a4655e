// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/interrupt.h"

namespace tono::cli {
namespace {

constexpr const char* kInputIsTerminal =
    "standard input is a terminal: pipe or redirect a file into it";
constexpr const char* kOutputIsTerminal =
    "standard output is a terminal: redirect the MIDI file into a file or a pipe";

}  // namespace

std::string StandardStreams::BufferStandardInput(std::string& problem) {
  if (input_.open()) return input_.path();
  const std::string folder = TemporaryFolder();
  UnnamedFile copy = UnnamedFile::Create(folder, problem);
  if (!copy.open()) {
    problem = "cannot make a temporary file in " + problem;
    return "";
  }
  switch (CopyToEnd(STDIN_FILENO, copy.fd(), Interrupted())) {
    case CopyEnd::kCopied:
      input_ = std::move(copy);
      return input_.path();
    case CopyEnd::kStopped:
      return "";
    case CopyEnd::kReadFailed:
      problem = std::string("standard input cannot be read: ") + std::strerror(errno);
      return "";
    case CopyEnd::kWriteFailed:
      problem = "standard input cannot be copied into " + folder + ": " + std::strerror(errno);
      return "";
  }
  return "";
}

int AttachStandardStreams(CliPlan& plan, StandardStreams& streams) {
  // A terminal at either end is a mistake in the command, not a failed job.
  for (const FileTask& task : plan.tasks) {
    const std::string& read = plan.params.input == JobInput::kGsFile ? task.gsPath : task.source;
    const char* problem = IsStandardStream(read) && isatty(STDIN_FILENO) ? kInputIsTerminal
                          : task.midiToStandardOutput && isatty(STDOUT_FILENO)
                              ? kOutputIsTerminal
                              : nullptr;
    if (problem != nullptr) {
      std::fprintf(stderr, "ERROR: %s: %s\n", task.input.c_str(), problem);
      return kExitUsage;
    }
  }
  for (FileTask& task : plan.tasks) {
    std::string problem;
    std::string& read = plan.params.input == JobInput::kGsFile ? task.gsPath : task.source;
    if (IsStandardStream(read)) read = streams.BufferStandardInput(problem);
    if (!problem.empty()) {
      std::fprintf(stderr, "ERROR: %s: %s\n", task.input.c_str(), problem.c_str());
      return kExitJobFailed;
    }
    // Interrupted during the copy: no job starts, and the batch tells so.
    if (Interrupted().load()) return -1;
  }
  return -1;
}

}  // namespace tono::cli
