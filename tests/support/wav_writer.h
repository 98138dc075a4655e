// SPDX-License-Identifier: GPL-3.0-or-later
// Builds WAV files in memory for the tests: any rate, 8 to 32 bits, mono or stereo, an optional
// fact chunk, fmt chunks longer than 16 bytes, and header fields that lie on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tono::testing {

struct WavLayout {
  int32_t sampleRate = 22050;
  int16_t channels = 1;
  int16_t bitsPerSample = 16;
  int16_t formatTag = 1;
  uint32_t fmtSize = 16;                   // 16, or 18 with a zero extension size
  std::optional<uint32_t> factSize;        // a fact chunk of this many bytes before the data
  std::optional<uint32_t> dataSizeField;   // a data size field that differs from the bytes
  std::vector<uint8_t> trailingBytes;      // bytes after the data chunk (further chunks)
};

// Interleaved samples in the width's own range: 8-bit 0..255 (128 silence), 16-bit signed,
// 24-bit -8388608..8388607, 32-bit signed.
std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<int32_t>& samples);

struct Tone {
  double frequency;   // Hz
  double amplitude;   // peak, in 16-bit units (scaled to the width)
  double start = 0;   // seconds
  double length = 1e9;  // seconds
};

// `seconds` of the sum of `tones` at `sampleRate`, interleaved for `channels` (all channels
// alike), in the native range of `bitsPerSample`, clipped.
std::vector<int32_t> SynthesizeTones(const std::vector<Tone>& tones, int32_t sampleRate,
                                     double seconds, int channels, int bitsPerSample);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

}  // namespace tono::testing
