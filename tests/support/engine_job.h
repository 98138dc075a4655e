// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion run through the engine as a library caller runs it, for tests that compare the
// engine's own outputs and outcomes with those of the front ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job/conversion_job.h"

namespace tono::testing {

// Which input and outputs, which files, which settings.
struct EngineJob {
  JobInput input = JobInput::kRecording;
  JobOutputs outputs = {};
  std::string source = "";
  std::string midi = "";
  std::string gs = "";
  std::string ascii = "";
  int32_t tickMs = kTickMs.defaultValue;
  int32_t minDurationTicks = kMinDurationTicks.defaultValue;
  std::vector<std::pair<int, int32_t>> levels = {};  // (note, level) changes from the default
  bool diskStore = false;
  bool cancelFirst = false;  // "Cancel" pressed before the job starts: it ends at its first check
  RecordingDecoder decoder = nullptr;  // for the recordings that the classic reader refuses
};

// Runs `run` through RunJob on a fresh job and flags, reporting to `reporter`; RunJob's result.
inline int RunEngineJob(const EngineJob& run, JobReporter& reporter) {
  SharedFlags flags;
  // A job holds its note tables: too large for the stack.
  auto job = std::make_unique<ConversionJob>(flags, reporter);
  JobParams params;
  std::snprintf(params.sourcePath, sizeof params.sourcePath, "%s", run.source.c_str());
  std::snprintf(params.targetPath, sizeof params.targetPath, "%s", run.midi.c_str());
  std::fill(std::begin(params.levels), std::end(params.levels), kLevel.defaultValue);
  for (auto [note, level] : run.levels) params.levels[note] = level;
  params.tickMs = run.tickMs;
  params.minDurationTicks = run.minDurationTicks;
  std::snprintf(params.gsPath, sizeof params.gsPath, "%s", run.gs.c_str());
  std::snprintf(params.asciiPath, sizeof params.asciiPath, "%s", run.ascii.c_str());
  params.input = run.input;
  params.outputs = run.outputs;
  params.useDiskStore = run.diskStore;
  params.decoder = run.decoder;
  flags.cancelRequested.store(run.cancelFirst ? 1 : 0);
  return RunJob(*job, params);
}

}  // namespace tono::testing
