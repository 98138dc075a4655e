// SPDX-License-Identifier: GPL-3.0-or-later
// Which beat starts the first bar: the bar lines go where the long and the low notes start.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/found_note.h"

namespace tono::beats {

// The index (0 to beatsPerBar - 1) of the first beat of `beatSeconds` that starts a bar of
// `beatsPerBar` beats: of the beatsPerBar ways to place the bar lines, the one whose beats have
// the most note starts within 70 ms, each weighted by its length (up to 2 s) and twice below
// middle C. 0 without notes or for bars of one beat.
int32_t FindDownbeat(const std::vector<double>& beatSeconds, const std::vector<FoundNote>& notes,
                     int32_t beatsPerBar);

}  // namespace tono::beats
