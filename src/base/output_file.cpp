// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/job_abort.h"
#include "base/temporary_file.h"

namespace tono {
namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as the system follows them: a loop fails, it does not hang
constexpr std::size_t kCopyBytes = 1 << 16;

// A bare name such as "out.mid" has an empty parent; "." stands in for it, so the result can be
// opened and put before "/".
std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A stdio call can fail without setting errno. Callers zero errno first, so a stale reason is not
// reported, and pass EIO for that case.
int ErrorOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

// Sends the staged bytes, from their start, to standard output.
bool CopyToStandardOutput(std::FILE* file) {
  const int from = fileno(file);
  // This works on the descriptor beneath the stream, so bytes still in the stdio buffer would be
  // missed; Commit() flushes them before the file gets here.
  if (lseek(from, 0, SEEK_SET) != 0) return false;
  std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
  for (;;) {
    const ssize_t n = read(from, buffer.get(), kCopyBytes);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A pipe may take part of a block: if 4096 of 65536 bytes go out, the next write starts at
    // offset 4096 with 61440 left.
    for (ssize_t done = 0; done < n;) {
      const ssize_t written =
          write(STDOUT_FILENO, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
  }
}

// Gives a file of no name its temporary name, beside the file it replaces.
bool LinkIn(StagedFile& staged) {
  if (!staged.temporary.empty()) return true;
  const std::string name = FolderOf(staged.placed) + "/" + TemporaryName();
  const std::string self = "/proc/self/fd/" + std::to_string(fileno(staged.file));
  // The /proc link is tried first, followed to the open file itself; if that fails, as without a
  // mounted /proc, the descriptor is linked directly through an empty path.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
      linkat(fileno(staged.file), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0) {
    return false;
  }
  // Recorded only once the link exists, so that the destructor removes it if the rename then
  // fails.
  staged.temporary = name;
  return true;
}

// The pointer is cleared first because fclose ends the stream even when it fails; a second call
// finds nullptr and succeeds without closing again.
bool CloseFile(StagedFile& staged) {
  std::FILE* file = staged.file;
  staged.file = nullptr;
  return file == nullptr || std::fclose(file) == 0;
}

bool RenameOverTarget(StagedFile& staged) {
  // Closing can still report a write error, so it comes before the rename, while the target is
  // untouched.
  if (!CloseFile(staged)) return false;
  if (std::rename(staged.temporary.c_str(), staged.placed.c_str()) != 0) return false;
  staged.temporary.clear();
  return true;
}

}  // namespace

std::string FileBehindLinks(const std::string& target) {
  fs::path path = target;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) break;
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    // A relative link counts from the folder that holds it: /a/out.mid pointing to sub/x.mid gives
    // /a/sub/x.mid.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path.string();
}

bool IsStandardOutputName(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

StagedFile::~StagedFile() {
  CloseFile(*this);
  if (!temporary.empty()) unlink(temporary.c_str());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target(std::move(other.target)),
      what(std::move(other.what)),
      placed(std::move(other.placed)),
      temporary(std::move(other.temporary)),
      file(other.file),
      toStandardOutput(other.toStandardOutput),
      direct(other.direct) {
  // The source's destructor still runs: with these left set it would close the stream and unlink
  // the temporary that now belong to this object.
  other.file = nullptr;
  other.temporary.clear();
}

std::string WriteFailureText(const StagedFile& file, int error) {
  std::string text = "Can't write " + file.what;
  text += file.toStandardOutput ? " to standard output" : " " + file.target;
  return text + ": " + std::strerror(error) + ".";
}

bool PlaceFile(StagedFile& file) {
  if (file.direct) return CloseFile(file);
  if (file.toStandardOutput) {
    const bool sent = CopyToStandardOutput(file.file);
    // Closing may overwrite errno, which the caller reads for the reason of a failed copy.
    const int error = errno;
    CloseFile(file);
    errno = error;
    return sent;
  }
  return LinkIn(file) && RenameOverTarget(file);
}

StagedOutputs::~StagedOutputs() = default;

void StagedOutputs::CheckCancel() const {
  if (cancel_ != nullptr && cancel_->load()) throw JobAbort{std::string(), true};
}

void StagedOutputs::Add(std::unique_ptr<StagedFile> file) {
  files_.push_back(std::move(file));
}

void StagedOutputs::PutInPlace() {
  // The last moment at which an interrupt still keeps every target as it was.
  CheckCancel();
  auto fail = [this](const StagedFile& file) {
    // The text is built before the clear, which destroys the StagedFile that `file` refers to and
    // may change errno.
    const std::string text = WriteFailureText(file, ErrorOr(EIO));
    files_.clear();
    JobFail(text);
  };
  // Standard output goes first: if sending fails, no target has been replaced yet.
  for (auto& file : files_) {
    errno = 0;
    if (file->toStandardOutput && !PlaceFile(*file)) fail(*file);
  }
  // Each file is linked in and renamed at once: only between the two does it have a name of
  // its own, which a kill in that moment leaves for the next run in its folder to remove.
  for (auto& file : files_) {
    errno = 0;
    if (file->toStandardOutput) continue;
    if (!PlaceFile(*file)) fail(*file);
  }
  files_.clear();
}

OutputFile::OutputFile(const char* targetPath, const char* what, StagedOutputs* staging)
    : staged_(std::make_unique<StagedFile>()), staging_(staging) {
  StagedFile& staged = *staged_;
  staged.target = targetPath != nullptr ? targetPath : "";
  staged.what = what;
  if (staging_ != nullptr) staging_->CheckCancel();
  if (staged.target.empty()) Fail(ENOENT);
  if (IsStandardOutputName(staged.target)) {
    staged.toStandardOutput = true;
    std::string problem;
    UnnamedFile file = UnnamedFile::Create(TemporaryFolder(), problem);
    if (!file.open()) Fail(errno);
    // Open for reading as well, since CopyToStandardOutput() reads the bytes back through this
    // descriptor.
    staged.file = fdopen(file.fd(), "w+b");
    if (staged.file == nullptr) Fail(errno);
    file.Release();
    return;
  }
  staged.placed = FileBehindLinks(staged.target);
  struct stat old {};
  const bool exists = stat(staged.placed.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) Fail(EISDIR);
  if (exists && !S_ISREG(old.st_mode)) {
    staged.direct = true;
    staged.file = std::fopen(staged.placed.c_str(), "wb");
    if (staged.file == nullptr) Fail(errno);
    return;
  }
  const std::string folder = FolderOf(staged.placed);
  RemoveStaleTemporaries(folder);
  // Unnamed, the file cannot be left behind; a new file gets the permissions of a plain create.
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // These errors suggest that O_TMPFILE itself is not supported here; others, such as a missing
  // folder, fail at once.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // Exclusive creation never opens a file that someone else made meanwhile.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      staged.temporary = folder + "/" + TemporaryName();
      fd = open(staged.temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    // No file was created under this name, so it is forgotten; otherwise the destructor could
    // unlink someone else's file.
    if (fd < 0) staged.temporary.clear();
  }
  if (fd < 0) Fail(errno);
  if (exists) {
    // The owner first: giving a file away clears its set-user and set-group bits.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      [[maybe_unused]] const int given = fchown(fd, old.st_uid, old.st_gid);
    }
    // The mask drops the file type and keeps the mode bits: 0100644 gives 0644. Unlike the mode
    // given to open, this one is not cut by the umask.
    fchmod(fd, old.st_mode & 07777);
  }
  staged.file = fdopen(fd, "wb");
  if (staged.file == nullptr) {
    const int error = errno;
    close(fd);
    Fail(error);
  }
}

OutputFile::~OutputFile() = default;

void OutputFile::CheckCancel() const {
  if (staging_ != nullptr) staging_->CheckCancel();
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  CheckCancel();
  errno = 0;
  if (count != 0 && std::fwrite(bytes, 1, count, staged_->file) != count) Fail(ErrorOr(EIO));
}

void OutputFile::Commit() {
  CheckCancel();
  errno = 0;
  // The ferror test also catches earlier failed writes through Stream() whose results the writer
  // did not check.
  if (std::fflush(staged_->file) != 0 || std::ferror(staged_->file) != 0) Fail(ErrorOr(EIO));
  if (staging_ != nullptr) {
    staging_->Add(std::move(staged_));
    // The move left staged_ null; an empty StagedFile lets Stream() return nullptr instead of
    // dereferencing it.
    staged_ = std::make_unique<StagedFile>();
    return;
  }
  errno = 0;
  if (!PlaceFile(*staged_)) Fail(ErrorOr(EIO));
}

void OutputFile::Fail(int error) {
  // Composed first, because the next step discards the target and kind of file that the message
  // names.
  const std::string text = WriteFailureText(*staged_, error);
  staged_ = std::make_unique<StagedFile>();  // closes and removes what was written
  JobFail(text);
}

}  // namespace tono
