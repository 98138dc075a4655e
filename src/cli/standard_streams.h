// SPDX-License-Identifier: GPL-3.0-or-later
// "-" as a file on the command line: standard input as the input, standard output as the MIDI
// file. Standard input is copied into a temporary file of no name, which goes when the run ends
// however it ends; the MIDI file for standard output is staged by the job itself and sent on
// only when the job has succeeded (OutputFile). An input that cannot be read twice (a named
// pipe, a character device, a file of /proc) is copied in the same way: the readers open their
// recording more than once.
#pragma once

#include <string>
#include <vector>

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
  // The same for the input at `path`, read once from its start to its end.
  std::string BufferInput(const std::string& path, std::string& problem);

 private:
  // Copies `fd` to its end into a new file of `copies_`, whose path it returns; `what` names
  // the input in `problem`.
  std::string Buffer(int fd, const std::string& what, std::string& problem);

  std::string standardInput_;             // the path of standard input's copy, once made
  std::vector<UnnamedFile> copies_;
};

// The input at `path` cannot be read twice as the same bytes: a named pipe, a socket, a
// character device, or a file of size 0 that has bytes to give (/proc, /sys).
bool ReadOnlyOnce(const std::string& path);

// Points the plan's "-" input at standard input's copy, every input that ReadOnlyOnce() at its
// own copy, and checks that the MIDI file for
// standard output does not go to a terminal. Returns -1 when the jobs should run (also after an
// interrupt: none starts), or kExitJobFailed after telling on standard error what failed.
int AttachStandardStreams(CliPlan& plan, StandardStreams& streams);

}  // namespace tono::cli
