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
// The bytes of a record, in memory, in the frame store's file and in a GS file alike.
inline constexpr int32_t kFrameRecordBytes = 255 * 4;
static_assert(sizeof(SpectrumFrame) == kFrameRecordBytes, "a frame record is 255 words");

// Sets and returns `frame.peakNote`: the first of the largest magnitudes.
int32_t FindPeakNote(SpectrumFrame& frame);

}  // namespace tono
