// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_ends.h"

#include <algorithm>

namespace tono::refined {

EndVerdict NoteEnds::Follow(HeldNote& note, int k, const KeyActivations& a, int64_t i,
                            int64_t t) const {
  const RefinedTuning& p = tuning_;
  const int64_t judged = note.onset + windows_.lead[static_cast<size_t>(k)];
  const int64_t measured = judged + p.decayFrames;
  const auto expected = [&](int64_t frame) {
    const float fallen = note.decay * static_cast<float>(std::max<int64_t>(frame - measured, 0));
    return note.level - std::min(fallen, static_cast<float>(p.decayRangeDb));
  };
  const float level = a.Level(k, i);
  if (t <= measured) {
    // The decay: from the largest level of the first frames (the level may still grow just
    // after the judged frame) to the level at their end.
    if (t == judged || level > note.peak) {
      note.peak = level;
      note.peakFrame = t;
    }
    if (t == measured && t > note.peakFrame) {
      note.decay = std::clamp((note.peak - level) / static_cast<float>(t - note.peakFrame), 0.0f,
                              static_cast<float>(p.maxDecayDb));
    }
  }
  if (!note.falling && !(level > expected(t) - p.offsetDb)) {
    note.falling = true;
    note.writtenEnd = t;
  }
  if (!(level > expected(t) - p.endDb) || !(level > a.loudest[i] - p.endBelowLoudestDb)) {
    return EndVerdict::kEnds;
  }
  return EndVerdict::kHolds;
}

}  // namespace tono::refined
