// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/key_activations.h"

#include <algorithm>
#include <cmath>

#include "refined/decibels.h"
#include "refined/sliding_median.h"

namespace tono::refined {
namespace {

// out[i] = the largest of in[i - span .. i + span], the ends repeated.
void NearestLargest(const std::vector<float>& in, int32_t span, std::vector<float>& out) {
  const int64_t n = static_cast<int64_t>(in.size());
  out.resize(in.size());
  for (int64_t i = 0; i < n; ++i) {
    float m = in[i];
    for (int64_t j = i - span; j <= i + span; ++j) m = std::max(m, in[std::clamp<int64_t>(j, 0, n - 1)]);
    out[i] = m;
  }
}

// Tones kept, drums damped: medians along time and across the keys, a Wiener-like mask from
// the two, then the level in dB.
void SplitDrums(const float* frames, KeyActivations& a) {
  const int64_t n = a.frames;
  // Eight keys at a time along time, eight frames at a time across the keys.
  for (int k = 0; k < kKeyCount; k += kMedianLanes) {
    const float* in[kMedianLanes];
    float* out[kMedianLanes];
    for (int l = 0; l < kMedianLanes; ++l) {
      const int q = std::min(k + l, kKeyCount - 1);
      in[l] = &a.amp[q * n];
      out[l] = &a.harm[q * n];
    }
    SlidingMedians(kHarmonicMedianFrames, in, 1, n, out, 1);
  }
  for (int64_t i = 0; i < n; i += kMedianLanes) {
    const float* in[kMedianLanes];
    float* out[kMedianLanes];
    for (int l = 0; l < kMedianLanes; ++l) {
      const int64_t f = std::min<int64_t>(i + l, n - 1);
      in[l] = &frames[f * kKeyCount];
      out[l] = &a.perc[f * kKeyCount];
    }
    SlidingMedians(kPercussiveMedianKeys, in, 1, kKeyCount, out, 1);
  }
  for (int k = 0; k < kKeyCount; ++k) {
    for (int64_t i = 0; i < n; ++i) {
      const size_t c = static_cast<size_t>(k * n + i);
      const float h2 = a.harm[c] * a.harm[c];
      const float pk = a.perc[i * kKeyCount + k];
      const float p2 = pk * pk;
      const float tone = a.amp[c] * h2 / (h2 + p2 + 1e-12f);
      a.level[c] = Decibels(tone + 1.0f);
    }
  }
}

// Drum frames: where most keys are louder across the keys than along time; the most drum-like
// frame within drumSpanFrames.
void DrumFrames(const RefinedTuning& p, KeyActivations& a) {
  const int64_t n = a.frames;
  a.percussive.assign(static_cast<size_t>(n), 0.0f);
  for (int64_t i = 0; i < n; ++i) {
    int32_t count = 0;
    for (int k = p.drumKeysFrom; k < kKeyCount; ++k) {
      count += a.perc[i * kKeyCount + k] > a.harm[k * n + i] ? 1 : 0;
    }
    a.percussive[i] = static_cast<float>(count) / static_cast<float>(kKeyCount - p.drumKeysFrom);
  }
  NearestLargest(a.percussive, p.drumSpanFrames, a.drumNear);
}

void LoudestFrames(const RefinedTuning& p, KeyActivations& a) {
  const int64_t n = a.frames;
  a.loudest.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    float m = a.Level(0, i);
    for (int k = 1; k < kKeyCount; ++k) m = std::max(m, a.Level(k, i));
    a.loudest[i] = m;
  }
  NearestLargest(a.loudest, p.loudestSpanFrames, a.loudestNear);
}

// Noise-like frames: how even the key powers are, each per unit of its window's bandwidth
// (white noise gives the same to every key): the geometric over the arithmetic mean, in dB.
// Quiet frames are not judged.
void Evenness(const RefinedTuning& p, const KeyWindows& w, KeyActivations& a) {
  const int64_t n = a.frames;
  a.evenness.assign(static_cast<size_t>(n), -1000.0f);
  if (!(p.noiseFlatness > 0.0)) return;
  for (int64_t i = 0; i < n; ++i) {
    if (!(a.loudest[i] > p.floorDb)) continue;
    float dbSum = 0.0f;
    float powerSum = 0.0f;
    for (int k = 0; k < kKeyCount; ++k) {
      const float v = a.amp[k * n + i] + 1.0f;
      dbSum += Decibels(v) + w.noiseWeightDb[static_cast<size_t>(k)];
      powerSum += v * v * w.noiseWeight[static_cast<size_t>(k)];
    }
    a.evenness[i] = dbSum / kKeyCount - 0.5f * Decibels(powerSum / kKeyCount);
  }
}

// The floor of each key: the median of its mean level over blocks of frames around, most of
// them before. Blocks are counted from the start of the recording, so every chunk sees the
// same ones; those that reach before the held frames are never needed.
void LevelFloors(const RefinedTuning& p, int64_t decideFirst, int64_t decideEnd, bool atEnd,
                 KeyActivations& a) {
  const int64_t b0 = a.first;
  const int64_t n = a.frames;
  a.floor.assign(static_cast<size_t>(n) * kKeyCount, 0.0f);
  if (!(p.floorMarginDb > 0.0)) return;
  const int64_t firstBlock = (b0 + kFloorBlock - 1) / kFloorBlock;
  const int64_t endBlock = atEnd ? (b0 + n + kFloorBlock - 1) / kFloorBlock : (b0 + n) / kFloorBlock;
  const int64_t blocks = std::max<int64_t>(endBlock - firstBlock, 0);
  a.blockMean.assign(static_cast<size_t>(blocks) * kKeyCount, 0.0f);
  for (int k = 0; k < kKeyCount; ++k) {
    for (int64_t b = 0; b < blocks; ++b) {
      const int64_t from = (firstBlock + b) * kFloorBlock - b0;
      const int64_t to = std::min(from + kFloorBlock, n);
      float sum = 0.0f;
      for (int64_t j = from; j < to; ++j) sum += a.Level(k, j);
      a.blockMean[k * blocks + b] = sum / static_cast<float>(to - from);
    }
  }
  // Per key, a sorted window over the block means that slides with the decided frames.
  std::vector<float>& around = a.sortedMeans;
  for (int k = 0; k < kKeyCount; ++k) {
    const float* means = &a.blockMean[k * blocks];
    around.clear();
    int64_t inFirst = 0;  // the window holds means[inFirst .. inEnd)
    int64_t inEnd = 0;
    for (int64_t t = decideFirst; t < decideEnd; t += kFloorBlock - (t % kFloorBlock)) {
      const int64_t block = t / kFloorBlock;
      const int64_t lo = std::max(block - kFloorBlocksBefore, firstBlock) - firstBlock;
      const int64_t hi = std::min(block + kFloorBlocksAfter + 1, firstBlock + blocks) - firstBlock;
      if (inEnd == 0) inFirst = inEnd = lo;
      for (; inEnd < hi; ++inEnd) {
        around.insert(std::upper_bound(around.begin(), around.end(), means[inEnd]), means[inEnd]);
      }
      for (; inFirst < lo; ++inFirst) {
        around.erase(std::lower_bound(around.begin(), around.end(), means[inFirst]));
      }
      const float median = around[around.size() / 2];
      const int64_t last = std::min((block + 1) * kFloorBlock, decideEnd);
      for (int64_t j = t; j < last; ++j) a.floor[k * n + (j - b0)] = median;
    }
  }
}

// after: the level d frames on; before: the lowest, over the dip span, of the loudest of the
// key and its neighbours d frames back.
void Rises(const RefinedTuning& p, const KeyWindows& w, KeyActivations& a) {
  const int64_t n = a.frames;
  std::vector<float>& span = a.span;
  span.resize(static_cast<size_t>(n));
  for (int k = 0; k < kKeyCount; ++k) {
    const int32_t d = w.lead[static_cast<size_t>(k)];
    const int32_t dip = static_cast<int32_t>(std::lround(p.dipSpan * d));
    for (int64_t i = 0; i < n; ++i) {
      float m = a.Level(k, i);
      if (k > 0) m = std::max(m, a.Level(k - 1, i));
      if (k + 1 < kKeyCount) m = std::max(m, a.Level(k + 1, i));
      span[i] = m;
    }
    for (int64_t i = 0; i < n; ++i) {
      const int64_t from = a.Clamp(i - d);
      float before = span[from];
      for (int64_t j = from + 1; j <= std::min(from + dip, n - 1); ++j) before = std::min(before, span[j]);
      const float after = a.Level(k, a.Clamp(i + d));
      a.after[k * n + i] = after;
      a.rise[k * n + i] = after - before;
    }
  }
}

}  // namespace

