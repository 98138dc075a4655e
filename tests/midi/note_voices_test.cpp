// SPDX-License-Identifier: GPL-3.0-or-later
// Notes found whole on the ten voices: lowest free voice, the weakest left out
// beyond ten, the tick grid, the minimal duration and the velocity from the level.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"
#include "midi/midi_notes.h"
#include "midi/note_voices.h"

namespace tono {
namespace {


struct Event {
  int voice;
  MidiEvent ev;
};

std::vector<Event> Events(const MidiEventLists& lists) {
  std::vector<Event> events;
  for (int v = 1; v <= kVoiceCount; ++v) {
    const MidiEventList& list = lists.lists[v];
    for (int32_t i = 0; i < list.count(); ++i) events.push_back({v, list[i]});
  }
  return events;
}

// The recording's sample times as the file holds them (92 samples a MIDI tick at its tempo).
int32_t FileTime(int64_t samples) { return static_cast<int32_t>((samples * 736 + 367) / 735); }

TEST(NoteVoicesTest, EachNoteOnTheLowestFreeVoice) {
  MidiEventLists lists;
  // A and B overlap; C starts after A has ended and takes voice 1 again.
  PlaceNotesOnVoices({{441 * 10, 441 * 20, 60, 60.0f}, {441 * 12, 441 * 30, 64, 60.0f},
                      {441 * 25, 441 * 40, 67, 60.0f}},
                     441, 0, {}, lists);
  EXPECT_EQ(lists.lastVoice, kVoiceCount);
  const std::vector<Event> e = Events(lists);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].voice, 1);
  EXPECT_EQ(e[0].ev.note, 60);
  EXPECT_EQ(e[0].ev.time, FileTime(441 * 10));
  EXPECT_EQ(e[1].ev.magnitude, 0);
  EXPECT_EQ(e[1].ev.time, FileTime(441 * 20) - 1);
  EXPECT_EQ(e[2].voice, 1);
  EXPECT_EQ(e[2].ev.note, 67);
  EXPECT_EQ(e[4].voice, 2);
  EXPECT_EQ(e[4].ev.note, 64);
}

TEST(NoteVoicesTest, BeyondTenAtOnceTheWeakestIsLeftOut) {
  std::vector<FoundNote> notes;
  for (int i = 0; i < 11; ++i) {
    // Note 3 is the weakest of the eleven.
    notes.push_back({441 * (10 + i), 441 * 100, 40 + i, i == 3 ? 30.0f : 60.0f});
  }
  MidiEventLists lists;
  PlaceNotesOnVoices(notes, 441, 0, {}, lists);
  const std::vector<Event> e = Events(lists);
  ASSERT_EQ(e.size(), 20u);
  for (const Event& x : e) EXPECT_NE(x.ev.note, 43);
  // The eleventh note took the voice of the one left out.
  bool found = false;
  for (const Event& x : e) found |= x.ev.note == 50 && x.voice == 4;
  EXPECT_TRUE(found);
}

TEST(NoteVoicesTest, AWeakerEleventhNoteIsLeftOutItself) {
  std::vector<FoundNote> notes;
  for (int i = 0; i < 11; ++i) notes.push_back({441 * (10 + i), 441 * 100, 40 + i, i == 10 ? 20.0f : 60.0f});
  MidiEventLists lists;
  PlaceNotesOnVoices(notes, 441, 0, {}, lists);
  for (const Event& x : Events(lists)) EXPECT_NE(x.ev.note, 50);
}

struct GridCase {
  int32_t onset, end, samplesPerTick, minDurationSamples;
  bool written;
  int32_t tickOn, tickOff;  // expected grid ticks of the note-on and the end
};

class NoteGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(NoteGridTest, PlacesOnTheTickGridAndKeepsLongNotes) {
  const GridCase c = GetParam();
  MidiEventLists lists;
  PlaceNotesOnVoices({{c.onset, c.end, 69, 50.0f}}, c.samplesPerTick, c.minDurationSamples, {},
                     lists);
  const std::vector<Event> e = Events(lists);
  if (!c.written) {
    EXPECT_TRUE(e.empty());
    return;
  }
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].ev.time, FileTime(int64_t{c.tickOn} * c.samplesPerTick));
  EXPECT_EQ(e[1].ev.time, FileTime(int64_t{c.tickOff} * c.samplesPerTick) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteGridTest,
    ::testing::Values(GridCase{1000, 5000, 441, 0, true, 2, 11},      // rounded to nearest ticks
                      GridCase{1000, 1100, 441, 0, true, 2, 3},       // at least one tick long
                      GridCase{882, 882 + 882, 441, 882, false, 0, 0},  // 2 ticks: not > 2 ticks
                      GridCase{882, 882 + 1323, 441, 882, true, 2, 5},  // 3 ticks: kept
                      GridCase{0, 22050, 154, 0, true, 0, 143}));      // 7 ms ticks

TEST(NoteVoicesTest, VelocityFollowsTheLevel) {
  MidiEventLists lists;
  // The loudest note gets 120; 6.02 dB (half the amplitude) less gives 90; far below gives 1.
  PlaceNotesOnVoices({{0, 22050, 60, 80.0f}, {0, 22050, 64, 80.0f - 6.0206f},
                      {0, 22050, 67, 10.0f}},
                     441, 0, {}, lists);
  std::vector<int> velocity(128, -1);
  for (const Event& x : Events(lists)) {
    if (x.ev.magnitude > 0) velocity[x.ev.note] = MagnitudeToVelocity(x.ev.magnitude);
  }
  EXPECT_EQ(velocity[60], 120);
  EXPECT_NEAR(velocity[64], 90, 1);
  EXPECT_EQ(velocity[67], 1);
}

// At a tempo of its own the file's clock is exact: the notes stand at their own samples, and a
// note 100 s into the recording starts 100 beats in at 60 bpm.
TEST(NoteVoicesTest, AnotherTempoPlacesTheNotesAtTheirOwnSamples) {
  MidiEventLists lists;
  const MidiTiming sixty{.bpm = 60};
  PlaceNotesOnVoices({{22050 * 100, 22050 * 101, 69, 60.0f}}, 441, 0, sixty, lists);
  const std::vector<Event> e = Events(lists);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].ev.time, 22050 * 100);
  EXPECT_EQ(e[1].ev.time, 22050 * 101 - 1);
  const std::vector<MidiNote> notes = CollectNotes(lists, sixty);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].onTick, 12000);
  EXPECT_EQ(notes[0].offTick, 12119);
  // At the default tempo the stretched times give the same beat within a tick: 24000 ticks.
  MidiEventLists classic;
  PlaceNotesOnVoices({{22050 * 100, 22050 * 101, 69, 60.0f}}, 441, 0, {}, classic);
  EXPECT_NEAR(CollectNotes(classic, {})[0].onTick, 24000, 1);
}

}  // namespace
}  // namespace tono
