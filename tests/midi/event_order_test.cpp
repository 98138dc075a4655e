// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/event_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "midi_test_util.h"

namespace tono {
namespace {

using testing::Fill;
using testing::NoteOff;
using testing::NoteOn;
using testing::Records;

// Feeds event lists to SortEvents and reads the records back to check both their order and the
// room that holds them. Each test sets lastVoice first, because it decides which lists are sorted,
// then fills one list, sorts and compares. A list with records is rebuilt from a room of ten
// records and grows from there, while an empty one keeps its block. Capacities are in bytes, at 16
// bytes a record.
constexpr int32_t kTenRecords = 10 * kMidiEventBytes;

struct OrderCase {
  const char* name;
  std::vector<MidiEvent> stored;
  std::vector<MidiEvent> sorted;
};

TEST(SortEvents, PutsEachVoiceIntoStableTimeOrder) {
  const OrderCase cases[] = {
      {"already in order",
       {NoteOn(441, 60, 900), NoteOff(1322, 60), NoteOn(1323, 62, 800), NoteOff(2204, 62)},
       {NoteOn(441, 60, 900), NoteOff(1322, 60), NoteOn(1323, 62, 800), NoteOff(2204, 62)}},
      {"a long note written after a short one inside it",
       {NoteOn(882, 64, 500), NoteOff(1763, 64), NoteOn(0, 60, 900), NoteOff(3086, 60)},
       {NoteOn(0, 60, 900), NoteOn(882, 64, 500), NoteOff(1763, 64), NoteOff(3086, 60)}},
      {"equal times keep the stored order (the note that ended first stays first)",
       {NoteOn(441, 62, 700), NoteOff(1322, 62), NoteOn(441, 60, 900), NoteOff(2204, 60)},
       {NoteOn(441, 62, 700), NoteOn(441, 60, 900), NoteOff(1322, 62), NoteOff(2204, 60)}},
      {"times compare as signed numbers",
       {NoteOn(5, 60, 900), NoteOn(-3, 61, 900), NoteOn(INT32_MIN, 62, 900)},
       {NoteOn(INT32_MIN, 62, 900), NoteOn(-3, 61, 900), NoteOn(5, 60, 900)}},
  };
  for (const OrderCase& c : cases) {
    MidiEventLists lists;
    lists.lastVoice = 10;
    Fill(lists.lists[4], c.stored);
    SortEvents(lists);
    EXPECT_EQ(Records(lists.lists[4]), c.sorted) << c.name;
  }
}

TEST(SortEvents, LeavesAnEmptyListAsItWas) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  MidiEventList& empty = lists.lists[3];
  // The large block makes a reset visible: a rebuilt list would drop from 8192 to 160 bytes, while
  // the count is 0 either way.
  empty.Reserve(512);  // a block of 8192 bytes
  empty.Clear();
  SortEvents(lists);
  EXPECT_EQ(empty.capacity(), 8192) << "not reset to the first room";
  EXPECT_TRUE(empty.empty());
}

TEST(SortEvents, RebuildsAListInARoomOfTenRecords) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  MidiEventList& list = lists.lists[1];
  list.Reserve(512);  // a block of 8192 bytes
  list.Clear();
  Fill(list, {NoteOn(441, 60, 900)});
  // Confirms that the large block survived Clear and Fill; otherwise the capacity check after
  // sorting could pass without any reset.
  ASSERT_EQ(list.capacity(), 8192);
  SortEvents(lists);
  EXPECT_EQ(list.capacity(), kTenRecords);
  EXPECT_EQ(Records(list), (std::vector<MidiEvent>{NoteOn(441, 60, 900)}));
}

TEST(SortEvents, GrowsALongListPastItsResetRoom) {
  MidiEventLists lists;
  lists.lastVoice = 10;
  std::vector<MidiEvent> stored;
  // Times run backwards from 299 * 441 to 0, so the sort must reverse the whole list. Its 300
  // records need 4800 bytes, well past the 160 of the reset room.
  for (int32_t i = 299; i >= 0; --i) stored.push_back(NoteOn(i * 441, 60, 900));
  Fill(lists.lists[10], stored);
  SortEvents(lists);
  const MidiEventList& list = lists.lists[10];
  EXPECT_EQ(list.capacity(), 8192) << "grown in steps of 4096 bytes from the reset room";
  const std::vector<MidiEvent> sorted = Records(list);
  // Stops the test on a wrong size, since the loop below indexes 300 records.
  ASSERT_EQ(sorted.size(), 300u);
  for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(sorted[i].time, i * 441);
}

TEST(SortEvents, TouchesNoListAboveTheLastVoice) {
  MidiEventLists lists;
  lists.lastVoice = 2;
  // Stored out of order (900 before 100), so a sort that reached list 3 would show.
  const std::vector<MidiEvent> stored = {NoteOn(900, 60, 900), NoteOn(100, 62, 900)};
  Fill(lists.lists[3], stored);
  SortEvents(lists);
  EXPECT_EQ(Records(lists.lists[3]), stored);
}

}  // namespace
}  // namespace tono
