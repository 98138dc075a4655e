// SPDX-License-Identifier: GPL-3.0-or-later
// Scientific pitch names and MIDI keys as the command line reads and the note table writes them.
#include "base/note_vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace tono {
namespace {

struct NameCase {
  const char* text;
  std::optional<int> index;  // nothing: refused
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class NoteIndexFromNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NoteIndexFromNameTest, ReadsScientificPitchAndMidiKeys) {
  EXPECT_EQ(NoteIndexFromName(GetParam().text), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NoteIndexFromNameTest,
    ::testing::Values(
        // The ends, A4 and its neighbours; either case of the letter.
        NameCase{"C1", 0}, NameCase{"c1", 0}, NameCase{"B7", 83}, NameCase{"b7", 83},
        NameCase{"A4", 45}, NameCase{"a4", 45}, NameCase{"C4", 36}, NameCase{"B3", 35},
        // Sharps and flats, also those that cross a C or an E.
        NameCase{"C#3", 25}, NameCase{"Db3", 25}, NameCase{"Bb2", 22}, NameCase{"bb2", 22},
        NameCase{"A#2", 22}, NameCase{"E#4", 41}, NameCase{"Fb4", 40}, NameCase{"B#3", 36},
        NameCase{"Cb2", 11},
        // MIDI keys 24 (C1) to 107 (B7); 69 is A4.
        NameCase{"24", 0}, NameCase{"69", 45}, NameCase{"107", 83}, NameCase{"060", 36},
        // Outside C1..B7.
        NameCase{"Cb1", std::nullopt}, NameCase{"B#7", std::nullopt}, NameCase{"C8", std::nullopt},
        NameCase{"B0", std::nullopt}, NameCase{"A10", std::nullopt}, NameCase{"23", std::nullopt},
        NameCase{"108", std::nullopt}, NameCase{"0", std::nullopt},
        // Not a name: the equalizer's own captions, signs, blanks, other letters and marks.
        NameCase{"H4", std::nullopt}, NameCase{"A 1", std::nullopt}, NameCase{"C-2", std::nullopt},
        NameCase{"A-1", std::nullopt}, NameCase{"+69", std::nullopt}, NameCase{"-24", std::nullopt},
        NameCase{"BB2", std::nullopt}, NameCase{"C##3", std::nullopt}, NameCase{"A", std::nullopt},
        NameCase{"#4", std::nullopt}, NameCase{"X4", std::nullopt}, NameCase{"A4x", std::nullopt},
        NameCase{"A 4", std::nullopt}, NameCase{"", std::nullopt},
        NameCase{"A99999999999", std::nullopt}, NameCase{"69.0", std::nullopt}));

TEST(ScientificNoteName, NamesEveryNoteWithSharpsAndReadsBack) {
  EXPECT_EQ(ScientificNoteName(0), "C1");
  EXPECT_EQ(ScientificNoteName(1), "C#1");
  EXPECT_EQ(ScientificNoteName(10), "A#1");
  EXPECT_EQ(ScientificNoteName(11), "B1");
  EXPECT_EQ(ScientificNoteName(45), "A4");
  EXPECT_EQ(ScientificNoteName(83), "B7");
  for (int i = 0; i < kNoteCount; ++i) {
    EXPECT_EQ(NoteIndexFromName(ScientificNoteName(i)), i) << i;
    EXPECT_EQ(NoteIndexFromName(std::to_string(i + kFirstMidiKey)), i) << i;
  }
}

TEST(ScientificNoteName, A4IsTheBandOf440Hz) {
  const std::optional<int> a4 = NoteIndexFromName("A4");
  ASSERT_TRUE(a4.has_value());
  EXPECT_EQ(noteFrequency[*a4], 440.0);
  EXPECT_EQ(*a4 + kFirstMidiKey, 69);
}

}  // namespace
}  // namespace tono
