// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built tonoscribe-cli as a child process and collects what it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tono::testing {

struct CliResult {
  int exitCode = -1;  // the exit status, or 128 + the signal that ended the child
  std::string out;    // standard output
  std::string err;    // standard error
};

// A running child. Its standard input is the file `input` (/dev/null unless given); both output
// streams are collected, or standard output goes to the file `output` where one is named.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                      const std::string& output = "");
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Reads until standard error holds `text`; false if the child closed its streams first.
  bool WaitForError(const std::string& text);
  void Signal(int signal);
  // Reads everything and waits for the child's end.
  CliResult Finish();

 private:
  // Reads what is ready on either stream; false once both are closed.
  bool ReadSome();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  CliResult result_;
  bool finished_ = false;
};

// Runs tonoscribe-cli with `args` to its end, standard input read from the file `input`,
// standard output collected or written to the file `output`.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                 const std::string& output = "");

}  // namespace tono::testing
