// SPDX-License-Identifier: GPL-3.0-or-later
// The ends stage of the note picker: how long a started note lasts. A note is kept while its
// level stays within endDb of the level it started at and within endBelowLoudestDb of the
// loudest note; its written end is earlier, where the level first falls offsetDb below its
// start (a decaying tone is heard as ended long before it reaches the noise).
#pragma once

#include <cstdint>

#include "refined/refined_tuning.h"

namespace tono::refined {

// A note that has started and not yet ended, in frames of the recording.
struct HeldNote {
  bool open = false;
  bool falling = false;     // the written end has been found
  int64_t onset = 0;        // the frame whose rise was judged an onset
  double onsetTime = 0.0;   // the written onset
  int64_t writtenEnd = 0;   // when falling
  float level = 0.0f;       // dB, the level just after the onset
};

enum class EndVerdict {
  kHolds,    // the note goes on
  kFalls,    // the note goes on; its written end is this frame
  kEnds,     // the note ends before this frame
};

// The verdict on a held note whose judged frame has passed, at a frame of level `level` (dB)
// where the loudest note is at `loudest`.
EndVerdict JudgeEnd(const RefinedTuning& tuning, const HeldNote& note, float level, float loudest);

}  // namespace tono::refined
