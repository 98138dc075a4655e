// SPDX-License-Identifier: GPL-3.0-or-later
#include "long_recording.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tono::testing {

// Writes recordings of great length with little memory. One function renders each note of a short
// tune once, as a second of sample bytes, and writes those blocks in turn after a header whose
// sizes are worked out beforehand. The other writes only a header and lets the file system extend
// the file with zeros. Both take their header from MakeWav with no samples and a data size set by
// hand.
void WriteLongRecording(const std::string& path, const WavLayout& layout, int64_t seconds) {
  // A tune of a few notes, one per second, so that the notes change through the recording.
  constexpr double kTune[] = {261.63, 329.63, 392.0, 440.0, 523.25, 392.0, 329.63};
  constexpr int kTuneLength = sizeof kTune / sizeof kTune[0];
  std::vector<std::vector<uint8_t>> tuneSeconds;
  // A WAV made without samples is all header, so its length tells where the sample bytes start in
  // each block below: 44 for the default layout.
  const std::size_t headerBytes = MakeWav(layout, {}).size();
  for (double frequency : kTune) {
    const std::vector<uint8_t> one = MakeWav(
        layout, SynthesizeTones({{frequency, 8000.0}, {frequency / 2, 4000.0}}, layout.sampleRate,
                                1.0, layout.channels, layout.bitsPerSample));
    tuneSeconds.emplace_back(one.begin() + static_cast<std::ptrdiff_t>(headerBytes), one.end());
  }
  // Every block is one second in the same layout, so the first one's size stands for all.
  const uint64_t dataBytes = tuneSeconds[0].size() * static_cast<uint64_t>(seconds);
  WavLayout sized = layout;
  // The field has 32 bits, so longer data is declared as the largest value while all the bytes are
  // still written.
  sized.dataSizeField = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> header = MakeWav(sized, {});
  const auto riffSize =
      static_cast<uint32_t>(std::min<uint64_t>(header.size() - 8 + dataBytes, 0xFFFFFFFFu));
  // MakeWav counted only the header here, so the RIFF size is written again with the data
  // included: 10 seconds in the default layout give 44 - 8 + 441000 = 441036.
  for (int b = 0; b < 4; ++b) header[4 + b] = static_cast<uint8_t>(riffSize >> (8 * b));
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  for (int64_t s = 0; s < seconds; ++s) {
    const std::vector<uint8_t>& block = tuneSeconds[static_cast<std::size_t>(s % kTuneLength)];
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteSparseRecording(const std::string& path, const WavLayout& layout, int64_t seconds) {
  const uint64_t frameBytes = static_cast<uint64_t>(layout.channels) * (layout.bitsPerSample / 8);
  const uint64_t dataBytes = frameBytes * static_cast<uint64_t>(layout.sampleRate) * seconds;
  // Unlike the streamed version, this one refuses a length that the size field can't hold.
  if (dataBytes > 0xFFFFFFFFu) throw std::runtime_error("too long for a WAV file: " + path);
  WavLayout sized = layout;
  sized.dataSizeField = static_cast<uint32_t>(dataBytes);
  const std::vector<uint8_t> header = MakeWav(sized, {});
  WriteBytes(path, header);
  // Growing a file this way fills the new part with zero bytes, which the file system can keep as
  // a hole.
  std::filesystem::resize_file(path, header.size() + dataBytes);
}

}  // namespace tono::testing
