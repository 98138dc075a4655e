// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/refined_analysis.h"

#include <algorithm>
#include <cmath>

#include "refined/bass_pitch.h"

namespace tono::refined {
namespace {

constexpr int32_t kBassStream = 4;  // 1378 Hz: ten samples a period up to C3
constexpr int32_t kStreamZeros = 1024;
constexpr int32_t kFlushRun = 4096;
constexpr double kDcPole = 0.998;

}  // namespace

RefinedAnalysis::RefinedAnalysis(const RefinedTuning& tuning, const float* weights)
    : tuning_(tuning),
      weights_(weights, weights + kKeyCount),
      bank_(tuning),
      streams_(std::max(bank_.streams(), kBassStream + 1), kStreamZeros),
      picker_(tuning),
      learned_(tuning),
      amplitudes_(kKeyCount) {}

void RefinedAnalysis::Push(const float* samples, int32_t n) {
  // A one-pole high-pass (about 7 Hz): a constant offset would leak into the lowest notes and,
  // against the silence before the start, look like an onset. It starts settled on the first
  // sample.
  if (pushed_ == 0 && n > 0) dcIn_ = samples[0];
  blocked_.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    dcOut_ = samples[i] - dcIn_ + kDcPole * dcOut_;
    dcIn_ = samples[i];
    blocked_[i] = static_cast<float>(dcOut_);
  }
  streams_.Push(blocked_.data(), n);
  pushed_ += n;
  KeepBassStream();
  ComputeFrames(FramesIn(pushed_));
}

void RefinedAnalysis::KeepBassStream() {
  const SampleRun& run = streams_.Stream(kBassStream);
  for (int64_t m = static_cast<int64_t>(bassStream_.size()); m < run.end(); ++m) {
    bassStream_.push_back(*run.At(m));
  }
}

bool RefinedAnalysis::FrameReady(int64_t centre) const {
  for (int32_t s = 0; s < bank_.streams(); ++s) {
    if (bank_.EndRead(s, centre) > streams_.Stream(s).end()) return false;
  }
  return true;
}

void RefinedAnalysis::ComputeFrames(int64_t upTo) {
  for (; nextFrame_ < upTo && FrameReady(Centre(nextFrame_)); ++nextFrame_) {
    bank_.Amplitudes(streams_, Centre(nextFrame_), amplitudes_.data());
    for (int k = 0; k < kKeyCount; ++k) amplitudes_[k] *= weights_[k];
    if (watch_) watch_(amplitudes_.data());
    if (tuning_.learned) {
      learned_.Push(amplitudes_.data());
    } else {
      picker_.Push(amplitudes_.data());
    }
  }
  for (int32_t s = 0; s < streams_.count(); ++s) {
    streams_.DropBefore(s, s < bank_.streams() ? bank_.FirstRead(s, Centre(nextFrame_))
                                               : streams_.Stream(s).end());
  }
}

std::vector<FoundNote> RefinedAnalysis::Finish() {
  const int64_t frames = FramesIn(pushed_);
  // Silence after the end lets the last windows close.
  const std::vector<float> zeros(kFlushRun, 0.0f);
  while (nextFrame_ < frames) {
    streams_.Push(zeros.data(), kFlushRun);  // after the high-pass: silence stays silence
    ComputeFrames(frames);
  }
  KeepBassStream();
  const std::vector<PickedNote> picked = tuning_.learned ? learned_.Finish() : picker_.Finish();
  std::vector<TimedNote> timed;
  timed.reserve(picked.size());
  for (const PickedNote& p : picked) {
    const double onset = std::max(p.onset, 0.0) * kFrameSeconds;
    const double end = static_cast<double>(Centre(p.endFrame - 1)) / kAnalysisRate + kFrameSeconds;
    timed.push_back({onset, end, p.key, p.levelDb});
  }
  const double bassRate = static_cast<double>(kAnalysisRate) / (1 << kBassStream);
  timed = SettleBassPitch(timed, bassStream_, bassRate, tuning_);
  std::vector<FoundNote> notes;
  for (const TimedNote& t : timed) {
    const int32_t onset = static_cast<int32_t>(std::lround(t.onset * kAnalysisRate));
    const int32_t end = std::max(onset + 1, static_cast<int32_t>(std::lround(t.end * kAnalysisRate)));
    notes.push_back({onset, end, t.key, t.levelDb});
  }
  std::stable_sort(notes.begin(), notes.end(), [](const FoundNote& a, const FoundNote& b) {
    return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
  });
  return notes;
}

}  // namespace tono::refined
