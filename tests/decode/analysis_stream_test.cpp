// SPDX-License-Identifier: GPL-3.0-or-later
// The stream part of the decoding input: mixing, resampling, scaling and the exact length.
#include "decode/analysis_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tono {
namespace {

std::vector<int16_t> Whole(int32_t rate, int channels, const std::vector<float>& frames,
                           std::size_t block = 4096) {
  AnalysisStream stream(rate, channels);
  std::vector<int16_t> out;
  const std::size_t count = frames.size() / channels;
  for (std::size_t f = 0; f < count; f += block) {
    const std::size_t n = std::min(block, count - f);
    stream.PushInterleaved(frames.data() + f * channels, static_cast<int64_t>(n), out);
  }
  stream.Finish(out);
  return out;
}

std::vector<float> Sine(double frequency, double amplitude, int32_t rate, int64_t frames,
                        int channels = 1) {
  std::vector<float> out;
  for (int64_t f = 0; f < frames; ++f) {
    const auto v = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * f / rate));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

TEST(AnalysisStream, LengthIsTheFramesAt22050RoundedDown) {
  struct Case {
    int64_t frames;
    int32_t rate;
    int64_t samples;
  };
  for (const Case& c : std::vector<Case>{{0, 48000, 0},
                                         {1, 48000, 0},
                                         {48000, 48000, 22050},
                                         {48001, 48000, 22050},
                                         {2, 8000, 5},
                                         {22050, 22050, 22050},
                                         {384000, 384000, 22050},
                                         {int64_t{1} << 60, 44100, (int64_t{1} << 60) / 2}}) {
    EXPECT_EQ(AnalysisStream::AnalysisLength(c.frames, c.rate), c.samples)
        << c.frames << " frames at " << c.rate;
  }
}

TEST(AnalysisStream, TakesTheRatesFrom8000To384000) {
  EXPECT_FALSE(AnalysisStream::RateTaken(7999));
  EXPECT_TRUE(AnalysisStream::RateTaken(8000));
  EXPECT_TRUE(AnalysisStream::RateTaken(384000));
  EXPECT_FALSE(AnalysisStream::RateTaken(384001));
  EXPECT_FALSE(AnalysisStream::RateTaken(0));
}

// At the analysis rate nothing is resampled: 16-bit values come back as the integers they are,
// and two channels as their mean, rounded to the nearest.
TEST(AnalysisStream, At22050SixteenBitValuesComeBackAsThemselves) {
  const std::vector<int> values = {0, 1, -1, 12345, -32768, 32767, 7, -7};
  std::vector<float> mono;
  for (int v : values) mono.push_back(static_cast<float>(v / 32768.0));
  EXPECT_EQ(Whole(22050, 1, mono), std::vector<int16_t>(values.begin(), values.end()));

  const std::vector<float> stereo = {1 / 32768.f, 2 / 32768.f, -100 / 32768.f, 50 / 32768.f};
  EXPECT_EQ(Whole(22050, 2, stereo), (std::vector<int16_t>{2, -25}));  // 1.5 to even, -25
}

// Every rate gives exactly AnalysisLength() samples, whatever the blocks pushed.
TEST(AnalysisStream, GivesExactlyItsLengthForEveryRateAndBlockSize) {
  for (int32_t rate : {8000, 11025, 44100, 48000, 88200, 96000, 192000, 384000}) {
    const int64_t frames = rate / 3 + 17;
    const std::vector<float> sound = Sine(440, 0.5, rate, frames, 2);
    const std::vector<int16_t> whole = Whole(rate, 2, sound, static_cast<std::size_t>(frames));
    EXPECT_EQ(static_cast<int64_t>(whole.size()), AnalysisStream::AnalysisLength(frames, rate))
        << rate;
    for (std::size_t block : {1u, 97u, 4096u}) {
      EXPECT_EQ(Whole(rate, 2, sound, block), whole) << rate << " Hz in blocks of " << block;
    }
  }
}

// A sine comes out as the same sine at 22050 Hz: same amplitude, no delay (the resampler's own is
// taken out), on the 16-bit scale.
TEST(AnalysisStream, ASineKeepsItsAmplitudeAndPhase) {
  for (int32_t rate : {8000, 44100, 48000, 96000, 384000}) {
    const std::vector<int16_t> out = Whole(rate, 1, Sine(440, 0.5, rate, rate));
    ASSERT_EQ(out.size(), 22050u);
    double worst = 0;
    // Away from the ends, where the resampler sees silence beyond the sound.
    for (std::size_t n = 1000; n < out.size() - 1000; ++n) {
      const double want = 0.5 * 32768 * std::sin(2 * M_PI * 440 * static_cast<double>(n) / 22050);
      worst = std::max(worst, std::abs(out[n] - want));
    }
    EXPECT_LT(worst, 3.0) << rate;
  }
}

TEST(AnalysisStream, MixesAnyNumberOfChannelsByTheirMean) {
  // Channel c carries (c + 1) * 600 / 32768: the mean of 6 channels is 2100, of 3 is 1200.
  for (int channels : {3, 6}) {
    std::vector<float> frames;
    for (int f = 0; f < 100; ++f) {
      for (int c = 0; c < channels; ++c) frames.push_back((c + 1) * 600 / 32768.f);
    }
    const std::vector<int16_t> out = Whole(22050, channels, frames);
    EXPECT_EQ(out, std::vector<int16_t>(100, static_cast<int16_t>(300 * (channels + 1))))
        << channels;
  }
}

// Blocks of one buffer per channel, as plugin hosts deliver them, give what the same frames
// interleaved give.
TEST(AnalysisStream, ChannelBlocksGiveWhatInterleavedFramesGive) {
  const int32_t rate = 48000;
  const std::vector<float> left = Sine(440, 0.3, rate, 30000);
  const std::vector<float> right = Sine(660, 0.2, rate, 30000);
  std::vector<float> interleaved;
  for (std::size_t i = 0; i < left.size(); ++i) {
    interleaved.push_back(left[i]);
    interleaved.push_back(right[i]);
  }
  AnalysisStream stream(rate, 2);
  std::vector<int16_t> out;
  for (std::size_t f = 0; f < left.size(); f += 1000) {
    const float* channels[] = {left.data() + f, right.data() + f};
    stream.PushChannels(channels, 1000, out);
  }
  stream.Finish(out);
  EXPECT_EQ(out, Whole(rate, 2, interleaved));
}

// Values beyond full scale are held to the 16-bit range; NaN and infinities neither crash nor
// spread over their neighbours.
TEST(AnalysisStream, HoldsWildValuesToTheSixteenBitRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> frames(20000, 0.0f);
  frames[100] = 3.0f;
  frames[101] = -3.0f;
  frames[1000] = nan;
  frames[1500] = inf;
  frames[1501] = -inf;
  const std::vector<int16_t> at22050 = Whole(22050, 1, frames);
  EXPECT_EQ(at22050[100], 32767);
  EXPECT_EQ(at22050[101], -32768);
  EXPECT_EQ(at22050[1000], 0);
  EXPECT_EQ(at22050[1500], 32767);
  EXPECT_EQ(at22050[1501], -32768);
  const std::vector<int16_t> resampled = Whole(48000, 1, frames);
  ASSERT_EQ(resampled.size(), AnalysisStream::AnalysisLength(20000, 48000));
  // Far from the wild values the sound is silence again.
  EXPECT_EQ(resampled.back(), 0);
}

}  // namespace
}  // namespace tono
