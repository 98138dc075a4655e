#include "cli/levels_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tono::cli {
namespace {

struct NoteCase {
  const char* text;
  int index;
};

class ParseNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ParseNoteTest, NamesAndIndicesAsTheEqualizerShowsThem) {
  EXPECT_EQ(ParseNote(GetParam().text), GetParam().index) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Notes, ParseNoteTest,
    ::testing::Values(
        // The equalizer's octave is (index div 12) - 2: index 0 is "C Octave -2".
        NoteCase{"C -2", 0}, NoteCase{"C-2", 0}, NoteCase{"c#-2", 1}, NoteCase{"B -2", 10},
        NoteCase{"H -2", 11}, NoteCase{"C -1", 12}, NoteCase{"A 1", 45}, NoteCase{"A1", 45},
        NoteCase{"  A\t1 ", 45}, NoteCase{"B 4", 82}, NoteCase{"H 4", 83}, NoteCase{"0", 0},
        NoteCase{"45", 45}, NoteCase{"+83", 83},
        // Outside the 84 notes, or not a name of the table.
        NoteCase{"84", -1}, NoteCase{"-1", -1}, NoteCase{"C -3", -1}, NoteCase{"C 5", -1},
        NoteCase{"E#1", -1}, NoteCase{"H#1", -1}, NoteCase{"Bb1", -1}, NoteCase{"X1", -1},
        NoteCase{"A", -1}, NoteCase{"", -1}, NoteCase{"A 1.5", -1}, NoteCase{"45x", -1},
        NoteCase{"A 99999999999", -1}));

struct LevelsCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, int32_t>> changed;  // (index, level); every other note stays 1000
};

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

std::vector<std::pair<int, int32_t>> ListChanges(int32_t first, int32_t last) {
  std::vector<std::pair<int, int32_t>> changes{{0, first}, {kNoteCount - 1, last}};
  for (int i = 2; i < kNoteCount - 1; i += 2) changes.push_back({i, 0});
  return changes;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ApplyLevelsTextTest,
    ::testing::Values(LevelsCase{"ListOnePerLine", ListOf(7, 8, "\n") + "\n", ListChanges(7, 8)},
                      LevelsCase{"ListOnOneLine", ListOf(7, 8, " "), ListChanges(7, 8)},
                      LevelsCase{"ListWithCrLfAndComments", "# levels\r\n" + ListOf(5, 6, "\r\n"),
                                 ListChanges(5, 6)},
                      LevelsCase{"NamedPairs",
                                 "A 1 0\nC#-2 250\n\n# comment\nH4 999\n",
                                 {{45, 0}, {1, 250}, {83, 999}}},
                      LevelsCase{"IndexPairs", "45 0\n0 1\n", {{45, 0}, {0, 1}}},
                      LevelsCase{"MixedPairs", "45 10\nC -2 20\n", {{45, 10}, {0, 20}}}),
    [](const auto& info) { return info.param.name; });

struct BadLevelsCase {
  const char* name;
  std::string text;
  const char* message;
};

class BadLevelsTextTest : public ::testing::TestWithParam<BadLevelsCase> {};

TEST_P(BadLevelsTextTest, RefusesWithTheLineAndLeavesTheLevels) {
  int32_t levels[kNoteCount];
  std::fill(std::begin(levels), std::end(levels), 777);
  const std::string problem = ApplyLevelsText(GetParam().text, levels);
  EXPECT_NE(problem.find(GetParam().message), std::string::npos) << problem;
  EXPECT_TRUE(
      std::all_of(std::begin(levels), std::end(levels), [](int32_t v) { return v == 777; }));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadLevelsTextTest,
    ::testing::Values(
        BadLevelsCase{"Empty", "# nothing\n\n", "holds no levels"},
        BadLevelsCase{"ShortList", "1 2 3\n", "holds 3 levels; a list needs 84"},
        BadLevelsCase{"LongList", ListOf(1, 1, " ") + " 5", "line 1: more than 84 levels"},
        BadLevelsCase{"LevelTooHigh", "A 1 1001\n", "line 1: level 1001 is outside 0 to 1000"},
        BadLevelsCase{"NegativeLevelInList", ListOf(-1, 1, "\n"), "line 1: level -1 is outside"},
        BadLevelsCase{"NotANumber", "C -2 loud\n", "line 1: level 'loud' is not a whole number"},
        BadLevelsCase{"UnknownNote", "45 1\nQ 2 3\n", "line 2: unknown note 'Q 2'"},
        BadLevelsCase{"IndexOutside", "84 10\n", "line 1: unknown note '84'"},
        BadLevelsCase{"Twice", "A 1 10\n45 20\n", "line 2: note '45' was already given on line 1"},
        BadLevelsCase{"TooManyWords", "A 1 2 3\n", "line 1: expected NOTE LEVEL"}),
    [](const auto& info) { return info.param.name; });

TEST(ApplyLevelAssignment, SetsOneNoteOrExplains) {
  int32_t levels[kNoteCount];
  std::fill(std::begin(levels), std::end(levels), 1000);
  EXPECT_EQ(ApplyLevelAssignment("A 1=0", levels), "");
  EXPECT_EQ(ApplyLevelAssignment("82= 300", levels), "");
  EXPECT_EQ(levels[45], 0);
  EXPECT_EQ(levels[82], 300);
  EXPECT_EQ(levels[44], 1000);
  EXPECT_NE(ApplyLevelAssignment("A1", levels).find("expected NOTE=LEVEL"), std::string::npos);
  EXPECT_NE(ApplyLevelAssignment("Z1=3", levels).find("unknown note 'Z1'"), std::string::npos);
  EXPECT_NE(ApplyLevelAssignment("A1=1001", levels).find("outside 0 to 1000"), std::string::npos);
  EXPECT_NE(ApplyLevelAssignment("A1=", levels).find("not a whole number"), std::string::npos);
  EXPECT_EQ(levels[45], 0) << "a refused assignment changes nothing";
}

}  // namespace
}  // namespace tono::cli
