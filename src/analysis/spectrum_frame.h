// SPDX-License-Identifier: GPL-3.0-or-later
// SpectrumFrame: one time tick of the spectrum, 255 signed 32-bit words.
#pragma once

#include <cstdint>

#include "base/job_settings.h"

namespace tono {

struct SpectrumFrame {
  int32_t sinSum[kNoteCount];     // correlation with the sine, phase from the frame's start
  int32_t cosSum[kNoteCount];     // the same with the cosine
  int32_t magnitude[kNoteCount];  // strength per note; after the corrections at most 2000000000
  int32_t startSample;            // frame index * samplesPerTick
  int32_t samplesPerTick;         // tick length the frame was computed with
  int32_t peakNote;               // index of the largest magnitude, lowest among equals
};
static_assert(sizeof(SpectrumFrame) == 1020, "a frame record is 255 words");

// Sets and returns `frame.peakNote`: the first of the largest magnitudes.
int32_t FindPeakNote(SpectrumFrame& frame);

}  // namespace tono
