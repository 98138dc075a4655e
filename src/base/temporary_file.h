// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary files that leave nothing behind, however the process ends: a copy of a stream that
// cannot be read twice (standard input, a pipe), the disk store of the spectrum frames.
//
// They have no name: made with O_TMPFILE where the file system offers it, else created under a
// short name of this program's own and unlinked at once. Opened again through
// /proc/self/fd/N, the path that path() gives.
#pragma once

#include <atomic>
#include <string>

namespace tono {

// The folder for temporary files: $TMPDIR when it is set and not empty, else /tmp.
std::string TemporaryFolder();

// The names under which this program's temporary files are made (".tonoscribe-PID-N.tmp", a
// few dozen bytes whatever the target's name); a file of such a name whose process has gone
// was left by a run that was killed.
std::string TemporaryName();
// Removes, once per folder and process, the temporaries that a run killed before it could
// remove them left in `folder`: those whose process is no longer there.
void RemoveStaleTemporaries(const std::string& folder);

// An open file of no name, read and written through its descriptor; closed when it goes.
class UnnamedFile {
 public:
  UnnamedFile() = default;
  ~UnnamedFile();
  UnnamedFile(UnnamedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UnnamedFile& operator=(UnnamedFile&& other) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // A new file in `folder` (mode 0600). On failure open() is false and `problem` says
  // "FOLDER: reason".
  static UnnamedFile Create(const std::string& folder, std::string& problem);

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // A path that opens this very file again, as long as it is open: /proc/self/fd/N.
  std::string path() const;
  // Gives the descriptor away: the caller closes it.
  int Release();

 private:
  explicit UnnamedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

enum class CopyEnd { kCopied, kStopped, kReadFailed, kWriteFailed };

// Copies all that `from` gives, to its end, into `to`. Looks at `stop` between reads, and at
// least every 100 ms while a pipe has nothing to give: a copy of a slow or silent pipe ends
// soon after `stop` is set. errno tells why a read or write failed.
CopyEnd CopyToEnd(int from, int to, const std::atomic<bool>& stop);

}  // namespace tono
