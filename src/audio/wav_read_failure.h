// SPDX-License-Identifier: GPL-3.0-or-later
// How every reader of a WavSource ends the job when the file cannot be read as it was at open.
// Internal to src/audio.
#pragma once

#include <string>

namespace tono {

// Ends the job with "Can't read WAV file <path>.".
[[noreturn]] void WavReadFailure(const std::string& path);

}  // namespace tono
