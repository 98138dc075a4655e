// SPDX-License-Identifier: GPL-3.0-or-later
// The activations that the note picker's decisions read: a tone's level, drums damped, the
// loudest note, and the rise of a key that starts to sound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stage_frames.h"

namespace tono::refined {
namespace {

const RefinedTuning kTuning;

TEST(KeyActivationsTest, ASteadyToneKeepsItsLevel) {
  const KeyWindows windows(kTuning);
  const KeyActivations a = ActivationsOf(StepFrames(200, {{40, 0, 5000.0f}}), kTuning, windows);
  EXPECT_NEAR(a.Level(40, 100), 20.0 * std::log10(5001.0), 0.01);
  EXPECT_NEAR(a.loudest[100], a.Level(40, 100), 1e-6);
  // A key at the floor is as much drum as tone: half of it is kept.
  EXPECT_NEAR(a.Level(41, 100), 20.0 * std::log10(1.5), 0.01);
}

TEST(KeyActivationsTest, ABroadbandFrameIsDampedAsADrum) {
  const KeyWindows windows(kTuning);
  std::vector<float> frames = StepFrames(200, {{40, 0, 5000.0f}});
  for (int k = 0; k < kKeyCount; ++k) frames[100 * kKeyCount + k] = 5000.0f;
  const KeyActivations a = ActivationsOf(frames, kTuning, windows);
  EXPECT_LT(a.Level(60, 100), 10.0f) << "a drum's share of a key that does not sound";
  EXPECT_GT(a.Level(40, 100), 65.0f) << "the tone through the drum, 6 dB down at most";
  EXPECT_GT(a.drumNear[100], kTuning.drumFrameShare);
  EXPECT_GT(a.drumNear[100 + kTuning.drumSpanFrames], kTuning.drumFrameShare);
  EXPECT_LT(a.drumNear[50], kTuning.drumFrameShare);
}

TEST(KeyActivationsTest, AStepRisesAheadOfItsLevel) {
  const KeyWindows windows(kTuning);
  const KeyActivations a = ActivationsOf(StepFrames(200, {{40, 100, 5000.0f}}), kTuning, windows);
  const int32_t d = windows.lead[40];
  EXPECT_GT(a.Rise(40, 100 - d), 60.0f) << "the level d frames on against the silence before";
  EXPECT_LT(a.Rise(40, 100 - d - 1), 1.0f);
  EXPECT_FLOAT_EQ(a.After(40, 100 - d), a.Level(40, 100));
  EXPECT_LT(a.Rise(40, 150), 1.0f) << "a level that stays does not rise";
}

}  // namespace
}  // namespace tono::refined
