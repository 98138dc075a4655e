// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace tono {
namespace {

// Makes temporary files that are reachable only through an open descriptor, and copies a stream
// into a descriptor. Create tries an unnamed file first; where the folder cannot give one, it
// sweeps the leftovers of dead processes, creates a named file and unlinks it at once. The sweep
// relies on TemporaryName writing the process id into each name, which OwnerOf reads back, so the
// two must change together.
constexpr const char* kPrefix = ".tonoscribe-";
constexpr const char* kSuffix = ".tmp";
constexpr int kPollMs = 100;
constexpr std::size_t kCopyBytes = 1 << 16;

// The process that made a temporary of this program's name, or 0 for any other name.
pid_t OwnerOf(const char* name) {
  const std::size_t prefix = std::strlen(kPrefix);
  if (std::strncmp(name, kPrefix, prefix) != 0) return 0;
  const std::size_t length = std::strlen(name);
  if (length < prefix + std::strlen(kSuffix) ||
      std::strcmp(name + length - std::strlen(kSuffix), kSuffix) != 0) {
    return 0;
  }
  char* end = nullptr;
  const long pid = std::strtol(name + prefix, &end, 10);
  // The number must be positive and end at a dash: ".tonoscribe-4242-7.tmp" gives 4242,
  // ".tonoscribe-x-7.tmp" gives 0 and is left alone.
  return pid > 0 && end != nullptr && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

bool Gone(pid_t pid) {
  // Signal 0 only tests for the process. Only ESRCH counts as gone: EPERM means that it lives
  // under another user, so its files must stay.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  return kPrefix + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
         kSuffix;
}

void RemoveStaleTemporaries(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The folder is marked before the scan, so a second caller returns at once and does not wait
    // for the first to finish.
    if (!cleaned.insert(folder).second) return;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner != 0 && owner != getpid() && Gone(owner)) unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) close(fd_);
}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UnnamedFile UnnamedFile::Create(const std::string& folder, std::string& problem) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors say that the file system or the kernel has no O_TMPFILE; any other, such as a
  // missing folder, would stop a named file too and is reported as it is.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a name of our own, gone as soon as the file is open.
    RemoveStaleTemporaries(folder);
    // O_EXCL refuses a name that exists, and each attempt takes the next counter value; only
    // EEXIST is worth another try.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      const std::string path = folder + "/" + TemporaryName();
      fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (fd >= 0) unlink(path.c_str());
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) problem = folder + ": " + std::strerror(errno);
  return UnnamedFile(fd);
}

std::string UnnamedFile::path() const {
  return "/proc/self/fd/" + std::to_string(fd_);
}

int UnnamedFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

CopyEnd CopyToEnd(int from, int to, const std::atomic<bool>& stop) {
  std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
  for (;;) {
    if (stop.load()) return CopyEnd::kStopped;
    pollfd ready{from, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMs);
    // A timeout or a signal leads back to the test of `stop`, so read is not entered while a
    // silent pipe would block it.
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t n = read(from, buffer.get(), kCopyBytes);
    if (n == 0) return CopyEnd::kCopied;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return CopyEnd::kReadFailed;
    }
    // write may take only part of the buffer, so the rest is offered again from `done`.
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = write(to, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write of 0 bytes sets no errno; ENOSPC gives the caller a reason to show.
        if (written == 0) errno = ENOSPC;
        return CopyEnd::kWriteFailed;
      }
      done += written;
    }
  }
}

}  // namespace tono
