// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/voice_tracks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "midi/event_order.h"
#include "midi_test_util.h"

namespace tono {
namespace {

using testing::Bytes;
using testing::Fill;
using testing::NoteOff;
using testing::NoteOn;
using testing::Records;

// Lists as the extraction leaves them: voice 1 long and out of order where a long note ends
// after short ones inside it, voices 2 to 5 shorter, 6 and 7 empty, one note on list 0, and,
// when the last voice leaves one, a list above it that must stay as it is.
void FillVoices(MidiEventLists& lists, uint8_t lastVoice) {
  lists.lastVoice = lastVoice;
  Fill(lists.lists[0], {NoteOn(5000, 40, 400000000), NoteOff(9000, 40)});
  for (int voice = 1; voice <= 5; ++voice) {
    std::vector<MidiEvent> events;
    const int32_t notes = voice == 1 ? 3000 : 40 * voice;
    for (int32_t n = 0; n < notes; ++n) {
      const int32_t start = n * 441 * 3;
      const auto key = static_cast<uint8_t>(30 + (n * 7 + voice) % 60);
      if (n % 5 == 4) {
        // Begins before the two notes just written and ends after them.
        events.push_back(NoteOn(start - 441 * 7, key, 150000000 + n * 9973 * voice));
        events.push_back(NoteOff(start + 441, key));
      } else {
        events.push_back(NoteOn(start, key, 200000000 + n * 104729));
        events.push_back(NoteOff(start + 882, key));
      }
    }
    Fill(lists.lists[voice], events);
  }
  if (lastVoice < kListCount - 1) {
    Fill(lists.lists[kListCount - 1], {NoteOn(900, 60, 900), NoteOn(100, 62, 900)});
  }
}

class OrderAndEncodeVoicesTest : public ::testing::TestWithParam<MidiTiming> {};

TEST_P(OrderAndEncodeVoicesTest, GivesTheListsAndTracksOfTheOneThreadStepsForAnyTeam) {
  for (const uint8_t lastVoice : {uint8_t{10}, uint8_t{3}}) {
    MidiEventLists expectedLists;
    FillVoices(expectedLists, lastVoice);
    MidiTracks expectedTracks;
    expectedTracks.timing = GetParam();
    SortEvents(expectedLists);
    EncodeTracks(expectedLists, expectedTracks);

    for (const int32_t size : {1, 2, 4, 16}) {
      MidiEventLists lists;
      FillVoices(lists, lastVoice);
      MidiTracks tracks;
      tracks.timing = GetParam();
      WorkerTeam team(size);
      OrderAndEncodeVoices(lists, tracks, team);
      EXPECT_EQ(tracks.lastTrack, expectedTracks.lastTrack);
      for (int i = 0; i < kListCount; ++i) {
        const MidiEventList& list = lists.lists[i];
        const MidiEventList& expected = expectedLists.lists[i];
        EXPECT_EQ(Records(list), Records(expected)) << "list " << i << ", team of " << size;
        EXPECT_EQ(list.capacity(), expected.capacity()) << "list " << i << ", team of " << size;
        EXPECT_EQ(Bytes(*tracks.trackBuffers[i]), Bytes(*expectedTracks.trackBuffers[i]))
            << "track " << i << ", team of " << size;
      }
    }
  }
}

// The default timing, another tempo, and a grid, where the voices are encoded after all of
// them are ordered.
INSTANTIATE_TEST_SUITE_P(Timings, OrderAndEncodeVoicesTest,
                         ::testing::Values(MidiTiming{}, MidiTiming{.bpm = 97},
                                           MidiTiming{.bpm = 90, .gridTicks = 40}));

}  // namespace
}  // namespace tono
