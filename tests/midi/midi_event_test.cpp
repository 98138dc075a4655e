// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_event.h"

#include <gtest/gtest.h>

namespace tono {
namespace {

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

TEST(MidiEventLists, StartWithEighteenEmptyListsOfTenRecords) {
  MidiEventLists lists;
  EXPECT_EQ(lists.lastVoice, 1);
  for (const auto& list : lists.lists) {
    EXPECT_EQ(list->capacity, 10 * kMidiEventBytes);
    EXPECT_EQ(list->cursor, 0);
    EXPECT_EQ(list->highWater, 0);
  }
}

}  // namespace
}  // namespace tono
