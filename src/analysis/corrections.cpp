#include "analysis/corrections.h"

#include <cstdint>

namespace tono {
namespace {

constexpr double kLevelScale = 0.001;  // a level of 1000 leaves the magnitude as it is
constexpr int32_t kFramesAhead = 4;      // frames whose magnitudes are loaded ahead

// Truncates toward zero. Magnitudes and levels in their ranges never leave the 32-bit range;
// values from outside them (a hand-made spectrum file, a level above 1000) saturate instead of
// having no defined conversion.
int32_t TruncateToWord(double value) {
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

void ApplyLevels(Spectrum& spectrum, const int32_t levels[kNoteCount]) {
  if (!spectrum.store) return;
  hfmb& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    store.PrefetchMagnitudes(f + kFramesAhead);
    SpectrumFrame& frame = store.Current();
    for (int i = 0; i < kNoteCount; ++i) {
      const double weighted = static_cast<double>(frame.magnitude[i]) * levels[i];
      frame.magnitude[i] = TruncateToWord(weighted * kLevelScale);
    }
    FindPeakNote(frame);
    store.Advance();
  }
}

void Normalize(Spectrum& spectrum) {
  if (!spectrum.store) return;
  hfmb& store = *spectrum.store;
  store.Rewind();
  int32_t peak = 0;
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    store.PrefetchMagnitudes(f + kFramesAhead);
    const SpectrumFrame& frame = store.Current();
    const int32_t v = frame.magnitude[frame.peakNote];
    if (v > peak) peak = v;
    store.Advance();
  }
  // Nothing to scale: every magnitude stays 0, which gives no note.
  if (peak == 0) return;

  // Rounded to nearest; exact below 2^24.
  const float p = static_cast<float>(peak);
  store.Rewind();
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    store.PrefetchMagnitudes(f + kFramesAhead);
    SpectrumFrame& frame = store.Current();
    for (int i = 0; i < kNoteCount; ++i) {
      frame.magnitude[i] = TruncateToWord(frame.magnitude[i] * double{kNormalPeak} / p);
    }
    FindPeakNote(frame);
    store.Advance();
  }
}

}  // namespace tono
