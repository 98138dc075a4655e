// SPDX-License-Identifier: GPL-3.0-or-later
// How strongly something starts in each frame of a recording: the sum over the 84 keys of the
// rise of their level (dB) since the frame before, on the refined analysis' frames (10 ms).
// Drums, plucks and struck notes all show as peaks; a held note adds nothing.
#pragma once

#include <vector>

namespace tono::beats {

class OnsetEnvelope {
 public:
  // Takes the next frame's kNoteCount amplitudes (the refined analysis' weighted amplitudes).
  void AddFrame(const float* amplitudes);
  // One strength per frame given, the first 0.
  const std::vector<float>& strengths() const { return strengths_; }

 private:
  std::vector<float> lastLevels_;
  std::vector<float> strengths_;
};

}  // namespace tono::beats
