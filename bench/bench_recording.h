// The fixed recording of the benchmarks: a few voices of notes across the whole range, a bass
// line and some noise, 16-bit (or those values in 24 bits), the same on every run.
#pragma once

#include <cstdint>
#include <string>

namespace tono::bench {

// Writes `seconds` of the recording at `sampleRate` as a PCM WAV file of `channels` channels
// (1 or 2) and `bits` per sample: 16, or 24 (the same values, a byte below them). Returns false
// when the file cannot be written.
bool WriteBenchRecording(const std::string& path, int32_t sampleRate, int channels,
                         double seconds, int bits = 16);

}  // namespace tono::bench
