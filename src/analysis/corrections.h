// The two corrections applied to a computed or loaded spectrum, in this order: the per-note
// sensitivity levels, then the normalisation of the loudest magnitude to 2000000000.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"

namespace tono {

inline constexpr int32_t kNormalPeak = 2000000000;

// Both set each frame's peak note again. A memory store of many frames is shared among up to
// `threads` threads; the frames are the same for any count.

// magnitude[i] = trunc(magnitude[i] * levels[i] * 0.001) in every frame.
void ApplyLevels(Spectrum& spectrum, const int32_t levels[kNoteCount], int32_t threads = 1);
// Scales every magnitude so that the largest becomes 2000000000; a peak of 0 changes nothing.
void Normalize(Spectrum& spectrum, int32_t threads = 1);

}  // namespace tono
