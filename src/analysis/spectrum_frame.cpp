#include "analysis/spectrum_frame.h"

#include <algorithm>

namespace tono {

int32_t FindPeakNote(SpectrumFrame& frame) {
  // The largest magnitude first, then the first note that has it: the lowest of equal maxima.
  // Two plain passes instead of one with a running index, which the compiler can vectorise.
  const int32_t* magnitude = frame.magnitude;
  int32_t largest = magnitude[0];
  for (int32_t i = 1; i < kNoteCount; ++i) largest = std::max(largest, magnitude[i]);
  int32_t peak = 0;
  while (magnitude[peak] != largest) ++peak;
  frame.peakNote = peak;
  return peak;
}

}  // namespace tono
