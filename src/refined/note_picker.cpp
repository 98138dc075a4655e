// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_picker.h"

#include <algorithm>

#include "parallel/parallel_parts.h"
#include "refined/onset_candidates.h"

namespace tono::refined {

NotePicker::NotePicker(const RefinedTuning& tuning, int32_t chunkFrames, WorkerTeam* team)
    : tuning_(tuning),
      windows_(tuning_),
      chunkFrames_(std::max(chunkFrames, 1)),
      team_(team),
      chunks_(static_cast<size_t>(team != nullptr ? team->size() : 1)),
      decoder_(tuning_, windows_),
      starts_(kKeyCount) {
  const std::vector<float> silence(kKeyCount, 0.0f);
  for (int32_t i = 0; i < kLeadIn; ++i) Push(silence.data());
}

void NotePicker::Push(const float* amplitudes) {
  Hold(amplitudes);
  const int32_t chunks = static_cast<int32_t>(chunks_.size());
  const int64_t lastEnd = coreFirst_ + int64_t{chunks} * chunkFrames_;
  if (pushed_ >= lastEnd + kContext) Work(chunks, lastEnd, false);
}

void NotePicker::Hold(const float* amplitudes, int64_t frames) {
  frames_.insert(frames_.end(), amplitudes, amplitudes + frames * kKeyCount);
  pushed_ += frames;
}

int32_t NotePicker::ReadyChunks() {
  const int32_t chunks = static_cast<int32_t>(chunks_.size());
  const int64_t lastEnd = coreFirst_ + int64_t{chunks} * chunkFrames_;
  if (pushed_ < lastEnd + kContext) return 0;
  LayOut(chunks, lastEnd, false);
  return chunks;
}

void NotePicker::FindChunk(int32_t j) { FindCandidates(chunks_[static_cast<size_t>(j)], atEnd_); }

std::vector<PickedNote> NotePicker::Finish() {
  // What is left, in even chunks, one for each worker unless they would be short (a quarter
  // of the usual length): no worker waits long for another at the end.
  const int64_t left = pushed_ - coreFirst_;
  if (left > 0) {
    const int64_t most = static_cast<int64_t>(chunks_.size());
    const int64_t shortest = std::max(chunkFrames_ / 4, 1);
    const int32_t chunks = static_cast<int32_t>(std::min(most, (left + shortest - 1) / shortest));
    Work(chunks, pushed_, true);
  }
  std::vector<PickedNote> notes = decoder_.Finish(pushed_);
  for (PickedNote& n : notes) {
    n.onsetFrame -= kLeadIn;
    n.onset -= kLeadIn;
    n.endFrame -= kLeadIn;
  }
  return notes;
}

void NotePicker::FindCandidates(Chunk& chunk, bool atEnd) const {
  // The frames that the chunk's decisions look at: kHistory back, kContext on (to the end of
  // the recording, when that is nearer).
  const int64_t from = std::max(chunk.first - kHistory, heldFirst_);
  const int64_t to = std::min(chunk.end + kContext, pushed_);
  KeyActivations& a = chunk.activations;
  ComputeActivations(tuning_, windows_, &frames_[static_cast<size_t>(from - heldFirst_) * kKeyCount],
                     from, to - from, chunk.first, chunk.end, atEnd && to == pushed_, a);
  const OnsetCandidates candidates(tuning_, windows_, a);
  chunk.candidates.clear();
  for (int64_t t = chunk.first; t < chunk.end; ++t) {
    const int64_t i = t - from;
    for (int k = 0; k < kKeyCount; ++k) {
      if (!candidates.IsOnset(k, i)) continue;
      const int f = candidates.FundamentalOf(k, i);
      chunk.candidates.push_back({t, f, f == k || a.Rise(f, i) > tuning_.riseDb,
                                  candidates.OnsetTime(f, i), a.After(f, i)});
    }
  }
}

void NotePicker::Decode(const Chunk& chunk) {
  const KeyActivations& a = chunk.activations;
  auto next = chunk.candidates.begin();
  for (int64_t t = chunk.first; t < chunk.end; ++t) {
    for (KeyStart& s : starts_) s.starts = false;
    for (; next != chunk.candidates.end() && next->frame == t; ++next) {
      // A fundamental whose note is still held starts again only on a rise of its own.
      if (!next->own && decoder_.Holds(next->key)) continue;
      starts_[next->key] = {true, next->onsetTime, next->level};
    }
    decoder_.Step(t, starts_.data(), a, t - a.first, pushed_);
  }
}

void NotePicker::LayOut(int32_t chunks, int64_t lastEnd, bool atEnd) {
  // Chunks of the usual length, the last to `lastEnd`; at the end of the recording, even ones.
  const int64_t left = lastEnd - coreFirst_;
  for (int32_t j = 0; j < chunks; ++j) {
    chunks_[j].first = coreFirst_ + (atEnd ? left * j / chunks : int64_t{j} * chunkFrames_);
    chunks_[j].end = j + 1 < chunks ? coreFirst_ + (atEnd ? left * (j + 1) / chunks : int64_t{j + 1} * chunkFrames_)
                                    : lastEnd;
  }
  laidOut_ = chunks;
  lastEnd_ = lastEnd;
  atEnd_ = atEnd;
}

void NotePicker::Work(int32_t chunks, int64_t lastEnd, bool atEnd) {
  LayOut(chunks, lastEnd, atEnd);
  if (team_ != nullptr && chunks > 1) {
    RunParts(*team_, chunks, [&](int32_t j) { FindChunk(j); });
  } else {
    for (int32_t j = 0; j < chunks; ++j) FindChunk(j);
  }
  DecodeChunks();
}

void NotePicker::DecodeChunks() {
  for (int32_t j = 0; j < laidOut_; ++j) Decode(chunks_[j]);
  laidOut_ = 0;
  coreFirst_ = lastEnd_;
  if (atEnd_) return;
  // Keep the context that the next chunk looks back on.
  const int64_t keepFrom = std::max<int64_t>(coreFirst_ - kHistory, heldFirst_);
  frames_.erase(frames_.begin(), frames_.begin() + (keepFrom - heldFirst_) * kKeyCount);
  heldFirst_ = keepFrom;
}

}  // namespace tono::refined
