// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/levels_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tono::cli {
namespace {

// Checks how note levels are read from text: ApplyLevelsText takes a whole file,
// ApplyLevelAssignment a single NOTE=LEVEL. Two tables drive the parameterized tests, one of
// accepted texts with the levels they must change, one of refused texts with a part of the message
// expected. Each test first fills its array with one known value, so that a level written by
// mistake stands out. ListOf and ListChanges belong together: the first writes a full list as
// text, the second gives the levels that list must produce.
struct LevelsCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, int32_t>> changed;  // (index, level); every other note stays 1000
};

// Alternating 1000 and 0 makes a value that slips into a neighbouring slot visible. With 84 notes,
// ListOf(7, 8, " ") gives 7 1000 0 1000 ... 0 8, where index 82 is the last 0 and index 83 is the
// 8. No separator follows the last value.
std::string ListOf(int32_t first, int32_t last, const char* separator) {
  std::string text = std::to_string(first);
  for (int i = 1; i < kNoteCount - 1; ++i) text.append(separator).append(i % 2 ? "1000" : "0");
  return text.append(separator).append(std::to_string(last));
}

class ApplyLevelsTextTest : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(ApplyLevelsTextTest, ReadsEachFormat) {
  int32_t levels[kNoteCount];
  std::fill(std::begin(levels), std::end(levels), 1000);
  ASSERT_EQ(ApplyLevelsText(GetParam().text, levels), "");
  int32_t expected[kNoteCount];
  std::fill(std::begin(expected), std::end(expected), 1000);
  for (auto [index, level] : GetParam().changed) expected[index] = level;
  for (int i = 0; i < kNoteCount; ++i) EXPECT_EQ(levels[i], expected[i]) << "note " << i;
}

// Must mirror ListOf: even indexes 2 to 82 become 0, and odd ones are left out because they keep
// the 1000 that the test filled in.
std::vector<std::pair<int, int32_t>> ListChanges(int32_t first, int32_t last) {
  std::vector<std::pair<int, int32_t>> changes{{0, first}, {kNoteCount - 1, last}};
  for (int i = 2; i < kNoteCount - 1; i += 2) changes.push_back({i, 0});
  return changes;
}

// A note's index is its MIDI key minus 24: A4 is key 69 and lands at 45, Bb2 is key 46 and lands
// at 22.
INSTANTIATE_TEST_SUITE_P(
    Formats, ApplyLevelsTextTest,
    ::testing::Values(LevelsCase{"ListOnePerLine", ListOf(7, 8, "\n") + "\n", ListChanges(7, 8)},
                      LevelsCase{"ListOnOneLine", ListOf(7, 8, " "), ListChanges(7, 8)},
                      LevelsCase{"ListWithCrLfAndComments", "# levels\r\n" + ListOf(5, 6, "\r\n"),
                                 ListChanges(5, 6)},
                      LevelsCase{"NamedPairs",
                                 "A4 0\nc#1 250\n\n# comment\nB7 999\nBb2\t5\n",
                                 {{45, 0}, {1, 250}, {83, 999}, {22, 5}}},
                      LevelsCase{"MidiKeyPairs", "69 0\n24 1\n", {{45, 0}, {0, 1}}},
                      LevelsCase{"MixedPairs", "69 10\nC1 20\n", {{45, 10}, {0, 20}}}),
    [](const auto& info) { return info.param.name; });

struct BadLevelsCase {
  const char* name;
  std::string text;
  // Searched for within the returned text, so a case may give only the part that matters to it.
  const char* message;
};

class BadLevelsTextTest : public ::testing::TestWithParam<BadLevelsCase> {};

