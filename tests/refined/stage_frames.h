// SPDX-License-Identifier: GPL-3.0-or-later
// Frames of note amplitudes for the stages of the note picker: keys that step up to a level
// and stay there, over a floor of 1.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/key_activations.h"

namespace tono::refined {

struct KeyStep {
  int key;        // key index (0 = C1)
  int64_t from;   // first frame of the level
  float amplitude;
};

inline std::vector<float> StepFrames(int64_t frames, const std::vector<KeyStep>& steps) {
  std::vector<float> a(static_cast<size_t>(frames) * kKeyCount, 1.0f);
  for (const KeyStep& s : steps) {
    for (int64_t t = s.from; t < frames; ++t) a[static_cast<size_t>(t) * kKeyCount + s.key] = s.amplitude;
  }
  return a;
}

// The activations of the whole of `frames`, every frame decided.
inline KeyActivations ActivationsOf(const std::vector<float>& frames, const RefinedTuning& tuning,
                                    const KeyWindows& windows) {
  KeyActivations a;
  const int64_t n = static_cast<int64_t>(frames.size()) / kKeyCount;
  ComputeActivations(tuning, windows, frames.data(), 0, n, 0, n, true, a);
  return a;
}

}  // namespace tono::refined
