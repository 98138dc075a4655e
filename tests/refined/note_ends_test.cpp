// SPDX-License-Identifier: GPL-3.0-or-later
// How long a held note lasts: a steady tone until its level falls, a decaying one until it
// falls faster than it decays; under a louder note it ends.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "refined/note_ends.h"

namespace tono::refined {
namespace {

constexpr int kKey = 45;  // A4

struct EndCase {
  const char* name;
  std::function<float(int64_t)> level;  // dB at frame t; the note starts at frame 0
  float loudest;                        // dB, the loudest note all along
  int64_t writtenEnd;                   // -1: none found in the frames
  int64_t end;                          // -1: held to the last frame
};

// 200 frames; the note starts at 60 dB.
std::vector<EndCase> EndCases() {
  return {
      {"steady", [](int64_t) { return 60.0f; }, 60.0f, -1, -1},
      {"steady, then stops", [](int64_t t) { return t < 100 ? 60.0f : 0.0f; }, 60.0f, 100, 100},
      {"steady, then falls slowly",
       [](int64_t t) { return t < 100 ? 60.0f : 60.0f - 0.5f * static_cast<float>(t - 100); },
       60.0f, 104, 112},
      {"decays slowly, then stops",
       [](int64_t t) { return t < 150 ? 60.0f - 0.1f * static_cast<float>(t) : 0.0f; }, 60.0f,
       150, 150},
      // Ends at once, at its judged frame (A4's lead, 3 frames).
      {"under a louder note", [](int64_t) { return 60.0f; }, 79.5f, -1, 3},
  };
}

class NoteEndsTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(NoteEndsTest, FollowsTheHeldNote) {
  const EndCase& c = GetParam();
  const RefinedTuning tuning;
  const KeyWindows windows(tuning);
  const int32_t lead = windows.lead[kKey];
  KeyActivations a;
  a.frames = 200;
  a.level.assign(static_cast<size_t>(a.frames) * kKeyCount, 0.0f);
  a.loudest.assign(static_cast<size_t>(a.frames), c.loudest);
  for (int64_t t = 0; t < a.frames; ++t) a.level[kKey * a.frames + t] = c.level(t);
  HeldNote note{true, false, 0, 0.0, 0, c.level(lead), 0.0f, 0, 0.0f};
  const NoteEnds ends(tuning, windows);
  int64_t end = -1;
  for (int64_t t = lead; t < a.frames && end < 0; ++t) {
    if (ends.Follow(note, kKey, a, t, t) == EndVerdict::kEnds) end = t;
  }
  EXPECT_EQ(note.falling ? note.writtenEnd : -1, c.writtenEnd) << c.name;
  EXPECT_EQ(end, c.end) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteEndsTest, ::testing::ValuesIn(EndCases()));

}  // namespace
}  // namespace tono::refined