TEST_P(BadLevelsTextTest, RefusesWithTheLineAndLeavesTheLevels) {
  int32_t levels[kNoteCount];
  // No case contains 777, so any write shows. UnknownNote has a good first line, "69 1", before
  // the bad one: storing levels while still reading would leave 1 at index 45.
  std::fill(std::begin(levels), std::end(levels), 777);
  const std::string problem = ApplyLevelsText(GetParam().text, levels);
  EXPECT_NE(problem.find(GetParam().message), std::string::npos) << problem;
  EXPECT_TRUE(
      std::all_of(std::begin(levels), std::end(levels), [](int32_t v) { return v == 777; }));
}

// LongList appends an 85th number to a full list. Twice names one note in two ways, A4 and key 69,
// so duplicates must be found by note and not by spelling.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadLevelsTextTest,
    ::testing::Values(
        BadLevelsCase{"Empty", "# nothing\n\n", "holds no levels"},
        BadLevelsCase{"ShortList", "1 2 3\n", "holds 3 levels; a list needs 84"},
        BadLevelsCase{"LongList", ListOf(1, 1, " ") + " 5", "line 1: more than 84 levels"},
        BadLevelsCase{"LevelTooHigh", "A4 1001\n", "line 1: level 1001 is outside 0 to 1000"},
        BadLevelsCase{"NegativeLevelInList", ListOf(-1, 1, "\n"), "line 1: level -1 is outside"},
        BadLevelsCase{"NotANumber", "C1 loud\n", "line 1: level 'loud' is not a whole number"},
        BadLevelsCase{"UnknownNote", "69 1\nH4 3\n",
                      "line 2: H4: unknown note name; use C1..B7 (A4 = 440 Hz) or a MIDI key "
                      "24..107"},
        BadLevelsCase{"EqualizerCaption", "A 1 500\n",
                      "line 1: A 1: unknown note name; use C1..B7 (A4 = 440 Hz)"},
        BadLevelsCase{"KeyBelowC1", "23 10\n", "line 1: 23: unknown note name; use C1..B7"},
        BadLevelsCase{"KeyAboveB7", "108 10\n", "line 1: 108: unknown note name"},
        BadLevelsCase{"NameAboveB7", "C8 10\n", "line 1: C8: unknown note name"},
        BadLevelsCase{"Twice", "A4 10\n69 20\n", "line 2: note '69' was already given on line 1"},
        BadLevelsCase{"TooManyWords", "A4 2 3\n", "line 1: expected NOTE LEVEL"}),
    [](const auto& info) { return info.param.name; });

TEST(ApplyLevelAssignment, SetsOneNoteOrExplains) {
  int32_t levels[kNoteCount];
  std::fill(std::begin(levels), std::end(levels), 1000);
  EXPECT_EQ(ApplyLevelAssignment("A4=0", levels), "");
  // Spaces around the note and the equals sign are accepted; key 107 is the highest, index 83.
  EXPECT_EQ(ApplyLevelAssignment(" 107 = 300", levels), "");
  EXPECT_EQ(ApplyLevelAssignment("bb7=7", levels), "");
  EXPECT_EQ(levels[45], 0);
  EXPECT_EQ(levels[83], 300);
  EXPECT_EQ(levels[82], 7);
  // The neighbour of A4 must keep its filled value.
  EXPECT_EQ(levels[44], 1000);
  EXPECT_NE(ApplyLevelAssignment("A4", levels).find("expected NOTE=LEVEL"), std::string::npos);
  EXPECT_EQ(ApplyLevelAssignment("H4=0", levels),
            "unknown note name; use C1..B7 (A4 = 440 Hz) or a MIDI key 24..107");
  // Aims at A4, which the first assignment set to 0, so the last check can tell whether a refused
  // level was stored.
  EXPECT_NE(ApplyLevelAssignment("A4=1001", levels).find("outside 0 to 1000"), std::string::npos);
  EXPECT_NE(ApplyLevelAssignment("A4=", levels).find("not a whole number"), std::string::npos);
  EXPECT_EQ(levels[45], 0) << "a refused assignment changes nothing";
}

}  // namespace
}  // namespace tono::cli
