// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tono::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBytes = 1 << 16;
constexpr const char* kInputIsTerminal =
    "standard input is a terminal: pipe or redirect a file into it";
constexpr const char* kOutputIsTerminal =
    "standard output is a terminal: redirect the MIDI file into a file or a pipe";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies `from` to its end into `to`; false on a read or write error.
bool Copy(std::FILE* from, std::FILE* to) {
  std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
  for (;;) {
    const std::size_t n = std::fread(buffer.get(), 1, kCopyBytes, from);
    if (n > 0 && std::fwrite(buffer.get(), 1, n, to) != n) return false;
    if (n < kCopyBytes) return std::ferror(from) == 0;
  }
}

}  // namespace

StandardStreams::~StandardStreams() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool StandardStreams::MakeFolder(std::string& problem) {
  if (!folder_.empty()) return true;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = (error ? fs::path("/tmp") : base) / "tonoscribe-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    problem = "cannot make a temporary folder in " + fs::path(pattern).parent_path().string() +
              ": " + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  return true;
}

std::string StandardStreams::BufferStandardInput(std::string& problem) {
  if (!MakeFolder(problem)) return "";
  const std::string path = (fs::path(folder_) / "standard-input").string();
  File to(std::fopen(path.c_str(), "wbx"));
  if (!to) {
    problem = "cannot create " + path + ": " + std::strerror(errno);
    return "";
  }
  if (!Copy(stdin, to.get()) || std::fflush(to.get()) != 0) {
    problem = std::string("standard input cannot be read into ") + path + ": " +
              std::strerror(errno);
    return "";
  }
  if (std::fclose(to.release()) != 0) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    return "";
  }
  return path;
}

std::string StandardStreams::StagedOutputPath(std::string& problem) {
  if (!MakeFolder(problem)) return "";
  return (fs::path(folder_) / "standard-output.mid").string();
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
    if (problem.empty() && task.midiToStandardOutput) {
      task.midiPath = streams.StagedOutputPath(problem);
    }
    if (!problem.empty()) {
      std::fprintf(stderr, "ERROR: %s: %s\n", task.input.c_str(), problem.c_str());
      return kExitJobFailed;
    }
  }
  return -1;
}

bool CopyToStandardOutput(const std::string& path) {
  File from(std::fopen(path.c_str(), "rb"));
  return from && Copy(from.get(), stdout) && std::fflush(stdout) == 0;
}

}  // namespace tono::cli
