// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_picker.h"

#include <algorithm>

#include "refined/onset_candidates.h"

namespace tono::refined {

NotePicker::NotePicker(const RefinedTuning& tuning, int32_t chunkFrames)
    : tuning_(tuning),
      windows_(tuning_),
      chunkFrames_(std::max(chunkFrames, 1)),
      decoder_(tuning_, windows_),
      starts_(kKeyCount) {
  const std::vector<float> silence(kKeyCount, 0.0f);
  for (int32_t i = 0; i < kLeadIn; ++i) Push(silence.data());
}

void NotePicker::Push(const float* amplitudes) {
  frames_.insert(frames_.end(), amplitudes, amplitudes + kKeyCount);
  ++pushed_;
  if (pushed_ - coreFirst_ >= chunkFrames_ + kContext) Work(coreFirst_ + chunkFrames_, false);
}

std::vector<PickedNote> NotePicker::Finish() {
  if (coreFirst_ < pushed_) Work(pushed_, true);
  std::vector<PickedNote> notes = decoder_.Finish(pushed_);
  for (PickedNote& n : notes) {
    n.onsetFrame -= kLeadIn;
    n.onset -= kLeadIn;
    n.endFrame -= kLeadIn;
  }
  return notes;
}

void NotePicker::Work(int64_t coreEnd, bool atEnd) {
  const int64_t b0 = heldFirst_;
  ComputeActivations(tuning_, windows_, frames_.data(), b0, pushed_ - b0, coreFirst_, coreEnd,
                     atEnd, activations_);
  const OnsetCandidates candidates(tuning_, windows_, activations_);
  for (int64_t t = coreFirst_; t < coreEnd; ++t) {
    const int64_t i = t - b0;
    for (KeyStart& s : starts_) s.starts = false;
    for (int k = 0; k < kKeyCount; ++k) {
      if (!candidates.IsOnset(k, i)) continue;
      const int f = candidates.FundamentalOf(k, i);
      // A fundamental whose note is still held starts again only on a rise of its own.
      if (f != k && decoder_.Holds(f) && !(activations_.Rise(f, i) > tuning_.riseDb)) continue;
      starts_[f].starts = true;
    }
    for (int k = 0; k < kKeyCount; ++k) {
      if (!starts_[k].starts) continue;
      starts_[k].onsetTime = candidates.OnsetTime(k, i);
      starts_[k].level = activations_.After(k, i);
    }
    decoder_.Step(t, starts_.data(), activations_, i, pushed_);
  }
  coreFirst_ = coreEnd;
  if (atEnd) return;
  // Keep the context that the next chunk looks back on.
  const int64_t keepFrom = std::max<int64_t>(coreFirst_ - kHistory, heldFirst_);
  frames_.erase(frames_.begin(), frames_.begin() + (keepFrom - heldFirst_) * kKeyCount);
  heldFirst_ = keepFrom;
}

}  // namespace tono::refined
