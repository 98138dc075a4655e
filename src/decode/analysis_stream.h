// SPDX-License-Identifier: GPL-3.0-or-later
// AnalysisStream: sound of any rate and channel count turned into the analysis stream that the
// engine reads: mono, 22050 samples per second, on the scale of a 16-bit recording, as integers.
//
// Blocks of float samples (full scale +-1.0, as libsndfile and plugin hosts deliver them) are
// pushed in; each push appends the analysis samples that the input so far completes. Per frame
// the channels are mixed by their mean; the mono signal is resampled to 22050 Hz by soxr at high
// quality (linear phase, its delay taken out, so analysis sample n lies at n / 22050 s of the
// source); each value times 32768 is rounded to the nearest integer and held to
// -32768..32767. A source at 22050 Hz is not resampled, so that 16-bit mono comes out as its
// own integers. After Finish() the stream holds exactly AnalysisLength() samples of the frames
// pushed.
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace tono {

class AnalysisStream {
 public:
  // The source rates taken, in samples per second.
  static constexpr int32_t kMinRate = 8000;
  static constexpr int32_t kMaxRate = 384000;

  // A stream for `channels` (1 or more) at `sourceRate` (kMinRate .. kMaxRate). Throws
  // std::bad_alloc when the resampler cannot be made.
  AnalysisStream(int32_t sourceRate, int32_t channels);
  ~AnalysisStream();
  AnalysisStream(const AnalysisStream&) = delete;
  AnalysisStream& operator=(const AnalysisStream&) = delete;

  static bool RateTaken(int64_t rate) { return rate >= kMinRate && rate <= kMaxRate; }
  // Analysis samples that `frames` source frames at `sourceRate` give: frames * 22050 / rate,
  // rounded down.
  static int64_t AnalysisLength(int64_t frames, int32_t sourceRate);

  // Pushes `frames` frames of interleaved samples and appends the samples they complete to `out`.
  void PushInterleaved(const float* samples, int64_t frames, std::vector<int16_t>& out);
  // The same with one block per channel, as plugin hosts deliver them.
  void PushChannels(const float* const* channels, int64_t frames, std::vector<int16_t>& out);
  // The input has ended: appends the rest of the samples. No push may follow.
  void Finish(std::vector<int16_t>& out);

  int32_t sourceRate() const { return sourceRate_; }
  int32_t channels() const { return channels_; }

 private:
  // Resamples (or passes) the mono block in mono_ and appends to `out`; `last` flushes.
  void Resample(bool last, std::vector<int16_t>& out);
  // Appends `count` resampled values, no more than the frames pushed so far allow.
  void Emit(const float* values, int64_t count, std::vector<int16_t>& out);

  int32_t sourceRate_;
  int32_t channels_;
  soxr* resampler_ = nullptr;  // none at 22050 Hz
  std::vector<float> mono_;      // the current block, mixed
  std::vector<float> resampled_;
  int64_t framesPushed_ = 0;
  int64_t emitted_ = 0;  // analysis samples appended so far
};

}  // namespace tono
