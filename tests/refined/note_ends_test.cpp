// SPDX-License-Identifier: GPL-3.0-or-later
// The end rule of a held note: it holds, its written end falls, or it ends.
#include <gtest/gtest.h>

#include "refined/note_ends.h"

namespace tono::refined {
namespace {

struct EndCase {
  const char* name;
  bool falling;   // the written end was found before
  float level;    // dB at the frame judged
  float loudest;  // dB, the loudest note there
  EndVerdict verdict;
};

// The note started at 60 dB; the defaults: written end 2 dB down, end 6 dB down or 19 dB
// under the loudest.
const EndCase kEndCases[] = {
    {"at its level", false, 60.0f, 60.0f, EndVerdict::kHolds},
    {"a little down", false, 58.5f, 60.0f, EndVerdict::kHolds},
    {"2 dB down: the written end", false, 58.0f, 60.0f, EndVerdict::kFalls},
    {"further down once fallen", true, 56.0f, 60.0f, EndVerdict::kHolds},
    {"6 dB down: ends", false, 54.0f, 60.0f, EndVerdict::kEnds},
    {"6 dB down once fallen: ends", true, 54.0f, 60.0f, EndVerdict::kEnds},
    {"19 dB under a louder note: ends", false, 60.0f, 79.0f, EndVerdict::kEnds},
    {"18 dB under a louder note: holds", false, 60.0f, 78.0f, EndVerdict::kHolds},
    {"louder than at its start", false, 70.0f, 70.0f, EndVerdict::kHolds},
};

class NoteEndsTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(NoteEndsTest, JudgesTheHeldNote) {
  const EndCase& c = GetParam();
  HeldNote note;
  note.open = true;
  note.falling = c.falling;
  note.level = 60.0f;
  EXPECT_EQ(JudgeEnd(RefinedTuning{}, note, c.level, c.loudest), c.verdict) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteEndsTest, ::testing::ValuesIn(kEndCases));

}  // namespace
}  // namespace tono::refined
