// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis stream at 22050 / 2^s samples per second for s = 0 .. streams - 1, each halving
// low-passed by a half-band filter, built as the samples arrive.
//
// Sample m of stream s stands for analysis sample m * 2^s (the filters are centred, so there
// is no delay). Samples before the start of the recording are 0. A note is correlated on the
// slowest stream that still carries it, which makes the cost of every octave about the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tono::refined {

// Samples of one stream from `first` on; the caller drops what it no longer needs.
class SampleRun {
 public:
  // Starts with `zeros` zero samples before index 0.
  explicit SampleRun(int32_t zeros);
  int64_t first() const { return first_; }
  int64_t end() const { return first_ + static_cast<int64_t>(data_.size()); }
  // Pointer to sample `index`, first() <= index < end().
  const float* At(int64_t index) const { return data_.data() + (index - first_); }
  // Makes room for `n` more samples at the end and returns where they go.
  float* Extend(int64_t n) {
    const std::size_t at = data_.size();
    data_.resize(at + static_cast<std::size_t>(n));
    return data_.data() + at;
  }
  // Forgets the samples before `index` (kept while they are few, to move memory rarely).
  void DropBefore(int64_t index);

 private:
  std::vector<float> data_;
  int64_t first_;
};

class OctaveStreams {
 public:
  // `streams` rates; every stream keeps at least `zeros` zero samples before its start.
  OctaveStreams(int32_t streams, int32_t zeros);

  int32_t count() const { return static_cast<int32_t>(runs_.size()); }
  const SampleRun& Stream(int32_t s) const { return runs_[s]; }
  // Appends analysis samples and derives what the slower streams can take from them.
  void Push(const float* samples, int32_t n);
  // Forgets the samples of stream s before `index`, as far as the next slower stream is done
  // with them.
  void DropBefore(int32_t s, int64_t index);

  // Half the length of the filter: a halved sample needs this many faster samples either side.
  static constexpr int32_t kFilterReach = 11;

 private:
  void Derive(int32_t s);

  std::vector<SampleRun> runs_;
  std::vector<int64_t> next_;  // next sample index that stream s + 1 derives
  // The odd taps of the half-band filter, h[1], h[3], .. h[kFilterReach]; h[0] = 1/2, the other
  // even taps 0.
  std::vector<float> oddTaps_;
};

}  // namespace tono::refined
