// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tono::testing {
namespace {

// Builds the WAV bytes, test sounds and temporary files that the tests work with. SynthesizeTones
// gives integer samples in the range of the chosen width, MakeWav packs them little-endian behind
// a header built from the layout, and WriteBytes and ReadBytes move whole files to and from disk.
// MakeWav does not check the layout against the samples, so the width and channel count must be
// the ones the samples were made with. TempDir owns the folder that holds such files and removes
// it when it is destroyed.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<int32_t>& samples) {
  const int bytesPerSample = layout.bitsPerSample / 8;
  std::vector<uint8_t> data;
  data.reserve(samples.size() * std::max(bytesPerSample, 1));
  for (int32_t s : samples) {
    // Going through unsigned keeps the two's complement bits, so the low bytes come out right for
    // negative samples: -2 at 16 bits becomes FE FF.
    const uint32_t u = static_cast<uint32_t>(s);
    for (int b = 0; b < bytesPerSample; ++b) data.push_back(static_cast<uint8_t>(u >> (8 * b)));
  }

  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  PutU32(out, 0);  // patched below
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, layout.fmtSize);
  PutU16(out, static_cast<uint16_t>(layout.formatTag));
  PutU16(out, static_cast<uint16_t>(layout.channels));
  PutU32(out, static_cast<uint32_t>(layout.sampleRate));
  PutU32(out, static_cast<uint32_t>(layout.sampleRate * layout.channels * bytesPerSample));
  PutU16(out, static_cast<uint16_t>(layout.channels * bytesPerSample));
  PutU16(out, static_cast<uint16_t>(layout.bitsPerSample));
  // The fields above fill 16 bytes; a larger fmtSize is made up with zeros, two of them for 18, so
  // that the chunk matches its declared size.
  for (uint32_t i = 16; i < layout.fmtSize; ++i) out.push_back(0);
  if (layout.factSize) {
    PutTag(out, "fact");
    PutU32(out, *layout.factSize);
    for (uint32_t i = 0; i < *layout.factSize; ++i) out.push_back(static_cast<uint8_t>(i));
  }
  PutTag(out, "data");
  // An override changes only this field; the sample bytes that follow stay as they are.
  PutU32(out, layout.dataSizeField.value_or(static_cast<uint32_t>(data.size())));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), layout.trailingBytes.begin(), layout.trailingBytes.end());
  // Taken from the bytes really present, trailing ones included, and not from an overridden data
  // size. The tag and the size field itself, 8 bytes, don't count.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(riffSize >> (8 * b));
  return out;
}

std::vector<int32_t> SynthesizeTones(const std::vector<Tone>& tones, int32_t sampleRate,
                                     double seconds, int channels, int bitsPerSample) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  // Amplitudes are in 16-bit units: the factor is 1 at 16 bits, 256 at 24 bits and 1/256 at 8
  // bits.
  const double scale = std::ldexp(1.0, bitsPerSample - 16);
  const double top = std::ldexp(1.0, bitsPerSample - 1) - 1;
  std::vector<int32_t> out;
  out.reserve(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / sampleRate;
    double v = 0;
    for (const Tone& tone : tones) {
      // The end is exclusive, so a tone that starts where another stops never overlaps it by a
      // sample.
      if (t >= tone.start && t < tone.start + tone.length) {
        // The phase counts from the tone's own start, so each tone begins at zero without a jump.
        v += tone.amplitude * std::sin(2 * M_PI * tone.frequency * (t - tone.start));
      }
    }
    // Summed tones can exceed the range, so the clamp must come before the cast to an integer. At
    // 16 bits the limits are -32768 and 32767.
    v = std::clamp(std::round(v * scale), -top - 1, top);
    int32_t s = static_cast<int32_t>(v);
    // 8-bit WAV samples are unsigned with silence at 128, so -128..127 moves to 0..255.
    if (bitsPerSample == 8) s += 128;
    for (int c = 0; c < channels; ++c) out.push_back(s);
  }
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonoscribe-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and the
  // string then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code to fill, remove_all reports a failed removal there instead of throwing a
  // filesystem error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tono::testing
