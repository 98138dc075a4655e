// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/recording_notes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "audio/tick_read_ahead.h"
#include "parallel/processors.h"
#include "refined/decibels.h"

namespace tono::refined {
namespace {

constexpr int32_t kRunsPerFetch = 50;  // about a second of sound per fetch
constexpr int32_t kFetchesAhead = 2;
constexpr float kHeardRangeDb = 60.0f;  // the level map shows this far below the loudest
// The analysis hears every recording as if its loudest sample were at full scale, up to this
// gain (60 dB): its gates are tuned in levels of the 16-bit scale.
constexpr float kFullScale = 32767.0f;
constexpr float kMostGain = 1000.0f;

void WatchLevels(RefinedAnalysis& analysis, int64_t samples, int32_t maxFrames, LevelMap& map,
                 const FrameWatch& watch) {
  const int64_t frames = RefinedAnalysis::FramesIn(samples);
  const int64_t merged = std::max<int64_t>(1, (frames + maxFrames - 1) / std::max(maxFrames, 1));
  map.frameCount = static_cast<int32_t>((frames + merged - 1) / merged);
  map.frameSeconds = kFrameSeconds * static_cast<double>(merged);
  map.levels.assign(static_cast<size_t>(map.frameCount) * kNoteCount, 0.0f);
  map.quiet = 0.0f;
  map.loud = kHeardRangeDb;
  auto frame = std::make_shared<int64_t>(0);
  analysis.WatchFrames([&map, frame, merged, watch](const float* amplitudes) {
    if (watch) watch(amplitudes);
    float* out = &map.levels[static_cast<size_t>(*frame / merged) * kNoteCount];
    for (int i = 0; i < kNoteCount; ++i) {
      const float level = Decibels(amplitudes[i] + 1.0f);
      out[i] = std::max(out[i], level);
      map.loud = std::max(map.loud, level);
    }
    ++*frame;
  });
}

// The largest magnitude of the first `runs` runs of the stream, a pass of its own; with a team,
// each worker reads the next second of it not taken yet. Where the stream cannot be read, the
// failure of the earliest second that failed is raised.
int32_t Peak(AnalysisSource& source, int32_t runs, JobControl& control, WorkerTeam* team) {
  const int32_t workers = team != nullptr ? team->size() : 1;
  std::unique_ptr<TickPass> pass = source.BeginPass(kRunSamples, runs, kRunsPerFetch * workers);
  std::vector<int32_t> peaks(static_cast<size_t>(workers), 0);
  // By worker: the first of the runs whose fetch failed, and how.
  std::vector<std::pair<int32_t, std::exception_ptr>> failures(static_cast<size_t>(workers));
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  const auto read = [&](int32_t worker) {
    int32_t first = 0;
    try {
      std::unique_ptr<TickReader> reader = pass->NewReader();
      std::vector<int16_t> fetched(static_cast<size_t>(kRunsPerFetch) * kRunSamples);
      int32_t peak = 0;
      while (!failed.load(std::memory_order_relaxed) &&
             (first = next.fetch_add(kRunsPerFetch, std::memory_order_relaxed)) < runs) {
        if (worker == 0) control.CheckCancel();
        const int32_t count = std::min(kRunsPerFetch, runs - first);
        int32_t done = 0;
        reader->Fetch(first, count, fetched.data(), kRunSamples, done);
        for (int32_t i = 0; i < count * kRunSamples; ++i) {
          peak = std::max(peak, std::abs(int32_t{fetched[i]}));
        }
      }
      peaks[static_cast<size_t>(worker)] = peak;
    } catch (...) {
      failures[static_cast<size_t>(worker)] = {first, std::current_exception()};
      failed.store(true, std::memory_order_relaxed);
    }
  };
  if (workers > 1) {
    team->Run(read);
  } else {
    read(0);
  }
  const std::pair<int32_t, std::exception_ptr>* earliest = nullptr;
  for (const auto& failure : failures) {
    if (failure.second && (earliest == nullptr || failure.first < earliest->first)) earliest = &failure;
  }
  if (earliest != nullptr) std::rethrow_exception(earliest->second);
  return *std::max_element(peaks.begin(), peaks.end());
}

}  // namespace

std::vector<FoundNote> RecordingNotes(AnalysisSource& source, float scale,
                                      const int32_t (&levels)[kNoteCount], JobControl& control,
                                      LevelMap* heard, int32_t maxFrames,
                                      const RefinedTuning& tuning, const FrameWatch& watch,
                                      WorkerTeam* team) {
  float weights[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i) weights[i] = static_cast<float>(levels[i]) / 1000.0f;
  RefinedAnalysis analysis(tuning, weights, team);

  const int32_t runs = source.AnalysisSamples() / kRunSamples;
  if (heard != nullptr) {
    WatchLevels(analysis, runs * kRunSamples, maxFrames, *heard, watch);
  } else if (watch) {
    analysis.WatchFrames(watch);
  }
  const int32_t seconds = runs / kRunsPerFetch;
  control.flags.progressDone.store(0);
  control.flags.progressTotal.store(seconds + 1);
  const float peak = static_cast<float>(Peak(source, runs, control, team)) * scale;
  const float gain = peak > 0.0f ? std::min(kFullScale / peak, kMostGain) : 1.0f;
  scale *= gain;
  std::unique_ptr<TickPass> pass = source.BeginPass(kRunSamples, runs, kRunsPerFetch);
  // With a team and a processor to spare, a thread of its own reads ahead: the caller's
  // thread, which filters every sample in turn for the team, does not wait for the file too.
  // Without one to spare it would take turns with the team's workers, which costs more.
  const bool spare = team != nullptr && team->size() > 1 && UsableProcessors() > team->size();
  TickReadAhead reader(*pass, kRunSamples, runs, kRunsPerFetch, spare ? kFetchesAhead : 0, scale);
  for (int32_t first = 0, second = 0; first < runs; first += kRunsPerFetch, ++second) {
    control.flags.progressDone.store(second);
    control.CheckCancel();
    int32_t count = 0;
    const float* samples = reader.Next(count);
    analysis.Push(samples, count * kRunSamples);
  }
  std::vector<FoundNote> notes = analysis.Finish();
  if (heard != nullptr) heard->quiet = heard->loud - kHeardRangeDb;
  return notes;
}

int32_t RefinedThreads(int64_t samples, int32_t threads) {
  constexpr int64_t kSamplesPerWorker = int64_t{10} * kAnalysisRate;
  return static_cast<int32_t>(std::clamp<int64_t>(samples / kSamplesPerWorker, 1, std::max(threads, 1)));
}

}  // namespace tono::refined
