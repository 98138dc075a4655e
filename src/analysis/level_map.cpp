// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/level_map.h"

#include <algorithm>
#include <cmath>

#include "analysis/corrections.h"

namespace tono {
namespace {

constexpr double kLevelOffset = 12;  // log2 of 4096
// Below this the magnitudes of a normalised spectrum are far under anything the note
// extraction keeps (velocity 0 lies at about 14.9): a 250th of the peak.
constexpr float kQuietLevel = 11;

}  // namespace

double MagnitudeLevel(int32_t magnitude) {
  // m + 1 in double: the largest magnitude plus one does not fit in 32 bits.
  return std::log(static_cast<double>(magnitude) + 1) / std::log(2.0) - kLevelOffset;
}

LevelMap LevelMapOf(Spectrum& spectrum, int32_t maxFrames) {
  LevelMap map;
  map.quiet = kQuietLevel;
  map.loud = static_cast<float>(MagnitudeLevel(kNormalPeak));
  const int32_t frames = spectrum.store != nullptr ? spectrum.frameCount : 0;
  const int32_t merged = std::max<int32_t>(1, (frames + maxFrames - 1) / std::max(maxFrames, 1));
  map.frameCount = (frames + merged - 1) / merged;
  map.frameSeconds = static_cast<double>(spectrum.samplesPerTick) * merged / kAnalysisRate;
  map.levels.assign(static_cast<std::size_t>(map.frameCount) * kNoteCount, -kLevelOffset);
  if (frames == 0) return map;
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    store.EnsureCursor();
    const SpectrumFrame& frame = store.Current();
    ++store.cursor;
    float* out = &map.levels[static_cast<std::size_t>(f / merged) * kNoteCount];
    for (int i = 0; i < kNoteCount; ++i) {
      out[i] = std::max(out[i], static_cast<float>(MagnitudeLevel(frame.magnitude[i])));
    }
  }
  return map;
}

}  // namespace tono
