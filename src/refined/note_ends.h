// SPDX-License-Identifier: GPL-3.0-or-later
// The ends stage of the note picker: how long a started note lasts. A note is kept while its
// level stays within endDb of the level expected of it and within endBelowLoudestDb of the
// loudest note; its written end is earlier, where the level first falls offsetDb below the
// expected level. A steady tone is expected to stay at the level it started at; a struck one to
// go on decaying as it did in its first frames, so that it is followed until it is released.
#pragma once

#include <cstdint>

#include "refined/key_activations.h"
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
  float peak = 0.0f;        // dB, the largest level from the judged frame on, while measuring
  int64_t peakFrame = 0;
  float decay = 0.0f;       // dB a frame, once measured
};

enum class EndVerdict {
  kHolds,  // the note goes on (its written end may have been found)
  kEnds,   // the note ends before this frame
};

class NoteEnds {
 public:
  NoteEnds(const RefinedTuning& tuning, const KeyWindows& windows)
      : tuning_(tuning), windows_(windows) {}

  // Follows the held note of key index k through frame t of the recording, held frame i of
  // `a`, once its judged frame has passed: measures its decay, finds its written end.
  EndVerdict Follow(HeldNote& note, int k, const KeyActivations& a, int64_t i, int64_t t) const;

 private:
  const RefinedTuning& tuning_;
  const KeyWindows& windows_;
};

}  // namespace tono::refined
