// SPDX-License-Identifier: GPL-3.0-or-later
// Which keys start a note: the rise of a key that stands out, not its harmonics, not a key far
// under the loudest.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "refined/onset_candidates.h"
#include "stage_frames.h"

namespace tono::refined {
namespace {

const RefinedTuning kTuning;

struct CandidateCase {
  const char* name;
  std::vector<KeyStep> steps;  // every step from frame 100
  std::set<int> notes;         // the keys whose notes start (a candidate's fundamental)
};

const CandidateCase kCases[] = {
    {"one key", {{40, 100, 5000.0f}}, {40}},
    {"its octave, weaker", {{40, 100, 5000.0f}, {52, 100, 2500.0f}}, {40}},
    {"its twelfth, as strong", {{40, 100, 5000.0f}, {59, 100, 5000.0f}}, {40}},
    {"a key 40 dB under the loudest", {{40, 100, 5000.0f}, {65, 100, 50.0f}}, {40}},
    {"two keys a third apart", {{40, 100, 5000.0f}, {44, 100, 4000.0f}}, {40, 44}},
    {"too quiet to count", {{40, 100, 5.0f}}, {}},
};

class OnsetCandidatesTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(OnsetCandidatesTest, StartsTheNotesThatSound) {
  const CandidateCase& c = GetParam();
  const KeyWindows windows(kTuning);
  const KeyActivations a = ActivationsOf(StepFrames(250, c.steps), kTuning, windows);
  const OnsetCandidates candidates(kTuning, windows, a);
  std::set<int> notes;
  std::string found;
  for (int64_t i = 0; i < a.frames; ++i) {
    for (int k = 0; k < kKeyCount; ++k) {
      if (!candidates.IsOnset(k, i)) continue;
      const int f = candidates.FundamentalOf(k, i);
      found += std::to_string(k) + "->" + std::to_string(f) + " at " + std::to_string(i) + "; ";
      EXPECT_FALSE(notes.count(f)) << c.name << ": a second onset of " << f;
      notes.insert(f);
      EXPECT_NEAR(candidates.OnsetTime(k, i), 100.0, 1.0) << c.name;
    }
  }
  EXPECT_EQ(notes, c.notes) << c.name << ": " << found;
}

INSTANTIATE_TEST_SUITE_P(Cases, OnsetCandidatesTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace tono::refined
