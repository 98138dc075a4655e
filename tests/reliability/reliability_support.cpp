// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability_support.h"

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "wav_writer.h"

namespace tono::testing {
namespace {

namespace fs = std::filesystem;

// Runs engine jobs while collecting what they report, and sets up conditions under which file
// access fails: another user's rights, a full file system, a redirected TMPDIR. AsUnprivilegedUser
// does its work in a forked child that gives up root and sends the action's text back through a
// pipe, so an outcome has to be flattened by Describe to cross over. FullFileSystem and
// TemporaryFolder change mounts or the environment in their constructors and undo it in their
// destructors, so their lifetime must enclose the job under test.
constexpr char kUnprivilegedUser[] = "nobody";
// The child's exit code when it could not become the unprivileged user.
constexpr int kCannotDrop = 77;
constexpr char kFullFsSize[] = "size=64k";

class RecordingReporter : public JobReporter {
 public:
  void JobFailed(const char* text) override { outcome.failures.emplace_back(text); }
  void JobFinished() override { ++outcome.finished; }
  EngineOutcome outcome;
};

bool DropPrivileges() {
  const passwd* user = getpwnam(kUnprivilegedUser);
  if (user == nullptr) return false;
  // Groups go first and the user id last, because a process that is no longer root may not change
  // its groups. Setting the real, effective and saved ids together leaves no root id to return to.
  return setgroups(0, nullptr) == 0 && setresgid(user->pw_gid, user->pw_gid, user->pw_gid) == 0 &&
         setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

EngineOutcome RunEngineJob(const EngineJob& run) {
  RecordingReporter reporter;
  reporter.outcome.result = RunEngineJob(run, reporter);
  return reporter.outcome;
}

std::string Describe(const EngineOutcome& outcome) {
  std::string text =
      "result " + std::to_string(outcome.result) + ", finished " + std::to_string(outcome.finished);
  for (const std::string& failure : outcome.failures) text += ", failed: " + failure;
  return text;
}

std::optional<std::string> AsUnprivilegedUser(const std::string& deniedPath, int mode,
                                              const std::function<std::string()>& action,
                                              const std::string& program) {
  if (geteuid() != 0) {
    if (access(deniedPath.c_str(), mode) == 0) return std::nullopt;
    return action();
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  // Output still buffered at the fork is copied into the child and could come out twice if the
  // action flushes.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(pipeFds[0]);
    // access() judges by the real user id, so it answers for the new user only after the drop;
    // root would pass nearly every check.
    if (!DropPrivileges() || access(deniedPath.c_str(), mode) == 0 ||
        (!program.empty() && access(program.c_str(), X_OK) != 0)) {
      _exit(kCannotDrop);
    }
    WriteAll(pipeFds[1], action());
    close(pipeFds[1]);
    _exit(0);
  }
  // The parent gives up its own write end, otherwise read() would never return 0 and the loop
  // below would hang.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more text than the pipe holds would
  // block in write() and never exit.
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the unprivileged child ended abnormally");
  }
  return text;
}

void OpenToOthers(const std::string& folder) {
  fs::permissions(folder,
                  fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                      fs::perms::group_exec,
                  fs::perm_options::add);
}

FullFileSystem::FullFileSystem(const std::string& at,
                               const std::function<void(const std::string&)>& prepare)
    : path_(at) {
  fs::create_directories(path_);
  // Without a mount, `prepare` is not run and the destructor has nothing to unmount.
  if (mount("tonoscribe-full", path_.c_str(), "tmpfs", 0, kFullFsSize) != 0) return;
  mounted_ = true;
  prepare(path_);
  // Fill every block that is left: the write that fails leaves the file system full.
  std::FILE* filler = std::fopen((path_ + "/" + kFillerName).c_str(), "wb");
  if (filler == nullptr) return;
  // Unbuffered, each block goes straight to the file system, so a short count shows at once that
  // it is full. 64 KiB holds at most 128 blocks of 512 bytes.
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::vector<char> block(512, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  std::fclose(filler);
}

FullFileSystem::~FullFileSystem() {
  // MNT_DETACH lets the unmount succeed even while something still has a file open there.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

TemporaryFolder::TemporaryFolder(std::string path)
    : path_(path.empty() ? own_.path() : std::move(path)) {
  const char* old = std::getenv("TMPDIR");
  had_ = old != nullptr;
  // The old value is copied before setenv, which may invalidate the pointer from getenv. `had_`
  // keeps an unset variable apart from an empty one.
  if (had_) old_ = old;
  setenv("TMPDIR", path_.c_str(), 1);
}

TemporaryFolder::~TemporaryFolder() {
  if (had_) {
    setenv("TMPDIR", old_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

std::vector<std::string> TemporaryFolder::Entries() const {
  // The qualified name is needed because this member hides the free function.
  return testing::Entries(path_);
}

void WriteToneWav(const std::string& path, int32_t rate, double seconds) {
  WavLayout layout;
  layout.sampleRate = rate;
  WriteBytes(path, MakeWav(layout,
                           SynthesizeTones({{440.0, 9000.0, 0.0, 0.6}, {261.63, 7000.0, 0.3, 10.0}},
                                           rate, seconds, 1, 16)));
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tono::testing
