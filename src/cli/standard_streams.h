// SPDX-License-Identifier: GPL-3.0-or-later
// "-" as a file on the command line: standard input as the input, standard output as the MIDI
// file. Standard input is copied into a temporary file of no name, which goes when the run ends
// however it ends; the MIDI file for standard output is staged by the job itself and sent on
// only when the job has succeeded (OutputFile).
#pragma once

#include <string>

#include "base/temporary_file.h"
#include "cli/command_line.h"

namespace tono::cli {

inline constexpr const char* kStandardStream = "-";
// The MIDI target that stands for standard output in a job.
inline constexpr const char* kStandardOutputTarget = "/dev/stdout";

inline bool IsStandardStream(const std::string& path) {
  return path == kStandardStream;
}

class StandardStreams {
 public:
  // Copies all of standard input into a file of no name in the temporary folder, and returns
  // a path that opens it; empty after a failure, with `problem` saying what failed, and after
  // an interrupt, with `problem` empty.
  std::string BufferStandardInput(std::string& problem);

 private:
  UnnamedFile input_;
};

// Points the plan's "-" input at standard input's copy, and checks that the MIDI file for
// standard output does not go to a terminal. Returns -1 when the jobs should run (also after an
// interrupt: none starts), or kExitJobFailed after telling on standard error what failed.
int AttachStandardStreams(CliPlan& plan, StandardStreams& streams);

}  // namespace tono::cli
