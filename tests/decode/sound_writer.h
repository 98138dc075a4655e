// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of every format libsndfile writes, made by libsndfile itself, for the tests of the
// decoding input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wav_writer.h"

namespace tono::testing {

// Writes `frames` (interleaved, full scale +-1.0) as a file of libsndfile's `format` (major |
// subtype); throws std::runtime_error with libsndfile's reason when it cannot.
void WriteSound(const std::string& path, int format, int32_t rate, int channels,
                const std::vector<float>& frames);

// SynthesizeTones() at full scale: `seconds` of the sum of `tones` (amplitudes in 16-bit units)
// at `rate`, every channel alike, quantised to `bits` (8 to 32) before the scaling, or not at
// all for 0.
std::vector<float> ToneFrames(const std::vector<Tone>& tones, int32_t rate, double seconds,
                              int channels, int bits = 0);

}  // namespace tono::testing
