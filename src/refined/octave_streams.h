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
#include <memory>
#include <vector>

namespace tono::refined {

// Where samples of a stream are read: sample `index` at At(index). It stays valid while the run
// that gave it neither drops nor moves the samples (SampleRun).
struct SampleView {
  const float* data = nullptr;  // sample `first`
  int64_t first = 0;
  const float* At(int64_t index) const { return data + (index - first); }
};

// Samples of one stream from `first` on; the caller drops what it no longer needs.
//
// Appending within the room that Reserve() made moves nothing, and MoveOn() goes on in a second
// buffer, so another thread may read the samples held before (through a SampleView) while the
// caller appends the next ones: a team computes frames while the caller filters on.
class SampleRun {
 public:
  // Starts with `zeros` zero samples before index 0.
  explicit SampleRun(int32_t zeros);
  int64_t first() const { return first_; }
  int64_t end() const { return first_ + size_; }
  // Pointer to sample `index`, first() <= index < end().
  const float* At(int64_t index) const { return held_.data.get() + (index - first_); }
  SampleView View() const { return {held_.data.get(), first_}; }
  // Makes room for `n` more samples at the end and returns where they go.
  float* Extend(int64_t n) {
    if (size_ + n > held_.capacity) Reserve(n);
    float* to = held_.data.get() + size_;
    size_ += n;
    return to;
  }
  // Room for `n` more samples, so that appending them moves nothing.
  void Reserve(int64_t n);
  // Forgets the samples before `index` (kept while they are few, to move memory rarely).
  void DropBefore(int64_t index);
  // Forgets the samples before `index` and holds the rest in the other buffer, with room for
  // `n` more: what a view taken before shows stays as it is until the next MoveOn().
  void MoveOn(int64_t index, int64_t n);

 private:
  struct Buffer {
    std::unique_ptr<float[]> data;
    int64_t capacity = 0;
  };
  // `buffer` with room for `capacity` samples, of which the first `kept` copied from `keep`.
  static void Fill(Buffer& buffer, int64_t capacity, const float* keep, int64_t kept);

  Buffer held_;   // samples first_ .. end() - 1
  Buffer spare_;  // the samples held before the last MoveOn()
  int64_t size_ = 0;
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
  // The same in two steps: where `n` more analysis samples go, and, once they are written
  // there, what the slower streams take from them.
  float* Extend(int32_t n) { return runs_[0].Extend(n); }
  void DeriveSlower();
  // Forgets the samples of stream s before `index`, as far as the next slower stream is done
  // with them.
  void DropBefore(int32_t s, int64_t index);
  // MoveOn() of every stream: the samples of stream s from index[s] on (as far as the next
  // slower stream is done with them), with room for what `samples` more analysis samples derive.
  void MoveOn(const int64_t* index, int64_t samples);
  // Where the streams' samples are read now.
  void Views(std::vector<SampleView>& views) const;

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
