// SPDX-License-Identifier: GPL-3.0-or-later
// A note as an analysis finds it whole, in samples of the analysis stream: what the MIDI
// writing takes from any analysis that gives notes rather than a spectrum.
#pragma once

#include <cstdint>

namespace tono {

struct FoundNote {
  int32_t onset = 0;  // analysis samples (22050 per second) from the start
  int32_t end = 0;    // analysis samples; after onset
  int32_t key = 0;    // MIDI key, 24 (C1) to 107 (B7)
  float levelDb = 0.0f;  // 20 log10(amplitude + 1) just after the onset, amplitude on the
                         // 16-bit scale after the note's sensitivity level
};

}  // namespace tono
