// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/onset_candidates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "refined/decibels.h"

namespace tono::refined {
namespace {

// Harmonics 2 to 8 in semitones above the fundamental, to the nearest key.
constexpr int32_t kHarmonicOffsets[kHarmonicCount] = {12, 19, 24, 28, 31, 34, 36};

}  // namespace

OnsetCandidates::OnsetCandidates(const RefinedTuning& tuning, const KeyWindows& windows,
                                 const KeyActivations& activations)
    : p_(tuning),
      w_(windows),
      a_(activations),
      drumAbove_(static_cast<float>(std::pow(10.0, tuning.drumAboveKeysDb / 20.0))),
      noiseEvenDb_(static_cast<float>(10.0 * std::log10(std::max(tuning.noiseFlatness, 1e-9)))) {}

bool OnsetCandidates::KeyPeak(int k, int64_t i) const {
  const float a = a_.After(k, i);
  return (k + 1 >= kKeyCount || a >= a_.After(k + 1, i)) && (k == 0 || a >= a_.After(k - 1, i));
}

// A source: a key peak of `after` near the loudest, within a few frames of i.
bool OnsetCandidates::SourceNear(int k, int64_t i) const {
  for (int64_t j = i - p_.sourceSpanFrames; j <= i + p_.sourceSpanFrames; ++j) {
    const int64_t c = a_.Clamp(j);
    if (KeyPeak(k, c) && a_.After(k, c) > a_.loudestNear[c] - p_.sourceBelowLoudestDb) return true;
  }
  return false;
}

bool OnsetCandidates::IsOnset(int k, int64_t i) const {
  const RefinedTuning& p = p_;
  const int64_t n = a_.frames;
  const float r = a_.Rise(k, i);
  if (!(r > p.riseDb)) return false;
  // The largest rise nearby; of equal rises (a level that steps), the first.
  for (int64_t j = std::max<int64_t>(0, i - p.peakFrames); j < i; ++j) {
    if (a_.Rise(k, j) >= r) return false;
  }
  for (int64_t j = i + 1; j <= std::min(n - 1, i + p.peakFrames); ++j) {
    if (a_.Rise(k, j) > r) return false;
  }
  const float a = a_.After(k, i);
  if (!(a > a_.loudestNear[i] - p.belowLoudestDb) || !(a > p.floorDb)) return false;
  if (p.floorMarginDb > 0.0 && !(a > a_.Floor(k, i) + p.floorMarginDb)) return false;
  if (!KeyPeak(k, i)) return false;
  float around = -a;
  for (int j = -p.tonalKeys; j <= p.tonalKeys; ++j) {
    around += a_.After(std::clamp(k + j, 0, kKeyCount - 1), i);
  }
  const float tonal = a - around / (2 * p.tonalKeys);
  if (!(tonal > p.tonalDb)) return false;
  // Over a drum, a tone must stand out the more.
  const int64_t judged = a_.Clamp(i + w_.lead[static_cast<size_t>(k)]);
  if (a_.drumNear[judged] > p.drumFrameShare &&
      (!(tonal > p.drumTonalDb) || !(a_.Amp(k, judged) > a_.Perc(k, judged) * drumAbove_))) {
    return false;
  }
  // Noise within the key's window at the judged frame: chance peaks pass a small margin.
  if (p.noiseFlatness > 0.0 && !(tonal > p.noiseTonalDb)) {
    const int32_t half = w_.noiseSpan[static_cast<size_t>(k)];
    for (int64_t j = judged - half; j <= judged + half; ++j) {
      if (a_.evenness[a_.Clamp(j)] > noiseEvenDb_) return false;
    }
  }
  for (int h = 0; h < kHarmonicCount; ++h) {
    const int32_t o = kHarmonicOffsets[h];
    if (k >= o && a_.After(k - o, i) + p.harmonicDb[h] >= a && SourceNear(k - o, i) &&
        (h + 2 < p.risingSourceFrom || RisesNear(k - o, i))) {
      return false;
    }
  }
  return true;
}

bool OnsetCandidates::RisesNear(int k, int64_t i) const {
  const int64_t n = a_.frames;
  for (int64_t j = std::max<int64_t>(0, i - p_.peakFrames); j <= std::min(n - 1, i + p_.peakFrames); ++j) {
    if (a_.Rise(k, j) > p_.fundamentalRiseDb) return true;
  }
  return false;
}

// A candidate whose fundamental is weaker than itself: an octave or a twelfth below, a key
// peak that rises now too, and with that fundamental's other partial (the twelfth above it,
// or the octave) there as well, which this candidate's own harmonics would not give.
int OnsetCandidates::FundamentalOf(int k, int64_t i) const {
  if (p_.fundamentalDb <= 0.0) return k;
  const float a = a_.After(k, i);
  for (const auto& [below, other] : {std::pair{12, 19}, std::pair{19, 12}}) {
    const int f = k - below;
    const int q = f + other;
    if (f < 0 || q >= kKeyCount) continue;
    if (a_.After(f, i) > a - p_.fundamentalDb && KeyPeak(f, i) && RisesNear(f, i) &&
        a_.After(q, i) > a - p_.fundamentalPartialDb && KeyPeak(q, i)) {
      return f;
    }
  }
  return k;
}

float OnsetCandidates::RawLevel(int k, int64_t i) const { return Decibels(a_.Amp(k, i) + 1.0f); }

double OnsetCandidates::OnsetTime(int k, int64_t i) const {
  const int64_t n = a_.frames;
  const int64_t b0 = a_.first;
  const int32_t d = w_.lead[static_cast<size_t>(k)];
  const float target = static_cast<float>(RawLevel(k, a_.Clamp(i + d)) - p_.onsetDb);
  int64_t j = std::max<int64_t>(i - d, 0);
  if (RawLevel(k, j) >= target) return static_cast<double>(b0 + j);
  for (++j; j <= std::min(i + d, n - 1); ++j) {
    const float above = RawLevel(k, j);
    if (above >= target) {
      const float below = RawLevel(k, j - 1);
      return static_cast<double>(b0 + j - 1) + (target - below) / (above - below);
    }
  }
  return static_cast<double>(b0 + i);
}

}  // namespace tono::refined
