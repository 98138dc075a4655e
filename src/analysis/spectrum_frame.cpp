// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum_frame.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tono {

int32_t FindPeakNote(SpectrumFrame& frame) {
  // The largest magnitude (a reduction the compiler vectorises), then the lowest note that has
  // it, four notes at a time where the processor allows. Every closing and correcting pass runs
  // this for every frame.
  const int32_t* magnitude = frame.magnitude;
  int32_t largest = magnitude[0];
  for (int32_t i = 1; i < kNoteCount; ++i) largest = std::max(largest, magnitude[i]);
  int32_t peak = 0;
#if defined(__SSE2__)
  constexpr int32_t kLanes = 4;
  static_assert(kNoteCount % kLanes == 0, "the notes come in whole vectors");
  const __m128i wanted = _mm_set1_epi32(largest);
  for (;; peak += kLanes) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(magnitude + peak));
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
    if (equal != 0) {
      peak += __builtin_ctz(static_cast<unsigned>(equal));
      break;
    }
  }
#else
  while (magnitude[peak] != largest) ++peak;
#endif
  frame.peakNote = peak;
  return peak;
}

}  // namespace tono
