// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/octave_streams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

SampleRun::SampleRun(int32_t zeros) : data_(static_cast<size_t>(zeros), 0.0f), first_(-zeros) {}

void SampleRun::DropBefore(int64_t index) {
  const int64_t drop = index - first_;
  if (drop <= 0 || drop < static_cast<int64_t>(data_.size()) / 2) return;
  data_.erase(data_.begin(), data_.begin() + drop);
  first_ = index;
}

OctaveStreams::OctaveStreams(int32_t streams, int32_t zeros)
    : next_(static_cast<size_t>(streams), 0), oddTaps_(HalfBandOddTaps()) {
  runs_.reserve(static_cast<size_t>(streams));
  for (int32_t s = 0; s < streams; ++s) runs_.emplace_back(zeros + 2 * kFilterReach);
}

void OctaveStreams::Push(const float* samples, int32_t n) {
  std::copy(samples, samples + n, runs_[0].Extend(n));
  for (int32_t s = 0; s + 1 < count(); ++s) Derive(s);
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
