// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/sound_decoder.h"

namespace tono {

bool SoundDecoder::Rewind(std::string& problem) {
  // Reopen() sets these fields anew, so the values to compare with are copied first; an unstated
  // length, -1, must stay unstated.
  const int32_t rate = sampleRate_;
  const int32_t channels = channels_;
  const int64_t frames = frames_;
  if (!Reopen(problem)) return false;
  if (sampleRate_ != rate || channels_ != channels || frames_ != frames) {
    problem = "it changed while it was read";
    return false;
  }
  return true;
}

}  // namespace tono
