// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/refined_analysis.h"

#include <algorithm>
#include <cmath>

#include "refined/bass_pitch.h"
#include "refined/decibels.h"
#include "refined/combined_notes.h"
#include "refined/learned_check.h"

namespace tono::refined {
namespace {

constexpr int32_t kBassStream = 4;  // 1378 Hz: ten samples a period up to C3
constexpr int32_t kStreamZeros = 1024;
constexpr int32_t kFlushRun = 4096;
constexpr double kDcPole = 0.998;
// With a team, frames are computed once this many are ready (about 20 s): each batch costs the
// workers a wake-up.
constexpr int64_t kBatchFrames = 2048;

}  // namespace

RefinedAnalysis::RefinedAnalysis(const RefinedTuning& tuning, const float* weights,
                                 WorkerTeam* team)
    : tuning_(tuning),
      team_(team != nullptr && team->size() > 1 ? team : nullptr),
      weights_(weights, weights + kKeyCount),
      bank_(tuning),
      streams_(std::max(bank_.streams(), kBassStream + 1), kStreamZeros),
      picker_(tuning, 2048, team_),
      learned_(tuning) {}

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
  if (team_ == nullptr || FramesIn(pushed_) - nextFrame_ >= kBatchFrames) ComputeFrames(FramesIn(pushed_));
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
  int64_t end = nextFrame_;
  while (end < upTo && FrameReady(Centre(end))) ++end;
  const int64_t count = end - nextFrame_;
  amplitudes_.resize(static_cast<size_t>(count) * kKeyCount);
  const auto compute = [&](int64_t from, int64_t to) {
    for (int64_t f = from; f < to; ++f) {
      float* out = &amplitudes_[static_cast<size_t>(f - nextFrame_) * kKeyCount];
      bank_.Amplitudes(streams_, Centre(f), out);
      for (int k = 0; k < kKeyCount; ++k) out[k] *= weights_[k];
    }
  };
  if (team_ != nullptr && count >= team_->size()) {
    const int64_t workers = team_->size();
    team_->Run([&](int32_t w) {
      compute(nextFrame_ + count * w / workers, nextFrame_ + count * (w + 1) / workers);
    });
  } else {
    compute(nextFrame_, end);
  }
  for (int64_t f = 0; f < count; ++f) {
    const float* frame = &amplitudes_[static_cast<size_t>(f) * kKeyCount];
    if (watch_) watch_(frame);
    if (tuning_.learned || tuning_.combined) learned_.Push(frame);
    if (!tuning_.learned) {
      picker_.Push(frame);
      if (tuning_.learnedCheck) {
        for (int k = 0; k < kKeyCount; ++k) levels_.push_back(Decibels(frame[k] + 1.0f));
      }
    }
  }
  nextFrame_ = end;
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
  std::vector<PickedNote> picked;
  if (tuning_.learned) {
    picked = learned_.Finish();
  } else if (tuning_.combined) {
    picked = CombinedNotes(picker_.Finish(), learned_.FinishScored(), tuning_);
  } else {
    picked = picker_.Finish();
  }
  if (!tuning_.learned && tuning_.learnedCheck) {
    picked = CheckedByModel(picked, levels_.data(), static_cast<int64_t>(levels_.size() / kKeyCount), tuning_);
  }
  std::vector<TimedNote> timed;
  timed.reserve(picked.size());
  for (const PickedNote& p : picked) {
    const double onset = std::max(p.onset, 0.0) * kFrameSeconds;
    const double end = static_cast<double>(Centre(p.endFrame - 1)) / kAnalysisRate + kFrameSeconds;
    timed.push_back({onset, end, p.key, p.levelDb});
  }
  const double bassRate = static_cast<double>(kAnalysisRate) / (1 << kBassStream);
  timed = SettleBassPitch(timed, bassStream_, bassRate, tuning_, team_);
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
