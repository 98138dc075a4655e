// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/analysis_stream.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "base/job_settings.h"

namespace tono {
namespace {

// One full-scale unit of the 16-bit scale.
constexpr float kFullScale = 32768.0f;
// Mixed values beyond this are clipped before resampling: far louder than anything the output
// can hold, and a huge or infinite value would spread through the filter; NaN counts as 0.
constexpr float kInputLimit = 4.0f;
// Resampled values taken from the resampler per call.
constexpr std::size_t kOutputBlock = 8192;

float Limited(float x) {
  if (std::isnan(x)) return 0.0f;
  return std::clamp(x, -kInputLimit, kInputLimit);
}

// Adding and taking away 1.5 * 2^23 leaves a float of less than 2^22 rounded to the nearest
// integer, ties to even, as lrint() rounds, in two operations that the loop vectorises.
constexpr float kRoundingShift = 12582912.0f;

// `value` is finite: the input was limited before the resampler.
int16_t ToSample(float value) {
  const float scaled = std::clamp(value * kFullScale, -kFullScale, kFullScale - 1.0f);
  return static_cast<int16_t>((scaled + kRoundingShift) - kRoundingShift);
}

[[noreturn]] void ResamplerFailed(soxr_error_t error) {
  throw std::runtime_error(std::string("resampler: ") + soxr_strerror(error));
}

}  // namespace

AnalysisStream::AnalysisStream(int32_t sourceRate, int32_t channels)
    : sourceRate_(sourceRate), channels_(channels) {
  if (sourceRate_ == kAnalysisRate) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  resampler_ = soxr_create(sourceRate_, kAnalysisRate, 1, &error, &io, &quality, &runtime);
  if (error != nullptr || resampler_ == nullptr) {
    soxr_delete(resampler_);
    throw std::bad_alloc();
  }
  resampled_.resize(kOutputBlock);
}

AnalysisStream::~AnalysisStream() { soxr_delete(resampler_); }

int64_t AnalysisStream::AnalysisLength(int64_t frames, int32_t sourceRate) {
  // In two parts, so that no product leaves 64 bits.
  return frames / sourceRate * kAnalysisRate + frames % sourceRate * kAnalysisRate / sourceRate;
}

void AnalysisStream::PushInterleaved(const float* samples, int64_t frames,
                                     std::vector<int16_t>& out) {
  mono_.resize(static_cast<std::size_t>(frames));
  const int32_t n = channels_;
  if (n == 1) {
    std::transform(samples, samples + frames, mono_.begin(), Limited);
  } else if (n == 2) {
    for (int64_t f = 0; f < frames; ++f) {
      mono_[f] = Limited((samples[2 * f] + samples[2 * f + 1]) / 2.0f);
    }
  } else {
    for (int64_t f = 0; f < frames; ++f) {
      const float* frame = samples + f * n;
      float sum = 0.0f;
      for (int32_t c = 0; c < n; ++c) sum += frame[c];
      mono_[f] = Limited(sum / static_cast<float>(n));
    }
  }
  framesPushed_ += frames;
  Resample(false, out);
}

void AnalysisStream::PushChannels(const float* const* channels, int64_t frames,
                                  std::vector<int16_t>& out) {
  mono_.assign(channels[0], channels[0] + frames);
  for (int32_t c = 1; c < channels_; ++c) {
    for (int64_t f = 0; f < frames; ++f) mono_[f] += channels[c][f];
  }
  for (float& x : mono_) x = Limited(x / static_cast<float>(channels_));
  framesPushed_ += frames;
  Resample(false, out);
}

void AnalysisStream::Finish(std::vector<int16_t>& out) {
  mono_.clear();
  Resample(true, out);
  // The resampler may give a value less than the frames allow: the end is silence.
  const int64_t length = AnalysisLength(framesPushed_, sourceRate_);
  out.insert(out.end(), static_cast<std::size_t>(length - emitted_), int16_t{0});
  emitted_ = length;
}

void AnalysisStream::Resample(bool last, std::vector<int16_t>& out) {
  if (resampler_ == nullptr) {
    Emit(mono_.data(), static_cast<int64_t>(mono_.size()), out);
    return;
  }
  const float* in = mono_.data();
  std::size_t left = mono_.size();
  // Input is taken until none is left; at the end, values are taken until the resampler has
  // given its last, which is when it fills less than a whole block.
  for (;;) {
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(resampler_, last ? nullptr : in, left, &used,
                                            resampled_.data(), resampled_.size(), &made);
    if (error != nullptr) ResamplerFailed(error);
    in += used;
    left -= used;
    Emit(resampled_.data(), static_cast<int64_t>(made), out);
    if (last ? made < resampled_.size() : left == 0) break;
  }
}

void AnalysisStream::Emit(const float* values, int64_t count, std::vector<int16_t>& out) {
  const int64_t allowed = AnalysisLength(framesPushed_, sourceRate_) - emitted_;
  const int64_t n = std::clamp<int64_t>(count, 0, allowed);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  std::transform(values, values + n, out.begin() + static_cast<std::ptrdiff_t>(at), ToSample);
  emitted_ += n;
}

}  // namespace tono
