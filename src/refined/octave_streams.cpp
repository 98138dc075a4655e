// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/octave_streams.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tono::refined {
namespace {

// Kaiser shape of the half-band filter: about 73 dB against what would fold onto the notes a
// halved stream carries (up to a fifth of its rate), a passband flat within 0.003 dB.
constexpr double kKaiserBeta = 7.0;

double BesselI0(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

std::vector<float> HalfBandOddTaps() {
  constexpr int32_t reach = OctaveStreams::kFilterReach;
  std::vector<double> h(reach + 1, 0.0);
  double total = 0.5;
  for (int32_t j = 1; j <= reach; j += 2) {
    const double r = static_cast<double>(j) / reach;
    const double kaiser = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / BesselI0(kKaiserBeta);
    h[j] = std::sin(std::numbers::pi * j / 2.0) / (std::numbers::pi * j) * kaiser;
    total += 2.0 * h[j];
  }
  // Unit gain at 0 Hz.
  std::vector<float> taps;
  for (int32_t j = 1; j <= reach; j += 2) taps.push_back(static_cast<float>(h[j] / total));
  return taps;
}

}  // namespace

SampleRun::SampleRun(int32_t zeros) : first_(-zeros) {
  Reserve(zeros);
  std::fill_n(held_.data.get(), zeros, 0.0f);
  size_ = zeros;
}

void SampleRun::Fill(Buffer& buffer, int64_t capacity, const float* keep, int64_t kept) {
  if (capacity > buffer.capacity) {
    buffer.data.reset(new float[static_cast<std::size_t>(capacity)]);
    buffer.capacity = capacity;
  }
  std::copy_n(keep, kept, buffer.data.get());
}

void SampleRun::Reserve(int64_t n) {
  if (size_ + n <= held_.capacity) return;
  // Half as much again as needed: a run that grows by a little at a time moves rarely.
  Buffer grown;
  Fill(grown, std::max<int64_t>(size_ + n, held_.capacity + held_.capacity / 2), held_.data.get(), size_);
  held_ = std::move(grown);
}

void SampleRun::DropBefore(int64_t index) {
  const int64_t drop = index - first_;
  if (drop <= 0 || drop < size_ / 2) return;
  std::copy(held_.data.get() + drop, held_.data.get() + size_, held_.data.get());
  size_ -= drop;
  first_ = index;
}

void SampleRun::MoveOn(int64_t index, int64_t n) {
  const int64_t drop = std::clamp<int64_t>(index - first_, 0, size_);
  const int64_t kept = size_ - drop;
  Fill(spare_, kept + n, held_.data.get() + drop, kept);
  std::swap(held_, spare_);
  size_ = kept;
  first_ += drop;
}

OctaveStreams::OctaveStreams(int32_t streams, int32_t zeros)
    : next_(static_cast<size_t>(streams), 0), oddTaps_(HalfBandOddTaps()) {
  runs_.reserve(static_cast<size_t>(streams));
  for (int32_t s = 0; s < streams; ++s) runs_.emplace_back(zeros + 2 * kFilterReach);
}

void OctaveStreams::Push(const float* samples, int32_t n) {
  std::copy(samples, samples + n, Extend(n));
  DeriveSlower();
}

void OctaveStreams::DeriveSlower() {
  for (int32_t s = 0; s + 1 < count(); ++s) Derive(s);
}

void OctaveStreams::MoveOn(const int64_t* index, int64_t samples) {
  for (int32_t s = 0; s < count(); ++s) {
    const int64_t keep = s + 1 < count() ? std::min(index[s], 2 * next_[s] - kFilterReach) : index[s];
    // Stream s + 1 takes half of what stream s gains, and one sample more where it is odd.
    runs_[s].MoveOn(keep, samples + 1);
    samples = samples / 2 + 1;
  }
}

void OctaveStreams::Views(std::vector<SampleView>& views) const {
  views.resize(runs_.size());
  for (size_t s = 0; s < runs_.size(); ++s) views[s] = runs_[s].View();
}

void OctaveStreams::DropBefore(int32_t s, int64_t index) {
  if (s + 1 < count()) index = std::min(index, 2 * next_[s] - kFilterReach);
  runs_[s].DropBefore(index);
}

void OctaveStreams::Derive(int32_t s) {
  const SampleRun& in = runs_[s];
  SampleRun& out = runs_[s + 1];
  // Sample m of the slower stream needs faster samples up to 2m + kFilterReach.
  const int64_t first = next_[s];
  const int64_t end = std::max(first, (in.end() - kFilterReach + 1) / 2);
  float* to = out.Extend(end - first);
  constexpr int32_t taps = (kFilterReach + 1) / 2;
  float h[taps];
  for (int32_t t = 0; t < taps; ++t) h[t] = oddTaps_[t];
  for (int64_t m = first; m < end; ++m) {
    const float* centre = in.At(2 * m);
    float sum = 0.5f * centre[0];
    for (int32_t t = 0; t < taps; ++t) sum += h[t] * (centre[2 * t + 1] + centre[-2 * t - 1]);
    to[m - first] = sum;
  }
  next_[s] = end;
}

}  // namespace tono::refined
