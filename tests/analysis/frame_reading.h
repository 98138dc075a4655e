// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a spectrum back the way the later stages do: a sequential pass that copies each record.
#pragma once

#include <vector>

#include "analysis/frame_store.h"

namespace tono::testing {

inline std::vector<SpectrumFrame> ReadFrames(Spectrum& spectrum) {
  std::vector<SpectrumFrame> frames;
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    store.EnsureCursor();
    frames.push_back(store.Current());
    ++store.cursor;
  }
  return frames;
}

}  // namespace tono::testing
