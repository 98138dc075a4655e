// SPDX-License-Identifier: GPL-3.0-or-later
// The two corrections applied to a computed or loaded spectrum, in this order: the per-note
// sensitivity levels, then the normalisation of the loudest magnitude to 2000000000.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"

namespace tono {

inline constexpr int32_t kNormalPeak = 2000000000;

// magnitude[i] = trunc(magnitude[i] * levels[i] * 0.001) for every note of one frame; the peak
// note is left for the caller to set again.
void WeighMagnitudes(SpectrumFrame& frame, const int32_t levels[kNoteCount]);

// Both set each frame's peak note again. A memory store of many frames is shared among up to
// `threads` threads; the frames are the same for any count.

// WeighMagnitudes() in every frame.
void ApplyLevels(Spectrum& spectrum, const int32_t levels[kNoteCount], int32_t threads = 1);
// Scales every magnitude so that the largest becomes 2000000000; a peak of 0 changes nothing.
// The same as ScaleToPeak(spectrum, LargestMagnitude(spectrum, threads), threads).
void Normalize(Spectrum& spectrum, int32_t threads = 1);

// The largest magnitude of any frame (each frame's peak note must be set).
int32_t LargestMagnitude(Spectrum& spectrum, int32_t threads = 1);
// The scaling of Normalize() with the largest magnitude known already.
void ScaleToPeak(Spectrum& spectrum, int32_t peak, int32_t threads = 1);

// The scaling of ScaleToPeak() for one frame, the largest magnitude rounded to float as
// ScaleToPeak() rounds it; sets the peak note again.
void ScaleFrame(SpectrumFrame& frame, float peak);

}  // namespace tono
