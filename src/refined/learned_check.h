// SPDX-License-Identifier: GPL-3.0-or-later
// The learned check of the note picker's notes: a note is kept where the model (key_model.h)
// sees one start or sound at its key near its onset, and dropped where it sees neither (most
// such notes are harmonics of lower notes, drum remnants and fragments of held notes).
#pragma once

#include <cstdint>
#include <vector>

#include "refined/note_decoding.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

// Frames either side of a note's judged frame that the check reads the activations at.
inline constexpr int32_t kCheckSpan = 3;

// The notes of `picked` that pass, in their order. `levels`: the recording's levels in dB,
// 20 log10(amplitude + 1), `frames` x kKeyCount, frame-major.
std::vector<PickedNote> CheckedByModel(const std::vector<PickedNote>& picked, const float* levels,
                                       int64_t frames, const RefinedTuning& tuning);

}  // namespace tono::refined
