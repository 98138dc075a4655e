// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's magnitudes on a log scale, for people to look at: the ASCII dump writes them,
// and a level map holds them frame by frame for a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/frame_store.h"

namespace tono {

// log2(magnitude + 1) - 12: a magnitude of 4095 shows as 0, 0 as -12, the normalised peak
// (2000000000) as about 18.9.
double MagnitudeLevel(int32_t magnitude);

// Levels by frame and note: what a finished analysis heard, on a scale of its own.
struct LevelMap {
  double frameSeconds = 0;  // time that one frame of `levels` covers
  int32_t frameCount = 0;
  std::vector<float> levels;  // frameCount x kNoteCount, note index 0 (C1) first in each frame
  // The range worth showing: at or below `quiet` nothing is heard, `loud` is the loudest.
  float quiet = 0;
  float loud = 1;

  float At(int32_t frame, int note) const {
    return levels[static_cast<std::size_t>(frame) * kNoteCount + note];
  }
};

// The levels (MagnitudeLevel) of a corrected spectrum, read front to back. A spectrum of more
// than `maxFrames` frames is shown in fewer, each the loudest of as many neighbouring frames as
// it takes to stay within `maxFrames`, so that a long recording costs no more memory than its
// picture can show.
LevelMap LevelMapOf(Spectrum& spectrum, int32_t maxFrames);

}  // namespace tono
