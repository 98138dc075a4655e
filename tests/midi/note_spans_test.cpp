// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/note_spans.h"

#include <gtest/gtest.h>

#include <ostream>

#include "midi_test_util.h"

namespace tono {

void PrintTo(const NoteSpan& n, std::ostream* os) {
  *os << "{" << n.onset << ".." << n.offset << ", key " << int{n.key} << ", velocity "
      << int{n.velocity} << "}";
}

namespace {

using testing::Fill;
using testing::NoteOff;
using testing::NoteOn;

constexpr int32_t kLoud = 2000000000;  // velocity 120
constexpr int32_t kSoft = 500000000;   // velocity 60

TEST(NoteSpansOf, PairsEachNoteOnWithTheNextNoteOffOfItsKeyInItsVoice) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  // Voice 1: a repeated key, its first note-off ending the first note, and a chord.
  Fill(lists.lists[1], {NoteOn(0, 60, kLoud), NoteOn(100, 64, kSoft), NoteOff(441, 60),
                         NoteOn(441, 60, kSoft), NoteOff(900, 64), NoteOff(1000, 60)});
  // Voice 2: a note at the same onset as voice 1's first, a lower key; a note-off of a key
  // that never sounded and a note-on that never ends are no notes.
  Fill(lists.lists[2],
       {NoteOn(0, 48, kSoft), NoteOff(50, 50), NoteOff(300, 48), NoteOn(2000, 70, kLoud)});
  // List 0 is the extraction's working list, no voice.
  Fill(lists.lists[0], {NoteOn(5, 30, kLoud), NoteOff(6, 30)});

  const std::vector<NoteSpan> expected = {
      {0, 300, 48, 60, 2}, {0, 441, 60, 120, 1}, {100, 900, 64, 60, 1}, {441, 1000, 60, 60, 1}};
  EXPECT_EQ(NoteSpansOf(lists), expected);
}

TEST(NoteSpansOf, ReadsOnlyTheVoicesInUse) {
  MidiEventLists lists;
  lists.lastVoice = 1;
  Fill(lists.lists[1], {NoteOn(0, 60, kLoud), NoteOff(441, 60)});
  Fill(lists.lists[2], {NoteOn(0, 62, kLoud), NoteOff(441, 62)});
  EXPECT_EQ(NoteSpansOf(lists), (std::vector<NoteSpan>{{0, 441, 60, 120, 1}}));
}

}  // namespace
}  // namespace tono