KeyWindows::KeyWindows(const RefinedTuning& tuning) {
  // The shortest window (B7's) has the widest band: weights of at least 1 keep powers >= 1.
  const double shortest = tuning.periods / KeyFrequency(kFirstKey + kKeyCount - 1);
  for (int k = 0; k < kKeyCount; ++k) {
    const double window = std::min(tuning.periods / KeyFrequency(kFirstKey + k),
                                   tuning.maxWindowSeconds);
    noiseWeight.push_back(static_cast<float>(window / shortest));
    noiseWeightDb.push_back(static_cast<float>(10.0 * std::log10(window / shortest)));
    noiseSpan.push_back(static_cast<int32_t>(std::lround(window / 2 / kFrameSeconds)));
    lead.push_back(std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(tuning.onsetLead * window / kFrameSeconds))));
  }
}

int64_t KeyActivations::Clamp(int64_t i) const { return std::clamp<int64_t>(i, 0, frames - 1); }

void ComputeActivations(const RefinedTuning& tuning, const KeyWindows& windows,
                        const float* frameMajor, int64_t first, int64_t frames,
                        int64_t decideFirst, int64_t decideEnd, bool atEnd,
                        KeyActivations& out) {
  out.first = first;
  out.frames = frames;
  const size_t cells = static_cast<size_t>(frames) * kKeyCount;
  out.amp.resize(cells);
  out.harm.resize(cells);
  out.perc.resize(cells);
  out.level.resize(cells);
  out.after.resize(cells);
  out.rise.resize(cells);
  for (int64_t i = 0; i < frames; ++i) {
    for (int k = 0; k < kKeyCount; ++k) out.amp[k * frames + i] = frameMajor[i * kKeyCount + k];
  }
  SplitDrums(frameMajor, out);
  DrumFrames(tuning, out);
  LoudestFrames(tuning, out);
  Evenness(tuning, windows, out);
  LevelFloors(tuning, decideFirst, decideEnd, atEnd, out);
  Rises(tuning, windows, out);
}

}  // namespace tono::refined
