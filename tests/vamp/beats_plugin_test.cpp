// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe:beats: the beats that --bpm auto follows, on the host's timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin_host.h"

namespace tono::testing {
namespace {

constexpr int kRate = 44100;

// Struck notes at 120 bpm from 0.5 s: a beat every half second, each note decaying and faded
// out before the next (an abrupt end would be a click of its own).
std::vector<float> BeatsAt120(std::vector<double>& played) {
  std::vector<float> values(static_cast<std::size_t>(12.5 * kRate), 0.0f);
  for (double t = 0.5; t < 12.0; t += 0.5) {
    played.push_back(t);
    const auto start = static_cast<std::size_t>(t * kRate);
    for (std::size_t n = 0; n < static_cast<std::size_t>(0.4 * kRate); ++n) {
      const double s = static_cast<double>(n) / kRate;
      values[start + n] += static_cast<float>(0.3 * std::sin(2 * M_PI * 523.25 * s) *
                                              std::exp(-4.0 * s) * std::min(1.0, (0.4 - s) / 0.05));
    }
  }
  return values;
}

TEST(BeatsPlugin, EveryBeatPlayedWithin30msFromTheBlocksTime) {
  std::vector<double> played;
  const std::vector<float> values = BeatsAt120(played);
  HostSettings settings;
  settings.start = Vamp::RealTime(3, 0);
  const HostRun run = RunPlugin(kBeatsKey, values, 1, kRate, settings);
  ASSERT_TRUE(run.initialised);
  EXPECT_EQ(run.strayFeatures, 0u);
  ASSERT_GE(run.beats.size(), played.size() - 1);
  for (double t : played) {
    double nearest = 1e9;
    for (const auto& f : run.beats) {
      nearest = std::min(nearest, std::fabs((f.timestamp - settings.start).sec +
                                            (f.timestamp - settings.start).nsec * 1e-9 - t));
    }
    EXPECT_LT(nearest, 0.030) << "beat at " << t;
  }
  EXPECT_EQ(run.beats.front().label, "1");
}

TEST(BeatsPlugin, SilenceHasNoBeats) {
  EXPECT_TRUE(RunPlugin(kBeatsKey, std::vector<float>(kRate * 3, 0.0f), 1, kRate).beats.empty());
}

}  // namespace
}  // namespace tono::testing
