// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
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

std::string StandardStreams::Buffer(int fd, const std::string& what, std::string& problem) {
  const std::string folder = TemporaryFolder();
  UnnamedFile copy = UnnamedFile::Create(folder, problem);
  if (!copy.open()) {
    problem = "cannot make a temporary file in " + problem;
    return "";
  }
  switch (CopyToEnd(fd, copy.fd(), Interrupted())) {
    case CopyEnd::kCopied:
      // The file has no name to find it by, so it is kept in `copies_`: the returned path is meant
      // to serve while this object lives.
      copies_.push_back(std::move(copy));
      return copies_.back().path();
    case CopyEnd::kStopped:
      // `problem` gets no text here: AttachStandardStreams() then finds no message to print and
      // sees the interrupt by its flag.
      return "";
    case CopyEnd::kReadFailed:
      problem = what + " cannot be read: " + std::strerror(errno);
      return "";
    case CopyEnd::kWriteFailed:
      problem = what + " cannot be copied into " + folder + ": " + std::strerror(errno);
      return "";
  }
  return "";
}

std::string StandardStreams::BufferStandardInput(std::string& problem) {
  // Standard input can be read through just once, so later tasks that name "-" get the path of the
  // first copy.
  if (standardInput_.empty()) standardInput_ = Buffer(STDIN_FILENO, "standard input", problem);
  return standardInput_;
}

std::string StandardStreams::BufferInput(const std::string& path, std::string& problem) {
  // Without waiting for a writer: a pipe that nobody writes to is waited for by the copy, which
  // an interrupt ends.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot be opened: " + std::string(std::strerror(errno));
    return "";
  }
  // The text follows the input's name in the final message: "ERROR: NAME: it cannot be read: ...".
  std::string copy = Buffer(fd, "it", problem);
  close(fd);
  return copy;
}

bool ReadOnlyOnce(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode)) {
    return true;
  }
  // Only a regular file of size 0 goes on to the probe below. Pipes have returned above, so the
  // test read never takes a byte from one.
  if (!S_ISREG(status.st_mode) || status.st_size != 0) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char byte = 0;
  // A truly empty file gives 0 bytes and is not copied. The probe has a descriptor of its own, so
  // the open in BufferInput() still starts at the first byte.
  const bool gives = read(fd, &byte, 1) == 1;
  close(fd);
  return gives;
}

int AttachStandardStreams(CliPlan& plan, StandardStreams& streams) {
  // The file each task reads: its GS file or its recording.
  const auto readPath = [&plan](FileTask& task) -> std::string& {
    return plan.params.input == JobInput::kGsFile ? task.gsPath : task.source;
  };
  // A terminal at either end is a mistake in the command, not a failed job.
  for (FileTask& task : plan.tasks) {
    // All tasks are checked before any input is copied, so that a mistake in the last one shows
    // before standard input is consumed.
    const std::string& read = readPath(task);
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
    // A reference into the task: the assignments below put the copy's path in its place, while
    // `task.input` still names the input in messages.
    std::string& read = readPath(task);
    if (IsStandardStream(read)) {
      read = streams.BufferStandardInput(problem);
    } else if (ReadOnlyOnce(read)) {
      read = streams.BufferInput(read, problem);
    }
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
