// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_writer.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>

namespace tono::testing {

// Turns tones into interleaved float frames and stores such frames through libsndfile.
// ToneFrames() yields what WriteSound() takes, so a test can choose the quantisation apart from
// the file's format. A trailing incomplete frame is dropped by the division, and `channels` must
// not be zero.
void WriteSound(const std::string& path, int format, int32_t rate, int channels,
                const std::vector<float>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  // Float samples are written as they are, without libsndfile's own clipping.
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
  const sf_count_t written = sf_writef_float(file, frames.data(), count);
  // Fetched before sf_close(), which frees the handle that holds the reason.
  const std::string problem = sf_strerror(file);
  sf_close(file);
  if (written != count) throw std::runtime_error(path + ": " + problem);
}

std::vector<float> ToneFrames(const std::vector<Tone>& tones, int32_t rate, double seconds,
                              int channels, int bits) {
  const int width = bits == 0 ? 32 : bits;
  const std::vector<int32_t> samples = SynthesizeTones(tones, rate, seconds, channels, width);
  // 8-bit samples are unsigned around 128.
  const double offset = width == 8 ? 128.0 : 0.0;
  const double scale = std::ldexp(1.0, width - 1);
  std::vector<float> frames(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // For 8 bits, 192 gives (192 - 128) / 128 = 0.5; for 16 bits, 16384 / 32768 gives the same.
    frames[i] = static_cast<float>((samples[i] - offset) / scale);
  }
  return frames;
}

}  // namespace tono::testing
