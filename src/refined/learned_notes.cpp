// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/learned_notes.h"

#include <algorithm>

#include "refined/decibels.h"
#include "refined/key_model.h"

namespace tono::refined {

// Turns amplitudes into dB levels, runs the model over them in ranges, and decodes the activations
// into notes, with at most one held per key. Three frame counters order the work: decoded_ trails
// activeEnd_, which trails pushed_, because features and peak tests look at later frames. Push
// drives all of it alone; the stepped route is Take, PlanActivations, each ActivatePart, then
// CommitActivations, on the same buffers. Trim drops old rows, so each buffer is indexed from its
// own first frame. FinishScored works the tail and closes what still sounds.
LearnedNotes::LearnedNotes(const RefinedTuning& tuning, int32_t chunkFrames)
    : tuning_(tuning), windows_(tuning), chunkFrames_(std::max(chunkFrames, 1)), held_(kKeyCount) {}

void LearnedNotes::Push(const float* amplitudes) {
  Take(amplitudes, 1);
  // The chunk waits for kFeatureReach further frames, so the features of its last frame see the
  // levels after it.
  if (pushed_ - activeEnd_ >= chunkFrames_ + kFeatureReach) {
    Activate(activeEnd_ + chunkFrames_);
    Decode(activeEnd_ - kPeakFrames);
    Trim();
  }
}

void LearnedNotes::Take(const float* amplitudes, int64_t frames) {
  const size_t base = levels_.size();
  const size_t count = static_cast<size_t>(frames) * kKeyCount;
  levels_.resize(base + count);
  float* to = &levels_[base];
  for (size_t i = 0; i < count; ++i) to[i] = Decibels(amplitudes[i] + 1.0f);
  pushed_ += frames;
}

void LearnedNotes::Trim() {
  // Keep what the next chunk reads back: the features' reach, and the decoder's peaks.
  const int64_t keepLevels = std::max(activeEnd_ - kFeatureReach, levelsFirst_);
  levels_.erase(levels_.begin(), levels_.begin() + (keepLevels - levelsFirst_) * kKeyCount);
  levelsFirst_ = keepLevels;
  // Decoding resumes at decoded_, and its peak test looks kPeakFrames back. With activations up to
  // 2048, decoded_ is 2046 and the rows from 2044 stay.
  const int64_t keepActive = std::max(decoded_ - kPeakFrames, activeFirst_);
  onset_.erase(onset_.begin(), onset_.begin() + (keepActive - activeFirst_) * kKeyCount);
  sounding_.erase(sounding_.begin(), sounding_.begin() + (keepActive - activeFirst_) * kKeyCount);
  activeFirst_ = keepActive;
}

void LearnedNotes::Plan(int64_t to) {
  const size_t base = onset_.size();
  // Rows are appended at activeEnd_, so a plan must be committed before the next one. The zeros
  // matter: cells that KeyFeatures leaves out are not written afterwards. Resizing here also keeps
  // the storage in place while parts write to it side by side.
  onset_.resize(base + static_cast<size_t>(to - activeEnd_) * kKeyCount, 0.0f);
  sounding_.resize(onset_.size(), 0.0f);
  planTo_ = to;
}

void LearnedNotes::Activate(int64_t to) {
  Plan(to);
  if (scratch_.empty()) scratch_.resize(1);
  ActivateRange(activeEnd_, to, scratch_[0]);
  activeEnd_ = to;
}

int32_t LearnedNotes::PlanActivations() {
  // Every frame whose features' reach the frames held cover.
  const int64_t to = pushed_ - kFeatureReach;
  if (to <= activeEnd_) {
    planTo_ = activeEnd_;
    return 0;
  }
  Plan(to);
  // Rounded up: 300 new frames make three parts, of 128, 128 and 44.
  const int32_t parts = static_cast<int32_t>((to - activeEnd_ + kActivationPart - 1) / kActivationPart);
  if (scratch_.size() < static_cast<size_t>(parts)) scratch_.resize(static_cast<size_t>(parts));
  return parts;
}

void LearnedNotes::ActivatePart(int32_t part) {
  const int64_t from = activeEnd_ + part * kActivationPart;
  ActivateRange(from, std::min(from + kActivationPart, planTo_), scratch_[static_cast<size_t>(part)]);
}

void LearnedNotes::CommitActivations() {
  if (planTo_ <= activeEnd_) return;
  activeEnd_ = planTo_;
  Decode(activeEnd_ - kPeakFrames);
  Trim();
}

// Reads levels_ and writes the activations of frames [from, to) alone: parts side by side touch
// nothing in common but what they read.
void LearnedNotes::ActivateRange(int64_t from, int64_t to, Scratch& scratch) {
  const int64_t held = static_cast<int64_t>(levels_.size()) / kKeyCount;
  FeatureCells& cells = scratch.cells;
  cells.key.clear();
  cells.frame.clear();
  cells.values.clear();
  KeyFeatures(levels_.data(), held, from - levelsFirst_, to - levelsFirst_, windows_.lead.data(), cells);
  const size_t count = cells.key.size();
  scratch.onset.resize(count);
  scratch.sounding.resize(count);
  ModelActivations(cells.values.data(), static_cast<int64_t>(count), scratch.onset.data(),
                   scratch.sounding.data());
  for (size_t c = 0; c < count; ++c) {
    // Cell frames count from levelsFirst_, activation rows from activeFirst_: with these at 2000
    // and 2044, cell frame 50 is recording frame 2050, in row 6.
    const int64_t t = cells.frame[c] + levelsFirst_;
    const size_t at = static_cast<size_t>(t - activeFirst_) * kKeyCount + cells.key[c];
    onset_[at] = scratch.onset[c];
    sounding_[at] = scratch.sounding[c];
  }
}

float LearnedNotes::Level(int32_t k, int64_t t) const {
  // Frames outside those held take the nearest held level, whereas Onset and Sounding give 0
  // outside theirs.
  t = std::clamp<int64_t>(t, levelsFirst_, pushed_ - 1);
  return levels_[static_cast<size_t>(t - levelsFirst_) * kKeyCount + k];
}

float LearnedNotes::Onset(int32_t k, int64_t t) const {
  if (t < activeFirst_ || t >= activeEnd_) return 0.0f;
  return onset_[static_cast<size_t>(t - activeFirst_) * kKeyCount + k];
}

float LearnedNotes::Sounding(int32_t k, int64_t t) const {
  if (t < activeFirst_ || t >= activeEnd_) return 0.0f;
  return sounding_[static_cast<size_t>(t - activeFirst_) * kKeyCount + k];
}

void LearnedNotes::Close(int32_t k, int64_t end) {
  Held& h = held_[static_cast<size_t>(k)];
  h.open = false;
  if (end - h.onset < tuning_.learnedMinFrames) return;
  notes_.push_back({{h.onset, h.onsetTime, end, kFirstKey + k, h.level}, h.confidence});
}

// The centred window holds half of a sudden tone's amplitude at its start: the note starts where
// the level first comes within onsetDb of the level d frames after the activation's peak,
// between frames along the straight line.
double LearnedNotes::OnsetTime(int32_t k, int64_t t) const {
  const int32_t d = windows_.lead[static_cast<size_t>(k)];
  const float target = Level(k, t + d) - static_cast<float>(tuning_.onsetDb);
  int64_t j = std::max<int64_t>(t - d, 0);
  if (Level(k, j) >= target) return static_cast<double>(j);
  // The frame before j is under the target throughout, so the divisor below is positive. For a
  // target of 50 dB, with 44 at frame 9 and 52 at frame 10, the onset is 9 + 6/8 = 9.75.
  for (++j; j <= std::min(t + d, pushed_ - 1); ++j) {
    const float above = Level(k, j);
    if (above >= target) {
      const float below = Level(k, j - 1);
      return static_cast<double>(j - 1) + (target - below) / (above - below);
    }
  }
  return static_cast<double>(t);
}

void LearnedNotes::Open(int32_t k, int64_t onset, float confidence) {
  float level = Level(k, onset);
  for (int64_t t = onset + 1; t < onset + kLevelFrames; ++t) level = std::max(level, Level(k, t));
  held_[static_cast<size_t>(k)] = Held{true, onset, OnsetTime(k, onset), level, confidence};
}

void LearnedNotes::Decode(int64_t to) {
  const float onsetAt = static_cast<float>(tuning_.learnedOnset);
  const float swellAt = static_cast<float>(tuning_.learnedSwell);
  const float holdAt = static_cast<float>(tuning_.learnedHold);
  const float endBelow = static_cast<float>(tuning_.learnedEndDb);
  for (int64_t t = decoded_; t < to; ++t) {
    for (int32_t k = 0; k < kKeyCount; ++k) {
      Held& h = held_[static_cast<size_t>(k)];
      const float o = Onset(k, t);
      bool peak = o > onsetAt;
      // The largest nearby; of equal values, the first.
      for (int64_t j = t - kPeakFrames; peak && j < t; ++j) peak = Onset(k, j) < o;
      // With 0.8 at both frames 10 and 11, frame 10 passes here, while frame 11 fails the strict
      // comparison with frame 10 above.
      for (int64_t j = t + 1; peak && j <= t + kPeakFrames; ++j) peak = Onset(k, j) <= o;
      const float s = Sounding(k, t);
      // An onset that nothing sounds after (a release, a click) starts no note.
      if (peak && tuning_.learnedOnsetSounds) {
        peak = std::max({s, Sounding(k, t + 1), Sounding(k, t + 2)}) > holdAt;
      }
      if (peak) {
        if (h.open) Close(k, t);
        Open(k, t, o);
      } else if (h.open) {
        // It ends where its sounding activation lets go, or where its key's level falls
        // learnedEndDb under the level it started at (the activation holds on through much of
        // a decay).
        const bool fell = endBelow > 0.0f && Level(k, t) < h.level - endBelow;
        // The first kPeakFrames frames are exempt: a note from frame 100 can end here at 102 at
        // the earliest.
        if ((!(s > holdAt) || fell) && t - h.onset >= kPeakFrames) Close(k, t);
      } else if (s > swellAt && Sounding(k, t - 1) > swellAt) {
        // Two frames in a row must pass; the note starts at the first and takes the lower value,
        // so 0.7 then 0.9 gives 0.7. An earlier note of this key was closed by t - 1 at the
        // latest, so the two do not overlap.
        Open(k, t - 1, std::min(s, Sounding(k, t - 1)));
      }
    }
  }
  // With very small chunks `to` can be negative at first, and decoded_ must not go back.
  decoded_ = std::max(decoded_, to);
}

std::vector<PickedNote> LearnedNotes::Finish() {
  std::vector<PickedNote> notes;
  for (const ScoredNote& n : FinishScored()) notes.push_back(n.note);
  return notes;
}

std::vector<ScoredNote> LearnedNotes::FinishScored() {
  // The last frames are worked without the later context that Push waits for.
  if (activeEnd_ < pushed_) Activate(pushed_);
  Decode(pushed_);
  for (int32_t k = 0; k < kKeyCount; ++k) {
    if (held_[static_cast<size_t>(k)].open) Close(k, pushed_);
  }
  std::stable_sort(notes_.begin(), notes_.end(), [](const ScoredNote& a, const ScoredNote& b) {
    return a.note.key != b.note.key ? a.note.key < b.note.key : a.note.onsetFrame < b.note.onsetFrame;
  });
  // The list is given away, so a recording can be finished only once, by either method.
  return std::move(notes_);
}

}  // namespace tono::refined
