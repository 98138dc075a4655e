// SPDX-License-Identifier: GPL-3.0-or-later
// OutputFile: writes a job's output so that a failed run loses nothing. StagedOutputs: the
// outputs of one job, put in place together once the last of them is written.
//
// The bytes go to a new file of no name (O_TMPFILE) in the target's folder, or where the file
// system lacks those, to one of a short name of the program's own (see temporary_file.h). The
// file replaces the target only when it is put in place: linked in under such a short name
// and renamed over the target, once every byte is written and flushed. On any failure, and when
// the object goes away unplaced (a failed or cancelled job), the file goes and an existing target
// keeps its contents.
//
// A target that is a symbolic link is written through: the file it names is replaced, in that
// file's folder, and the link stays. The new file takes the mode of the file it replaces (and its
// owner, where the process may give it). A target named /dev/stdout, /dev/fd/1 or /proc/self/fd/1
// is standard output: the bytes are staged in the temporary folder and sent to standard output
// when put in place. Any other target that exists and is not a regular file (a pipe, a device)
// is written directly, since it cannot be replaced.
// Failures end the job with "Can't write <what> <path>: <the system's reason>.".
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tono {

// The file that `target` names once its links are followed (the target itself when it is no
// link, or one that cannot be read): the file that an output replaces.
std::string FileBehindLinks(const std::string& target);

// Whether `path` names standard output itself (/dev/stdout, /dev/fd/1, /proc/self/fd/1).
bool IsStandardOutputName(const std::string& path);

// A written file waiting to be put in place.
struct StagedFile {
  StagedFile() = default;
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;

  std::string target;      // as given, for messages
  std::string what;        // "MIDI file", ...
  std::string placed;      // the file it replaces: the target with its links resolved
  std::string temporary;   // the temporary's name, when it has one (no O_TMPFILE)
  std::FILE* file = nullptr;
  bool toStandardOutput = false;
  bool direct = false;     // written into the target itself: nothing to place
};

class StagedOutputs {
 public:
  // With `cancel`, a write and the placing end the job as cancelled once it is set.
  explicit StagedOutputs(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}
  ~StagedOutputs();  // removes every file that was not put in place
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Ends the job as cancelled if the cancel flag is set.
  void CheckCancel() const;
  void Add(std::unique_ptr<StagedFile> file);
  // Puts every staged file in place: first the bytes for standard output, then each file, linked
  // in under its temporary name and renamed over its target; these fail only when the folder
  // changed under the job. A failure ends the job, with the files not yet in place removed.
  void PutInPlace();
  bool empty() const { return files_.empty(); }

 private:
  const std::atomic<bool>* cancel_;
  std::vector<std::unique_ptr<StagedFile>> files_;
};

class OutputFile {
 public:
  // `what` names the kind of file in messages, e.g. "MIDI file". With `staging`, Commit() hands
  // the written file to it; without, Commit() puts it in place at once.
  OutputFile(const char* targetPath, const char* what, StagedOutputs* staging = nullptr);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* bytes, std::size_t count);
  // The open stream, for formatted output; Commit() checks its error state.
  std::FILE* Stream() { return staged_->file; }
  // For writers that use Stream(): ends the job if its staging was cancelled.
  void CheckCancel() const;
  // Flushes the file and stages it, or puts it in place.
  void Commit();

 private:
  [[noreturn]] void Fail(int error);

  std::unique_ptr<StagedFile> staged_;
  StagedOutputs* staging_;
};

// Puts one written file in place; the reason of a failure is in errno.
bool PlaceFile(StagedFile& file);
// "Can't write <what> <target>: <reason>."
std::string WriteFailureText(const StagedFile& file, int error);

}  // namespace tono
