// SPDX-License-Identifier: GPL-3.0-or-later
#include "beats/onset_envelope.h"

#include <algorithm>
#include <cmath>

#include "base/job_settings.h"

namespace tono::beats {

// Gives each frame one strength against the levels kept from the call before, so frames must come
// in order. The 1 added under the logarithm puts zero amplitude at 0 dB, not minus infinity.
void OnsetEnvelope::AddFrame(const float* amplitudes) {
  float rise = 0.0f;
  const bool first = lastLevels_.empty();
  lastLevels_.resize(kNoteCount);
  for (int k = 0; k < kNoteCount; ++k) {
    const float level = 20.0f * std::log10(amplitudes[k] + 1.0f);
    if (!first) rise += std::max(0.0f, level - lastLevels_[k]);
    lastLevels_[k] = level;
  }
  strengths_.push_back(rise);
}

}  // namespace tono::beats
