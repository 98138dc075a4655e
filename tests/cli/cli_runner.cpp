// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Starts the command-line program with its output streams on pipes and gathers what it writes
// until it ends. The constructor spawns the child; ReadSome moves whatever has arrived into the
// shared result, and WaitForError and Finish both loop on it, so text read while waiting is still
// in the final result. Finish reaps the child and so is called once; without it, the destructor
// kills and reaps.
extern char** environ;

namespace tono::testing {
namespace {

constexpr int kSignalBase = 128;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input,
                       const std::string& output) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends out of the child, apart from the copies dup2 puts on its
  // output streams.
  Check(pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  if (output.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    // There is no O_CREAT, so the named file must already exist.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> argv{TONOSCRIBE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const int spawned =
      posix_spawn(&pid_, TONOSCRIBE_CLI_PATH, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept a write end open, read would never report the end and Finish would hang.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  Check(spawned == 0, "posix_spawn failed");
}

CliProcess::~CliProcess() {
  if (!finished_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool CliProcess::ReadSome() {
  // poll skips negative descriptors, so a closed stream can keep its slot.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  if (poll(fds, 2, -1) < 0) {
    Check(errno == EINTR, "poll failed");
    return true;
  }
  std::string* targets[2] = {&result_.out, &result_.err};
  int* descriptors[2] = {&outFd_, &errFd_};
  for (int i = 0; i < 2; ++i) {
    // A hang-up without data also sets revents; the read then returns 0 and the stream is closed.
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      targets[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(*descriptors[i]);
      *descriptors[i] = -1;
    }
  }
  return true;
}

bool CliProcess::WaitForError(const std::string& text) {
  while (result_.err.find(text) == std::string::npos) {
    if (!ReadSome()) return false;
  }
  return true;
}

void CliProcess::Signal(int signal) {
  kill(pid_, signal);
}

CliResult CliProcess::Finish() {
  // Drained before the wait, because a child blocked on a full pipe would never exit.
  while (ReadSome()) {
  }
  int status = 0;
  Check(waitpid(pid_, &status, 0) == pid_, "waitpid failed");
  finished_ = true;
  // A child ended by SIGKILL, 9, gives 137.
  result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalBase + WTERMSIG(status);
  return result_;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 const std::string& output) {
  return CliProcess(args, input, output).Finish();
}

}  // namespace tono::testing
