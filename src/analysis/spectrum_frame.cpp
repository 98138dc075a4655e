#include "analysis/spectrum_frame.h"

namespace tono {

int32_t FindPeakNote(SpectrumFrame& frame) {
  frame.peakNote = 0;
  for (int32_t i = 0; i < kNoteCount; ++i) {
    // Strictly greater: the lowest of equal maxima stays.
    if (frame.magnitude[frame.peakNote] < frame.magnitude[i]) frame.peakNote = i;
  }
  return frame.peakNote;
}

}  // namespace tono
