// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_event.h"

#include <gtest/gtest.h>

#include <iterator>

#include "midi/midi_tracks.h"

namespace tono {
namespace {

// Checks the conversion of a magnitude to a velocity at chosen values, then the life of an event
// list: its starting room, growth while records are appended, and the return to that room.
// Capacities count bytes and counts are records, so the two are compared separately.
struct VelocityCase {
  int32_t magnitude;
  int velocity;
};

// The whole-number steps (250000000, 500000000, 1000000000) and the 15/16 boundary come out
// only with the exact rounding of each intermediate result.
TEST(MagnitudeToVelocity, GivesTheReferenceValues) {
  const VelocityCase cases[] = {
      {0, 0},          {124999999, 0},  {125000000, 0},   {180908654, 15},   {180908655, 16},
      {250000000, 29}, {500000000, 60}, {1000000000, 89}, {2000000000, 120}, {2147483647, 123},
  };
  for (const VelocityCase& c : cases) {
    EXPECT_EQ(MagnitudeToVelocity(c.magnitude), c.velocity) << "magnitude " << c.magnitude;
  }
}

TEST(MidiEventLists, StartWithAnEmptyListOfTenRecordsPerTrack) {
  MidiEventLists lists;
  EXPECT_EQ(lists.lastVoice, 1);
  // Lists and track buffers must agree in number, so that one index is valid in both arrays.
  EXPECT_EQ(std::size(lists.lists), std::size(MidiTracks{}.trackBuffers));
  for (const auto& list : lists.lists) {
    EXPECT_EQ(list.capacity(), 10 * kMidiEventBytes);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.empty());
  }
}

TEST(MidiEventList, HoldsItsRecordsInOrderAndGrowsInStepsOf4096Bytes) {
  MidiEventList list;
  // Notes cycle through 24 to 107, so they fit a byte; the cast is needed because braces reject a
  // narrowing int. Record 150 holds time 66150, note 90 and magnitude 150.
  for (int32_t i = 0; i < 300; ++i) list.Append({i * 441, static_cast<uint8_t>(24 + i % 84), i, 3});
  ASSERT_EQ(list.count(), 300);
  EXPECT_EQ(list.capacity(), 8192);  // 4800 bytes of records, rounded up
  for (int32_t i : {0, 1, 150, 299}) {
    const MidiEvent e = list[i];
    EXPECT_EQ(e.time, i * 441) << "record " << i;
    EXPECT_EQ(e.note, 24 + i % 84) << "record " << i;
    EXPECT_EQ(e.magnitude, i) << "record " << i;
    EXPECT_EQ(e.channel, 3) << "record " << i;
  }
  MidiEventList more;
  more.Append({7, 60, 0, kOwnChannel});
  // Appending a whole list puts its records behind the existing 300, so its only one lands at
  // index 300.
  list.Append(more);
  ASSERT_EQ(list.count(), 301);
  EXPECT_EQ(list[300].time, 7);
  // Drops all 301 records and also shrinks the block from 8192 to 160 bytes.
  list.ResetRoom();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 10 * kMidiEventBytes);
}

}  // namespace
}  // namespace tono
