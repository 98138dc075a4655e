// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/refined_analysis.h"

#include <algorithm>
#include <cmath>

#include "refined/bass_pitch.h"
#include "refined/combined_notes.h"
#include "refined/decibels.h"
#include "refined/learned_check.h"

namespace tono::refined {
namespace {

constexpr int32_t kBassStream = 4;  // 1378 Hz: ten samples a period up to C3
constexpr int32_t kStreamZeros = 1024;
constexpr int32_t kFlushRun = 4096;
constexpr double kDcPole = 0.998;
// Frames a worker takes at a time: small beside a round, so a worker that the system holds up
// keeps the others waiting no longer than this.
constexpr int64_t kFramePart = 128;
// The note picker's chunks: each looks at 240 frames of context besides its own. With a team,
// half as long: the chunks left for the end of the recording (up to one per worker, since a
// round takes one for each) take half as long there, and their memory is halved.
constexpr int32_t kChunkFramesAlone = 2048;
constexpr int32_t kChunkFramesShared = 1024;

int32_t ChunkFrames(int32_t asked, const WorkerTeam* team) {
  if (asked > 0) return asked;
  return team != nullptr ? kChunkFramesShared : kChunkFramesAlone;
}

}  // namespace

// The scheme with a team. The samples pass the high-pass, the halving filters and the bass copy
// in order, on the caller's thread (each output depends on the one before). Each time a batch
// of frames is held, a round starts on the helpers: the frames of that batch, in parts, and,
// once every worker can have one, the note picker's chunks that the frames before decide. The
// caller meanwhile returns to push the next batch into a second buffer of each stream
// (SampleRun::MoveOn), so the samples that the helpers read stay where they are. At the next
// batch the caller takes the parts left, waits for the helpers, hands the frames on in order
// and starts the next round; the chunks found in a round are decoded in the next (a part of
// its own, taken first), which finds none. The learned stage, where it is on, works a round's
// frames in the next round too: their activations in parts (taken next), decoded in order by the
// caller when the round ends. No part depends on which thread or round computes it: the notes
// are the same bytes as on one thread, for any team and any runs of samples.
RefinedAnalysis::RefinedAnalysis(const RefinedTuning& tuning, const float* weights,
                                 WorkerTeam* team, int32_t chunkFrames)
    : tuning_(tuning),
      team_(team != nullptr && team->size() > 1 ? team : nullptr),
      weights_(weights, weights + kKeyCount),
      bank_(tuning),
      streams_(std::max(bank_.streams(), kBassStream + 1), kStreamZeros),
      picker_(tuning, ChunkFrames(chunkFrames, team_), team_),
      learned_(tuning, ChunkFrames(chunkFrames, team_)),
      batchFrames_(ChunkFrames(chunkFrames, team_)) {
  roundWork_ = [this](int32_t) {
    for (int32_t part; (part = nextPart_.fetch_add(1, std::memory_order_relaxed)) < roundParts_;) {
      if (roundDecodes_) {
        if (part == 0) {
          picker_.DecodeChunks();
          continue;
        }
        --part;
      }
      if (part < roundLearnedParts_) {
        learned_.ActivatePart(part);
        continue;
      }
      part -= roundLearnedParts_;
      if (part < roundChunks_) {
        picker_.FindChunk(part);
      } else {
        const int64_t from = nextFrame_ + (part - roundChunks_) * kFramePart;
        ComputeFramePart(from, std::min(from + kFramePart, roundEnd_));
      }
    }
  };
}

RefinedAnalysis::~RefinedAnalysis() {
  if (inRound_) team_->Join();
}

void RefinedAnalysis::Push(const float* samples, int32_t n) {
  if (team_ == nullptr) {
    Append(samples, n);
    ComputeFrames(FramesIn(pushed_));
    return;
  }
  // In slices that end where a batch is complete: the round in flight made room for that much.
  while (n > 0) {
    const int64_t batch = Centre(roundEnd_ + batchFrames_) - pushed_;
    const int32_t take = static_cast<int32_t>(std::clamp<int64_t>(batch, 1, n));
    Append(samples, take);
    samples += take;
    n -= take;
    if (FramesIn(pushed_) - roundEnd_ >= batchFrames_) NextRound();
  }
}

void RefinedAnalysis::Append(const float* samples, int32_t n) {
  // A one-pole high-pass (about 7 Hz): a constant offset would leak into the lowest notes and,
  // against the silence before the start, look like an onset. It starts settled on the first
  // sample. Its output goes straight into the fastest stream.
  if (pushed_ == 0 && n > 0) dcIn_ = samples[0];
  float* to = streams_.Extend(n);
  double in = dcIn_;
  double out = dcOut_;
  for (int32_t i = 0; i < n; ++i) {
    out = samples[i] - in + kDcPole * out;
    in = samples[i];
    to[i] = static_cast<float>(out);
  }
  dcIn_ = in;
  dcOut_ = out;
  streams_.DeriveSlower();
  pushed_ += n;
  KeepBassStream();
}

void RefinedAnalysis::KeepBassStream() {
  const SampleRun& run = streams_.Stream(kBassStream);
  const int64_t from = static_cast<int64_t>(bassStream_.size());
  if (from < run.end()) bassStream_.insert(bassStream_.end(), run.At(from), run.At(run.end() - 1) + 1);
}

bool RefinedAnalysis::FrameReady(int64_t centre) const {
  for (int32_t s = 0; s < bank_.streams(); ++s) {
    if (bank_.EndRead(s, centre) > streams_.Stream(s).end()) return false;
  }
  return true;
}

void RefinedAnalysis::ComputeFramePart(int64_t from, int64_t to) {
  for (int64_t f = from; f < to; ++f) {
    float* out = &amplitudes_[static_cast<size_t>(f - nextFrame_) * kKeyCount];
    bank_.Amplitudes(views_.data(), Centre(f), out);
    for (int k = 0; k < kKeyCount; ++k) out[k] *= weights_[k];
  }
}

int64_t RefinedAnalysis::ReadyEnd(int64_t upTo) const {
  int64_t end = nextFrame_;
  while (end < upTo && FrameReady(Centre(end))) ++end;
  return end;
}

void RefinedAnalysis::ComputeFrames(int64_t upTo) {
  const int64_t end = ReadyEnd(upTo);
  const int64_t count = end - nextFrame_;
  amplitudes_.resize(static_cast<size_t>(count) * kKeyCount);
  streams_.Views(views_);
  if (team_ != nullptr && count > kFramePart) {
    // A round of frames alone, the caller's share taken at once.
    roundEnd_ = end;
    roundDecodes_ = false;
    roundLearnedParts_ = 0;
    roundChunks_ = 0;
    roundParts_ = static_cast<int32_t>((count + kFramePart - 1) / kFramePart);
    nextPart_.store(0, std::memory_order_relaxed);
    team_->Run(roundWork_);
  } else {
    ComputeFramePart(nextFrame_, end);
  }
  HandOn(end, false);
  for (int32_t s = 0; s < streams_.count(); ++s) streams_.DropBefore(s, DropPoint(s, nextFrame_));
}

void RefinedAnalysis::HandOn(int64_t end, bool hold) {
  const int64_t count = end - nextFrame_;
  // The picker and the learned stage take a held round's frames at once, and work them in the
  // next round.
  if (hold && !tuning_.learned) picker_.Hold(amplitudes_.data(), count);
  const bool learns = tuning_.learned || tuning_.combined;
  if (learns && hold) learned_.Take(amplitudes_.data(), count);
  for (int64_t f = 0; f < count; ++f) {
    const float* frame = &amplitudes_[static_cast<size_t>(f) * kKeyCount];
    if (watch_) watch_(frame);
    if (learns && !hold) learned_.Push(frame);
    if (!tuning_.learned) {
      if (!hold) picker_.Push(frame);
      if (tuning_.learnedCheck) {
        for (int k = 0; k < kKeyCount; ++k) levels_.push_back(Decibels(frame[k] + 1.0f));
      }
    }
  }
  nextFrame_ = end;
}

int64_t RefinedAnalysis::DropPoint(int32_t s, int64_t frame) const {
  return s < bank_.streams() ? bank_.FirstRead(s, Centre(frame)) : streams_.Stream(s).end();
}

void RefinedAnalysis::EndRound() {
  if (!inRound_) return;
  roundWork_(0);
  team_->Join();
  inRound_ = false;
  if (roundLearnedParts_ > 0) learned_.CommitActivations();
  HandOn(roundEnd_, true);
  found_ = roundChunks_ > 0;
}

void RefinedAnalysis::NextRound() {
  EndRound();
  roundEnd_ = ReadyEnd(FramesIn(pushed_));
  const int64_t count = roundEnd_ - nextFrame_;
  amplitudes_.resize(static_cast<size_t>(count) * kKeyCount);
  // Chunks found in the last round are decoded during this one (its first part), which finds
  // none.
  roundDecodes_ = found_;
  found_ = false;
  roundLearnedParts_ = tuning_.learned || tuning_.combined ? learned_.PlanActivations() : 0;
  roundChunks_ = tuning_.learned || roundDecodes_ ? 0 : picker_.ReadyChunks();
  roundParts_ = (roundDecodes_ ? 1 : 0) + roundLearnedParts_ + roundChunks_ +
                static_cast<int32_t>((count + kFramePart - 1) / kFramePart);
  // The round reads the samples held now; the caller goes on in the other buffers, from the
  // first sample that the frames after the round read, with room for the next batch.
  streams_.Views(views_);
  dropPoints_.resize(static_cast<size_t>(streams_.count()));
  for (int32_t s = 0; s < streams_.count(); ++s) dropPoints_[s] = DropPoint(s, roundEnd_);
  streams_.MoveOn(dropPoints_.data(), Centre(roundEnd_ + batchFrames_) - pushed_);
  nextPart_.store(0, std::memory_order_relaxed);
  team_->Start(roundWork_);
  inRound_ = true;
}

void RefinedAnalysis::DecodeFound() {
  if (!found_) return;
  picker_.DecodeChunks();
  found_ = false;
}

std::vector<FoundNote> RefinedAnalysis::Finish() {
  const int64_t frames = FramesIn(pushed_);
  EndRound();
  DecodeFound();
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
