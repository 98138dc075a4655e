// SPDX-License-Identifier: GPL-3.0-or-later
// "-" as a file on the command line: standard input as the input, standard output as the MIDI
// file. Both pass through a temporary folder of their own, which goes when the run ends.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace tono::cli {

inline constexpr const char* kStandardStream = "-";

inline bool IsStandardStream(const std::string& path) {
  return path == kStandardStream;
}

class StandardStreams {
 public:
  StandardStreams() = default;
  ~StandardStreams();  // removes the folder and everything in it
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Copies all of standard input into a file of the folder, whose path it returns; empty after
  // a failure, with `problem` saying what failed.
  std::string BufferStandardInput(std::string& problem);
  // A path in the folder for the job's MIDI file, which CopyToStandardOutput() then sends on:
  // a job that fails writes nothing to standard output. Empty after a failure, as above.
  std::string StagedOutputPath(std::string& problem);

 private:
  bool MakeFolder(std::string& problem);

  std::string folder_;
};

// Points the plan's "-" at files of `streams`: an input at standard input's copy, the MIDI file
// at its staging file. Returns -1 when the jobs should run, or kExitJobFailed after telling on
// standard error what failed.
int AttachStandardStreams(CliPlan& plan, StandardStreams& streams);

// Copies the file at `path` to standard output; false if it could not be read or written.
bool CopyToStandardOutput(const std::string& path);

}  // namespace tono::cli
