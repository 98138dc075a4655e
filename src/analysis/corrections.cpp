// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/corrections.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "parallel/parallel_parts.h"

namespace tono {
namespace {

constexpr double kLevelScale = 0.001;  // a level of 1000 leaves the magnitude as it is
constexpr int32_t kFramesAhead = 4;    // frames whose magnitudes are loaded ahead
// Frames that make a part worth a thread of its own: about a minute and a half at 20 ms.
constexpr int32_t kFramesPerPart = 4096;
constexpr int32_t kMaxParts = 64;

// Truncates toward zero. Magnitudes and levels in their ranges never leave the 32-bit range;
// values from outside them (a hand-made spectrum file, a level above 1000) saturate instead of
// having no defined conversion.
int32_t TruncateToWord(double value) {
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The parts that a pass over the frames is cut into: one for a disk store, whose window moves
// frame after frame, and for a store too small to share.
int32_t FrameParts(const Spectrum& spectrum, int32_t threads) {
  if (spectrum.store->onDisk) return 1;
  return std::clamp(std::min(threads, spectrum.frameCount / kFramesPerPart), 1, kMaxParts);
}

// Calls perFrame(frame, part) for every frame, `parts` consecutive runs of frames on as many
// threads (the calling one included). Every frame is touched by one call, so the result does
// not depend on the parts. The store's cursor ends past the last frame, as a sequential pass
// through it leaves it.
template <typename PerFrame>
void EachFrame(Spectrum& spectrum, int32_t parts, PerFrame perFrame) {
  FrameStore& store = *spectrum.store;
  const int32_t frames = spectrum.frameCount;
  if (parts <= 1) {
    store.Rewind();
    for (int32_t f = 0; f < frames; ++f) {
      store.PrefetchMagnitudes(f + kFramesAhead);
      perFrame(store.Current(), 0);
      store.Advance();
    }
    return;
  }
  RunParts(parts, [&](int32_t part) {
    const int32_t end = PartStart(frames, parts, part + 1);
    for (int32_t f = PartStart(frames, parts, part); f < end; ++f) {
      store.PrefetchMagnitudes(f + kFramesAhead);
      perFrame(store.FrameAt(f), part);
    }
  });
  store.cursor = frames;
}

}  // namespace

void ScaleFrame(SpectrumFrame& frame, float peak) {
  for (int i = 0; i < kNoteCount; ++i) {
    frame.magnitude[i] = TruncateToWord(frame.magnitude[i] * double{kNormalPeak} / peak);
  }
  FindPeakNote(frame);
}

void WeighMagnitudes(SpectrumFrame& frame, const int32_t levels[kNoteCount]) {
  for (int i = 0; i < kNoteCount; ++i) {
    const double weighted = static_cast<double>(frame.magnitude[i]) * levels[i];
    frame.magnitude[i] = TruncateToWord(weighted * kLevelScale);
  }
}

void ApplyLevels(Spectrum& spectrum, const int32_t levels[kNoteCount], int32_t threads) {
  if (!spectrum.store) return;
  EachFrame(spectrum, FrameParts(spectrum, threads), [levels](SpectrumFrame& frame, int32_t) {
    WeighMagnitudes(frame, levels);
    FindPeakNote(frame);
  });
}

int32_t LargestMagnitude(Spectrum& spectrum, int32_t threads) {
  if (!spectrum.store) return 0;
  const int32_t parts = FrameParts(spectrum, threads);
  std::vector<int32_t> partPeaks(static_cast<std::size_t>(parts), 0);
  EachFrame(spectrum, parts, [&partPeaks](const SpectrumFrame& frame, int32_t part) {
    int32_t& peak = partPeaks[static_cast<std::size_t>(part)];
    peak = std::max(peak, frame.magnitude[frame.peakNote]);
  });
  return *std::max_element(partPeaks.begin(), partPeaks.end());
}

void ScaleToPeak(Spectrum& spectrum, int32_t peak, int32_t threads) {
  // Nothing to scale: every magnitude stays 0, which gives no note.
  if (!spectrum.store || peak == 0) return;
  // Rounded to nearest; exact below 2^24.
  const float p = static_cast<float>(peak);
  EachFrame(spectrum, FrameParts(spectrum, threads),
            [p](SpectrumFrame& frame, int32_t) { ScaleFrame(frame, p); });
}

void Normalize(Spectrum& spectrum, int32_t threads) {
  ScaleToPeak(spectrum, LargestMagnitude(spectrum, threads), threads);
}

}  // namespace tono
