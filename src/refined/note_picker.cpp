// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_picker.h"

#include <algorithm>
#include <cmath>

#include "refined/decibels.h"
#include "refined/sliding_median.h"

namespace tono::refined {
namespace {

// Harmonics 2 to 6 in semitones above the fundamental.
constexpr int32_t kHarmonicOffsets[kHarmonicCount] = {12, 19, 24, 28, 31};


int64_t Clamp(int64_t i, int64_t n) { return std::clamp<int64_t>(i, 0, n - 1); }

// out[i] = the largest of in[i - span .. i + span], the ends repeated.
void NearestLargest(const std::vector<float>& in, int32_t span, std::vector<float>& out) {
  const int64_t n = static_cast<int64_t>(in.size());
  out.resize(in.size());
  for (int64_t i = 0; i < n; ++i) {
    float m = in[i];
    for (int64_t j = i - span; j <= i + span; ++j) m = std::max(m, in[Clamp(j, n)]);
    out[i] = m;
  }
}

}  // namespace

NotePicker::NotePicker(const RefinedTuning& tuning, int32_t chunkFrames)
    : tuning_(tuning), chunkFrames_(std::max(chunkFrames, 1)), held_(kKeyCount) {
  for (int k = 0; k < kKeyCount; ++k) {
    const double window = std::min(tuning.periods / KeyFrequency(kFirstKey + k),
                                   tuning.maxWindowSeconds);
    // The shortest window (B7's) has the widest band: weights of at least 1 keep powers >= 1.
    const double shortest = tuning.periods / KeyFrequency(kFirstKey + kKeyCount - 1);
    noiseWeight_.push_back(static_cast<float>(window / shortest));
    noiseWeightDb_.push_back(static_cast<float>(10.0 * std::log10(window / shortest)));
    noiseSpan_.push_back(static_cast<int32_t>(std::lround(window / 2 / kFrameSeconds)));
    lead_.push_back(std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(tuning.onsetLead * window / kFrameSeconds))));
  }
}

void NotePicker::Push(const float* amplitudes) {
  frames_.insert(frames_.end(), amplitudes, amplitudes + kKeyCount);
  ++pushed_;
  if (pushed_ - coreFirst_ >= chunkFrames_ + kContext) Work(coreFirst_ + chunkFrames_, false);
}

std::vector<PickedNote> NotePicker::Finish() {
  if (coreFirst_ < pushed_) Work(pushed_, true);
  for (int32_t k = 0; k < kKeyCount; ++k) {
    const Held& h = held_[static_cast<size_t>(k)];
    if (!h.open) continue;
    // Still sounding at the end: it ends there, or where its judged level lies.
    const int64_t judged = h.onset + lead_[static_cast<size_t>(k)];
    if (pushed_ <= judged) {
      Close(k, judged, judged);
    } else {
      Close(k, pushed_, h.falling ? h.writtenEnd : pushed_);
    }
  }
  std::stable_sort(notes_.begin(), notes_.end(), [](const PickedNote& a, const PickedNote& b) {
    return a.key != b.key ? a.key < b.key : a.onsetFrame < b.onsetFrame;
  });
  return std::move(notes_);
}

void NotePicker::Close(int32_t k, int64_t end, int64_t writtenEnd) {
  Held& h = held_[static_cast<size_t>(k)];
  h.open = false;
  if (end - h.onset < tuning_.minFrames) return;
  if (static_cast<double>(std::min(writtenEnd, pushed_)) - h.onsetTime < tuning_.minWrittenFrames) return;
  notes_.push_back({h.onset, h.onsetTime, std::min(writtenEnd, pushed_), kFirstKey + k, h.level});
}

