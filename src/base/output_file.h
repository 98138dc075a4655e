// SPDX-License-Identifier: GPL-3.0-or-later
// OutputFile: writes a job's output so that a failed run loses nothing.
//
// The bytes go to a new temporary file in the target's folder, which replaces the target only
// in Commit(), once every byte is written and the file is closed. On any failure, and when the
// object goes away uncommitted (a failed or cancelled job), the temporary file is removed and an
// existing target keeps its contents. A target that exists and is not a regular file (a pipe,
// /dev/stdout, a device) is written directly, since it cannot be replaced.
// Failures end the job with "Can't write <what> <path>.".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tono {

class OutputFile {
 public:
  // `what` names the kind of file in messages, e.g. "MIDI file".
  OutputFile(const char* targetPath, const char* what);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* bytes, std::size_t count);
  // The open stream, for formatted output; Commit() checks its error state.
  std::FILE* Stream() { return file_; }
  // Flushes, closes and moves the file into place.
  void Commit();

 private:
  [[noreturn]] void Fail();

  std::string target_;
  std::string temporary_;  // empty when writing the target directly
  std::string what_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace tono
