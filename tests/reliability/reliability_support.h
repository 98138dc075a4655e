// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures of the reliability tests: jobs run through the engine with what they reported,
// another user than root for permission cases, and a small file system that fills up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine_job.h"
#include "wav_writer.h"
#include "job/conversion_job.h"

namespace tono::testing {

struct EngineOutcome {
  int result = -1;                    // RunJob's result
  std::vector<std::string> failures;  // texts reported as failures
  int finished = 0;                   // reports of a finished job
};

// Runs `job` through RunJob with every level at 1000 and a fresh job, flags and reporter.
EngineOutcome RunEngineJob(const EngineJob& job);

// The outcome as one line of text, for results that come back from another process.
std::string Describe(const EngineOutcome& outcome);

// Runs `action` in a child process under the unprivileged user "nobody" (or in this process when
// it is not root) and returns its text. Returns nullopt when that user cannot be taken, still
// has `mode` (R_OK, W_OK) access to `deniedPath`, or cannot start the `program` that the action
// runs (a build inside a folder closed to others): the caller then skips the case.
std::optional<std::string> AsUnprivilegedUser(const std::string& deniedPath, int mode,
                                              const std::function<std::string()>& action,
                                              const std::string& program = "");

// Lets the unprivileged user into `folder` (read and search, not write).
void OpenToOthers(const std::string& folder);

// A tmpfs of 64 KiB mounted at a new folder, filled to the last byte after `prepare` has put its
// files there; unmounted when it goes. `mounted()` is false where this process may not mount.
class FullFileSystem {
 public:
  FullFileSystem(const std::string& at, const std::function<void(const std::string&)>& prepare);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  static constexpr const char* kFillerName = "filler";

 private:
  std::string path_;
  bool mounted_ = false;
};

// $TMPDIR of the programs started while it lives: a fresh folder (or `path`), restored after.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string path = "");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }
  std::vector<std::string> Entries() const;

 private:
  TempDir own_;
  std::string path_;
  std::string old_;
  bool had_ = false;
};

// A short recording of two tones, as 16-bit mono at `rate`, written to `path`.
void WriteToneWav(const std::string& path, int32_t rate = 22050, double seconds = 1.0);

// Entries of `folder`, sorted; empty for a folder that does not exist.
std::vector<std::string> Entries(const std::string& folder);

}  // namespace tono::testing
