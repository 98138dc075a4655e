// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: inputs as files without touching the disk, a scratch folder for
// outputs, settings taken from the first bytes of an input, and the checks that every job must
// pass whatever its input (an output only when it succeeded, an old target kept otherwise,
// nothing left behind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job/conversion_job.h"

namespace tono::fuzz {

// Ends the run with a report that libFuzzer records as a crash with its input.
[[noreturn]] void Violated(const char* what);
inline void Require(bool holds, const char* what) {
  if (!holds) Violated(what);
}

// An anonymous file in memory, reached through a path as the readers take paths.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the contents with `size` bytes.
  void Fill(const uint8_t* data, std::size_t size);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// A folder of this process under the temporary folder, removed at exit.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries, sorted.
  std::vector<std::string> Entries() const;
  void Clear() const;

 private:
  std::string path_;
};

// Job settings from the first kControlBytes of an input: tick, minimal duration, levels,
// store kind, analysis threads, a cancel before the start, and which outputs besides MIDI.
struct JobControls {
  static constexpr std::size_t kControlBytes = 4;

  int32_t tickMs = kTickMs.defaultValue;
  int32_t minDurationTicks = kMinDurationTicks.defaultValue;
  bool diskStore = false;
  bool cancel = false;
  // WAV (classic): GS and ASCII besides MIDI (mode 4); GS: ASCII only (mode 6).
  bool moreOutputs = false;
  bool varyLevels = false;  // levels spread over 0..1000 from levelSeed, else all 1000
  // 1, 2 or 4: few, so that jobs side by side on every core do not crowd it; every count gives
  // the same frames.
  int32_t threads = 1;
  uint8_t levelSeed = 0;

  static JobControls From(const uint8_t* bytes);
  std::vector<uint8_t> Encode() const;  // for the seed corpora
  void FillLevels(int32_t (&levels)[kNoteCount]) const;
};

// What a pipeline target converts: a WAV file with the classic analysis (modes 1 and 4) or the
// refined one (mode 1), or a GS file (modes 5 and 6).
enum class PipelineInput { kWav, kWavRefined, kGs };

// Runs one job on `source` with `controls`, writing into a cleared `scratch`, and checks its
// outputs against its result. Returns RunJob's result.
int RunCheckedJob(const std::string& source, PipelineInput input, const JobControls& controls,
                  const ScratchFolder& scratch);

// For the pipeline targets: builds the sine tables and silences the WAV information line.
void InitializePipeline();

// One input of a pipeline target: the control bytes, then the file, at most kMaxPipelineInput
// bytes. `accepted` tells whether the file's reader takes it: a job that no cancel stops must
// then convert it, and must fail otherwise.
inline constexpr std::size_t kMaxPipelineInput = 65536;
void FuzzPipeline(const uint8_t* data, std::size_t size, PipelineInput input,
                  bool (*accepted)(const std::string& path));

// Whether the WAV reader opens `path` at a rate that the pipeline converts.
bool WavConvertible(const std::string& path);

}  // namespace tono::fuzz