void NotePicker::Work(int64_t coreEnd, bool atEnd) {
  const RefinedTuning& p = tuning_;
  const int64_t b0 = heldFirst_;
  const int64_t n = pushed_ - b0;
  const size_t cells = static_cast<size_t>(n) * kKeyCount;
  // Key-major working arrays over the held frames; the percussive median is frame-major.
  std::vector<float>& amp = work_.amp;
  std::vector<float>& harm = work_.harm;
  std::vector<float>& perc = work_.perc;
  std::vector<float>& level = work_.level;
  amp.resize(cells);
  harm.resize(cells);
  perc.resize(cells);
  level.resize(cells);
  for (int64_t i = 0; i < n; ++i) {
    for (int k = 0; k < kKeyCount; ++k) amp[k * n + i] = frames_[i * kKeyCount + k];
  }
  // Eight keys at a time along time, eight frames at a time across the keys.
  for (int k = 0; k < kKeyCount; k += kMedianLanes) {
    const float* in[kMedianLanes];
    float* out[kMedianLanes];
    for (int l = 0; l < kMedianLanes; ++l) {
      const int q = std::min(k + l, kKeyCount - 1);
      in[l] = &amp[q * n];
      out[l] = &harm[q * n];
    }
    SlidingMedians(kHarmonicMedianFrames, in, 1, n, out, 1);
  }
  for (int64_t i = 0; i < n; i += kMedianLanes) {
    const float* in[kMedianLanes];
    float* out[kMedianLanes];
    for (int l = 0; l < kMedianLanes; ++l) {
      const int64_t f = std::min<int64_t>(i + l, n - 1);
      in[l] = &frames_[f * kKeyCount];
      out[l] = &perc[f * kKeyCount];
    }
    SlidingMedians(kPercussiveMedianKeys, in, 1, kKeyCount, out, 1);
  }
  // Tones kept, drums damped: a Wiener-like mask from the two medians, then the level in dB.
  for (int k = 0; k < kKeyCount; ++k) {
    for (int64_t i = 0; i < n; ++i) {
      const size_t c = static_cast<size_t>(k * n + i);
      const float h2 = harm[c] * harm[c];
      const float pk = perc[i * kKeyCount + k];
      const float p2 = pk * pk;
      const float tone = amp[c] * h2 / (h2 + p2 + 1e-12f);
      level[c] = Decibels(tone + 1.0f);
    }
  }
  const auto D = [&](int k, int64_t i) { return level[static_cast<size_t>(k * n + i)]; };
  // Drum frames: where most keys are louder across the keys than along time.
  std::vector<float>& percussive = work_.percussive;
  percussive.assign(static_cast<size_t>(n), 0.0f);
  for (int64_t i = 0; i < n; ++i) {
    int32_t count = 0;
    for (int k = p.drumKeysFrom; k < kKeyCount; ++k) {
      count += perc[i * kKeyCount + k] > harm[k * n + i] ? 1 : 0;
    }
    percussive[i] = static_cast<float>(count) / static_cast<float>(kKeyCount - p.drumKeysFrom);
  }
  // The most drum-like frame within drumSpanFrames.
  std::vector<float>& drumNear = work_.drumNear;
  NearestLargest(percussive, p.drumSpanFrames, drumNear);

  std::vector<float>& loudest = work_.loudest;
  std::vector<float>& loudestNear = work_.loudestNear;
  loudest.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    float m = D(0, i);
    for (int k = 1; k < kKeyCount; ++k) m = std::max(m, D(k, i));
    loudest[i] = m;
  }
  NearestLargest(loudest, p.loudestSpanFrames, loudestNear);

  // Noise-like frames: how even the key powers are, each per unit of its window's bandwidth
  // (white noise gives the same to every key): the geometric over the arithmetic mean, in dB.
  // Quiet frames are not judged.
  std::vector<float>& evenness = work_.evenness;
  evenness.assign(static_cast<size_t>(n), -1000.0f);
  if (p.noiseFlatness > 0.0) {
    for (int64_t i = 0; i < n; ++i) {
      if (!(loudest[i] > p.floorDb)) continue;
      float dbSum = 0.0f;
      float powerSum = 0.0f;
      for (int k = 0; k < kKeyCount; ++k) {
        const float a = amp[k * n + i] + 1.0f;
        dbSum += Decibels(a) + noiseWeightDb_[static_cast<size_t>(k)];
        powerSum += a * a * noiseWeight_[static_cast<size_t>(k)];
      }
      evenness[i] = dbSum / kKeyCount - 0.5f * Decibels(powerSum / kKeyCount);
    }
  }
  const float noiseEvenDb = static_cast<float>(10.0 * std::log10(std::max(p.noiseFlatness, 1e-9)));

  // The floor of each key: the median of its mean level over blocks of frames around, most of
  // them before. Blocks are counted from the start of the recording, so every chunk sees the
  // same ones; those that reach before the held frames are never needed.
  std::vector<float>& floor = work_.floor;
  std::vector<float>& blockMean = work_.blockMean;
  floor.assign(cells, 0.0f);
  if (p.floorMarginDb > 0.0) {
    const int64_t firstBlock = (b0 + kFloorBlock - 1) / kFloorBlock;
    const int64_t endBlock = atEnd ? (b0 + n + kFloorBlock - 1) / kFloorBlock : (b0 + n) / kFloorBlock;
    const int64_t blocks = std::max<int64_t>(endBlock - firstBlock, 0);
    blockMean.assign(static_cast<size_t>(blocks) * kKeyCount, 0.0f);
    for (int k = 0; k < kKeyCount; ++k) {
      for (int64_t b = 0; b < blocks; ++b) {
        const int64_t from = (firstBlock + b) * kFloorBlock - b0;
        const int64_t to = std::min(from + kFloorBlock, n);
        float sum = 0.0f;
        for (int64_t j = from; j < to; ++j) sum += D(k, j);
        blockMean[k * blocks + b] = sum / static_cast<float>(to - from);
      }
    }
    // Per key, a sorted window over the block means that slides with the decided frames.
    std::vector<float>& around = work_.window;
    for (int k = 0; k < kKeyCount; ++k) {
      const float* means = &blockMean[k * blocks];
      around.clear();
      int64_t inFirst = 0;  // the window holds means[inFirst .. inEnd)
      int64_t inEnd = 0;
      for (int64_t t = coreFirst_; t < coreEnd; t += kFloorBlock - (t % kFloorBlock)) {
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
        const int64_t last = std::min((block + 1) * kFloorBlock, coreEnd);
        for (int64_t j = t; j < last; ++j) floor[k * n + (j - b0)] = median;
      }
    }
  }

  // after: the level d frames on; before: the lowest, over the dip span, of the loudest of the
  // key and its neighbours d frames back.
  std::vector<float>& after = work_.after;
  std::vector<float>& rise = work_.rise;
  std::vector<float>& span = work_.span;
  after.resize(cells);
  rise.resize(cells);
  span.resize(static_cast<size_t>(n));
  for (int k = 0; k < kKeyCount; ++k) {
    const int32_t d = lead_[static_cast<size_t>(k)];
    const int32_t dip = static_cast<int32_t>(std::lround(p.dipSpan * d));
    for (int64_t i = 0; i < n; ++i) {
      float m = D(k, i);
      if (k > 0) m = std::max(m, D(k - 1, i));
      if (k + 1 < kKeyCount) m = std::max(m, D(k + 1, i));
      span[i] = m;
    }
    for (int64_t i = 0; i < n; ++i) {
      const int64_t from = Clamp(i - d, n);
      float before = span[from];
      for (int64_t j = from + 1; j <= std::min(from + dip, n - 1); ++j) before = std::min(before, span[j]);
      const float a = D(k, Clamp(i + d, n));
      after[k * n + i] = a;
      rise[k * n + i] = a - before;
    }
  }
  const auto After = [&](int k, int64_t i) { return after[static_cast<size_t>(k * n + i)]; };
  const auto keyPeak = [&](int k, int64_t i) {
    const float a = After(k, i);
    return (k + 1 >= kKeyCount || a >= After(k + 1, i)) && (k == 0 || a >= After(k - 1, i));
  };
  // A source: a key peak of `after` near the loudest, within a few frames of i.
  const auto sourceNear = [&](int k, int64_t i) {
    for (int64_t j = i - p.sourceSpanFrames; j <= i + p.sourceSpanFrames; ++j) {
      const int64_t c = Clamp(j, n);
      if (keyPeak(k, c) && After(k, c) > loudestNear[c] - p.sourceBelowLoudestDb) return true;
    }
    return false;
  };

  const float drumAbove = static_cast<float>(std::pow(10.0, p.drumAboveKeysDb / 20.0));
  const auto onset = [&](int k, int64_t i) {
    const float r = rise[k * n + i];
    if (!(r > p.riseDb)) return false;
    // The largest rise nearby; of equal rises (a level that steps), the first.
    for (int64_t j = std::max<int64_t>(0, i - p.peakFrames); j < i; ++j) {
      if (rise[k * n + j] >= r) return false;
    }
    for (int64_t j = i + 1; j <= std::min(n - 1, i + p.peakFrames); ++j) {
      if (rise[k * n + j] > r) return false;
    }
    const float a = After(k, i);
    if (!(a > loudestNear[i] - p.belowLoudestDb) || !(a > p.floorDb)) return false;
    if (p.floorMarginDb > 0.0 && !(a > floor[k * n + i] + p.floorMarginDb)) return false;
    if (!keyPeak(k, i)) return false;
    float around = -a;
    for (int j = -p.tonalKeys; j <= p.tonalKeys; ++j) {
      around += After(std::clamp(k + j, 0, kKeyCount - 1), i);
    }
    const float tonal = a - around / (2 * p.tonalKeys);
    if (!(tonal > p.tonalDb)) return false;
    // Over a drum, a tone must stand out the more.
    const int64_t judged = Clamp(i + lead_[static_cast<size_t>(k)], n);
    if (drumNear[judged] > p.drumFrameShare &&
        (!(tonal > p.drumTonalDb) ||
         !(amp[k * n + judged] > perc[judged * kKeyCount + k] * drumAbove))) {
      return false;
    }
    // Noise within the key's window at the judged frame: chance peaks pass a small margin.
    if (p.noiseFlatness > 0.0 && !(tonal > p.noiseTonalDb)) {
      const int32_t half = noiseSpan_[static_cast<size_t>(k)];
      for (int64_t j = judged - half; j <= judged + half; ++j) {
        if (evenness[Clamp(j, n)] > noiseEvenDb) return false;
      }
    }
    for (int h = 0; h < kHarmonicCount; ++h) {
      const int32_t o = kHarmonicOffsets[h];
      if (k >= o && After(k - o, i) + p.harmonicDb[h] >= a && sourceNear(k - o, i)) {
        return false;
      }
    }
    return true;
  };

  // Where the note starts, in frames: the centred window holds half of a sudden tone's amplitude
  // at its start, so the level first comes within onsetDb (6 dB) of the level it rises to there;
  // between frames along the straight line.
  const auto raw = [&](int k, int64_t j) {
    return Decibels(amp[static_cast<size_t>(k * n + j)] + 1.0f);
  };
  const auto onsetTime = [&](int k, int64_t i) {
    const int32_t d = lead_[static_cast<size_t>(k)];
    const float target = raw(k, Clamp(i + d, n)) - p.onsetDb;
    int64_t j = std::max<int64_t>(i - d, 0);
    if (raw(k, j) >= target) return static_cast<double>(b0 + j);
    for (++j; j <= std::min(i + d, n - 1); ++j) {
      const float above = raw(k, j);
      if (above >= target) {
        const float below = raw(k, j - 1);
        return static_cast<double>(b0 + j - 1) + (target - below) / (above - below);
      }
    }
    return static_cast<double>(b0 + i);
  };

  // A candidate whose fundamental is weaker than itself: an octave or a twelfth below, a key
  // peak that rises now too, and with that fundamental's other partial (the twelfth above it,
  // or the octave) there as well, which this candidate's own harmonics would not give.
  const auto risesNear = [&](int k, int64_t i) {
    for (int64_t j = std::max<int64_t>(0, i - p.peakFrames); j <= std::min(n - 1, i + p.peakFrames); ++j) {
      if (rise[k * n + j] > p.fundamentalRiseDb) return true;
    }
    return false;
  };
  const auto fundamentalOf = [&](int k, int64_t i) {
    if (p.fundamentalDb <= 0.0) return k;
    const float a = After(k, i);
    for (const auto& [below, other] : {std::pair{12, 19}, std::pair{19, 12}}) {
      const int f = k - below;
      const int q = f + other;
      if (f < 0 || q >= kKeyCount) continue;
      if (After(f, i) > a - p.fundamentalDb && keyPeak(f, i) && risesNear(f, i) &&
          After(q, i) > a - p.fundamentalPartialDb && keyPeak(q, i)) {
        return f;
      }
    }
    return k;
  };

  // Follow each key through the decided frames, in order.
  std::vector<uint8_t>& starting = work_.starting;
  for (int64_t t = coreFirst_; t < coreEnd; ++t) {
    const int64_t i = t - b0;
    starting.assign(kKeyCount, 0);
    for (int k = 0; k < kKeyCount; ++k) {
      if (!onset(k, i)) continue;
      const int f = fundamentalOf(k, i);
      // A fundamental whose note is still held starts again only on a rise of its own.
      if (f != k && held_[static_cast<size_t>(f)].open && !(rise[f * n + i] > p.riseDb)) continue;
      starting[f] = 1;
    }
    for (int k = 0; k < kKeyCount; ++k) {
      Held& h = held_[static_cast<size_t>(k)];
      const bool starts = starting[k] != 0;
      if (h.open) {
        const int64_t judged = h.onset + lead_[static_cast<size_t>(k)];
        if (t < judged) {
          if (starts) Close(k, judged, judged);
        } else {
          const float v = D(k, i);
          if (starts || !(v > h.level - p.endDb) || !(v > loudest[i] - p.endBelowLoudestDb)) {
            Close(k, t, h.falling ? h.writtenEnd : t);
          } else if (!h.falling && !(v > h.level - p.offsetDb)) {
            h.falling = true;
            h.writtenEnd = t;
          }
        }
      }
      if (starts) h = Held{true, false, t, onsetTime(k, i), 0, After(k, i)};
    }
  }
  coreFirst_ = coreEnd;
  if (atEnd) return;
  // Keep the context that the next chunk looks back on.
  const int64_t keepFrom = std::max<int64_t>(coreFirst_ - kHistory, heldFirst_);
  frames_.erase(frames_.begin(), frames_.begin() + (keepFrom - heldFirst_) * kKeyCount);
  heldFirst_ = keepFrom;
}

}  // namespace tono::refined
