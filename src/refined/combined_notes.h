// SPDX-License-Identifier: GPL-3.0-or-later
// The note picker's notes with the learned stage's: every note the picker found, and the
// learned notes it has nothing near, when the model is sure enough of them (most of the
// picker's misses are notes without a clear rise of their level: sustained tones, legato, a
// note that starts while others sound).
#pragma once

#include <vector>

#include "refined/learned_notes.h"
#include "refined/note_decoding.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

// `picked` and `learned` by key, then onset, as the two stages give them; the result likewise.
std::vector<PickedNote> CombinedNotes(const std::vector<PickedNote>& picked,
                                      const std::vector<ScoredNote>& learned,
                                      const RefinedTuning& tuning);

}  // namespace tono::refined
