// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/level_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "midi_test_util.h"

namespace tono {
namespace {

using testing::LoadSpectrum;
using testing::Tick;

// At the analysis rate of 22050 samples a second, 441 / 22050 = 0.02, which is the frameSeconds
// expected below.
constexpr int32_t kSamplesPerTick = 441;  // 20 ms
constexpr float kSilent = -12;            // the level of a magnitude of 0

TEST(MagnitudeLevel, IsLog2OfTheMagnitudePlusOneLessTwelve) {
  struct Case {
    int32_t magnitude;
    double level;
  };
  // Magnitudes one below a power of two give whole levels: 4095 + 1 = 2^12 gives 12 - 12 = 0, and
  // 1048575 + 1 = 2^20 gives 8.
  const Case cases[] = {
      {0, -12}, {1, -11}, {4095, 0}, {1048575, 8}, {2000000000, std::log2(2000000001.0) - 12}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MagnitudeLevel(c.magnitude), c.level) << c.magnitude;
}

TEST(LevelMapOf, HoldsEachFrameNoteByNoteWithTheRangeOfANormalisedSpectrum) {
  Spectrum spectrum;
  // Each inner list is one frame of note and magnitude pairs. The empty third one still counts as
  // a frame, and three frames stay unmerged under the limit of 100.
  LoadSpectrum(spectrum, kSamplesPerTick, {{{45, 4095}}, {{0, 1048575}, {83, 2000000000}}, {}});
  const LevelMap map = LevelMapOf(spectrum, 100);
  ASSERT_EQ(map.frameCount, 3);
  ASSERT_EQ(map.levels.size(), 3u * kNoteCount);
  EXPECT_DOUBLE_EQ(map.frameSeconds, 0.02);
  EXPECT_EQ(map.At(0, 45), 0);
  EXPECT_EQ(map.At(0, 44), kSilent);
  EXPECT_EQ(map.At(1, 0), 8);
  // The map holds floats, so the double level is narrowed before the exact comparison.
  EXPECT_EQ(map.At(1, 83), static_cast<float>(MagnitudeLevel(2000000000)));
  EXPECT_EQ(map.At(2, 45), kSilent);
  EXPECT_EQ(map.loud, static_cast<float>(MagnitudeLevel(2000000000)));
  EXPECT_LT(map.quiet, map.loud);
}

TEST(LevelMapOf, MergesALongSpectrumIntoTheLoudestOfNeighbouringFrames) {
  Spectrum spectrum;
  // Five frames into at most two: three frames each, the last merged frame of the two left.
  LoadSpectrum(spectrum, kSamplesPerTick,
               {{{10, 1}}, {{10, 4095}}, {{10, 1}, {11, 1}}, {{10, 1048575}}, {}});
  const LevelMap map = LevelMapOf(spectrum, 2);
  ASSERT_EQ(map.frameCount, 2);
  EXPECT_DOUBLE_EQ(map.frameSeconds, 0.06);
  EXPECT_EQ(map.At(0, 10), 0);
  // Note 11 sounds only in the third of the merged frames, with log2(1 + 1) - 12 = -11. A mean, or
  // the first frame alone, would give a lower level.
  EXPECT_EQ(map.At(0, 11), -11);
  EXPECT_EQ(map.At(1, 10), 8);
  EXPECT_EQ(map.At(1, 11), kSilent);
}

TEST(LevelMapOf, ReadsADiskStorePastItsWindowAsAMemoryStore) {
  std::vector<Tick> ticks;
  for (int f = 0; f < 1500; ++f) ticks.push_back({{f % kNoteCount, f * 1000}});
  LevelMap maps[2];
  // The bool doubles as the index: maps[0] comes from memory, maps[1] from disk.
  for (bool onDisk : {false, true}) {
    Spectrum spectrum;
    spectrum.useDiskStore = onDisk;
    LoadSpectrum(spectrum, kSamplesPerTick, ticks);
    maps[onDisk] = LevelMapOf(spectrum, 1500);
  }
  EXPECT_EQ(maps[1].levels, maps[0].levels);
  // Checks the last frame against a known value, since two equal maps could both be wrong.
  EXPECT_EQ(maps[1].At(1499, 1499 % kNoteCount), static_cast<float>(MagnitudeLevel(1499000)));
}

TEST(LevelMapOf, ASpectrumWithoutFramesGivesAnEmptyMap) {
  Spectrum spectrum;
  spectrum.samplesPerTick = kSamplesPerTick;
  const LevelMap map = LevelMapOf(spectrum, 100);
  EXPECT_EQ(map.frameCount, 0);
  EXPECT_TRUE(map.levels.empty());
}

}  // namespace
}  // namespace tono
