// SPDX-License-Identifier: GPL-3.0-or-later
// Spectra with known contents for the spectrum file tests.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"

namespace tono::testing {

// Magnitude of note `i` in frame `f`: spread over the whole range, with zeros and the largest
// value after normalisation among them.
inline int32_t KnownMagnitude(int32_t f, int i) {
  const uint32_t mixed =
      (static_cast<uint32_t>(f) * 2654435761u) ^ (static_cast<uint32_t>(i) * 40503u);
  if (mixed % 7 == 0) return 0;
  if (mixed % 11 == 0) return 2000000000;
  return static_cast<int32_t>(mixed % 2000000001u);
}

// Fills `spectrum` with `frames` frames of a computed spectrum at `samplesPerTick`: known
// magnitudes, their peak notes, and non-zero correlation sums.
inline void FillSpectrum(Spectrum& spectrum, int32_t frames, int32_t samplesPerTick, bool onDisk) {
  spectrum.useDiskStore = onDisk;
  spectrum.samplesPerTick = samplesPerTick;
  spectrum.ReplaceStore(frames);
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    SpectrumFrame& frame = store.Current();
    for (int i = 0; i < kNoteCount; ++i) {
      frame.sinSum[i] = f + i + 1;
      frame.cosSum[i] = -(f + i + 1);
      frame.magnitude[i] = KnownMagnitude(f, i);
    }
    frame.startSample = f * samplesPerTick;
    frame.samplesPerTick = samplesPerTick;
    FindPeakNote(frame);
    store.Advance();
  }
}

}  // namespace tono::testing
