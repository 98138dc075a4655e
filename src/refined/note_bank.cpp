// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "refined/vector_clones.h"

namespace tono::refined {
namespace {

constexpr int32_t kLanes = 8;  // independent partial sums: the loop maps onto vector registers
constexpr double kRate = kAnalysisRate;


// Three boxcars of `box` samples convolved: a bell of 3 * box - 2 samples. Each pass is a
// running sum over `box` values; the values are whole numbers, exact in double whatever the
// order of the additions.
std::vector<double> BellWindow(int32_t box) {
  const auto width = static_cast<size_t>(box);
  std::vector<double> w(1, 1.0);
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<double> next(w.size() + width - 1, 0.0);
    double sum = 0.0;
    for (size_t k = 0; k < next.size(); ++k) {
      if (k < w.size()) sum += w[k];
      if (k >= width) sum -= w[k - width];
      next[k] = sum;
    }
    w.swap(next);
  }
  return w;
}

// Eight partial sums, one per lane of a vector register (two halves where registers hold four).
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

float SumLanes(const float (&v)[kLanes]) {
  return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
}

// Cosine and sine sums of x against the two tables; the same sums on every instruction set.
TONO_VECTOR_CLONES void Correlate(const float* x, const float* cosine, const float* sine, int32_t length,
               float& c, float& s) {
  Lanes accC = {};
  Lanes accS = {};
  for (int32_t j = 0; j < length; j += kLanes) {
    Lanes v, wc, ws;
    std::memcpy(&v, x + j, sizeof v);
    std::memcpy(&wc, cosine + j, sizeof wc);
    std::memcpy(&ws, sine + j, sizeof ws);
    accC += v * wc;
    accS += v * ws;
  }
  float sumC[kLanes], sumS[kLanes];
  std::memcpy(sumC, &accC, sizeof sumC);
  std::memcpy(sumS, &accS, sizeof sumS);
  c = SumLanes(sumC);
  s = SumLanes(sumS);
}

}  // namespace

NoteBank::NoteBank(const RefinedTuning& tuning) {
  kernels_.resize(kKeyCount);
  for (int i = 0; i < kKeyCount; ++i) {
    const double f = KeyFrequency(kFirstKey + i);
    Kernel& k = kernels_[static_cast<size_t>(i)];
    while (kRate / std::ldexp(1.0, k.stream + 1) >= tuning.rateOverFrequency * f) ++k.stream;
    const double rate = kRate / std::ldexp(1.0, k.stream);
    const double seconds = std::min(tuning.periods / f, tuning.maxWindowSeconds);
    const int32_t box = std::max<int32_t>(1, static_cast<int32_t>(std::lround(seconds * rate / 3.0)));
    const std::vector<double> w = BellWindow(box);
    const int32_t n = static_cast<int32_t>(w.size());
    k.before = (n - 1) / 2;
    k.length = (n + kLanes - 1) / kLanes * kLanes;
    double sum = 0.0;
    for (double v : w) sum += v;
    const double omega = 2.0 * std::numbers::pi * f / rate;
    k.cosine.assign(static_cast<size_t>(k.length), 0.0f);
    k.sine.assign(static_cast<size_t>(k.length), 0.0f);
    for (int32_t j = 0; j < n; ++j) {
      const double scale = 2.0 * w[static_cast<size_t>(j)] / sum;
      k.cosine[static_cast<size_t>(j)] = static_cast<float>(scale * std::cos(omega * (j - k.before)));
      k.sine[static_cast<size_t>(j)] = static_cast<float>(scale * std::sin(omega * (j - k.before)));
    }
    streams_ = std::max(streams_, k.stream + 1);
  }
  before_.assign(static_cast<size_t>(streams_), 0);
  after_.assign(static_cast<size_t>(streams_), 0);
  for (const Kernel& k : kernels_) {
    const size_t s = static_cast<size_t>(k.stream);
    before_[s] = std::max(before_[s], k.before);
    after_[s] = std::max(after_[s], k.length - k.before);
  }
}

void NoteBank::Amplitudes(const SampleView* streams, int64_t centre, float* out) const {
  for (int i = 0; i < kKeyCount; ++i) {
    const Kernel& k = kernels_[static_cast<size_t>(i)];
    const float* x = streams[k.stream].At(CentreOn(k.stream, centre) - k.before);
    float c = 0.0f;
    float s = 0.0f;
    Correlate(x, k.cosine.data(), k.sine.data(), k.length, c, s);
    out[i] = std::sqrt(c * c + s * s);
  }
}

}  // namespace tono::refined
