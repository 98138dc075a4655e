// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_ends.h"

namespace tono::refined {

EndVerdict JudgeEnd(const RefinedTuning& tuning, const HeldNote& note, float level, float loudest) {
  if (!(level > note.level - tuning.endDb) || !(level > loudest - tuning.endBelowLoudestDb)) {
    return EndVerdict::kEnds;
  }
  if (!note.falling && !(level > note.level - tuning.offsetDb)) return EndVerdict::kFalls;
  return EndVerdict::kHolds;
}

}  // namespace tono::refined
