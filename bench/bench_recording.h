// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed recording of the benchmarks: a few voices of notes across the whole range, a bass
// line and some noise, 16-bit (or those values in 24 bits), the same on every run.
#pragma once

#include <cstdint>
#include <string>

#include "base/job_settings.h"

namespace tono::bench {

// The tick the readers' benchmarks fetch by: the default tick of 20 ms, in analysis samples.
inline constexpr int32_t kTick = SamplesPerTick(kTickMs.defaultValue);
inline constexpr int32_t kBlockTicks = 144;  // ticks per block of the spectrum at that tick

// Writes `seconds` of the recording at `sampleRate` as a PCM WAV file of `channels` channels
// (1 or 2) and `bits` per sample: 16, or 24 (the same values, a byte below them). Returns false
// when the file cannot be written.
bool WriteBenchRecording(const std::string& path, int32_t sampleRate, int channels,
                         double seconds, int bits = 16);

}  // namespace tono::bench
