// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI file's tempo, the ticks of event times, snapping to a grid, and the notes of a file
// as a reader finds them.
#include "midi/midi_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_notes.h"
#include "midi/notes_csv.h"
#include "midi/quantize.h"
#include "midi_notes.h"
#include "midi_test_util.h"

namespace tono {
namespace {

using testing::Fill;
using testing::NoteOff;
using testing::NoteOn;

constexpr int32_t kSecond = kAnalysisRate;

TEST(MidiTiming, TempoEventIsAMinuteOverTheBeats) {
  const std::pair<int32_t, int32_t> cases[] = {
      {120, 500000}, {60, 1000000}, {20, 3000000}, {400, 150000}, {90, 666667}, {97, 618557}};
  for (const auto& [bpm, microseconds] : cases) {
    EXPECT_EQ(TempoMicroseconds({.bpm = bpm}), microseconds) << bpm;
  }
}

struct TickCase {
  int32_t bpm;
  int32_t time;  // analysis samples
  int32_t tick;
};

TEST(MidiTiming, EventTimesBecomeTicksOfTheTempo) {
  const TickCase cases[] = {
      // The default keeps the file's tick of 92 samples.
      {120, 0, 0}, {120, 91, 0}, {120, 92, 1}, {120, kSecond, 239}, {120, 60 * kSecond, 14380},
      // Any other tempo: a beat (120 ticks) is 60 / bpm seconds of the recording.
      {60, kSecond, 120}, {60, kSecond - 1, 119}, {60, 2 * kSecond, 240}, {30, 2 * kSecond, 120},
      {100, 3 * kSecond / 5, 120}, {400, 3308, 120}, {400, 3307, 119}, {20, 3 * kSecond, 120},
      // The tempo event holds whole microseconds (495868 for 121 bpm): the ticks follow it.
      {121, 60 * kSecond, 14519},
      // Ten minutes at the fastest tempo: 64-bit products, no overflow.
      {400, 600 * kSecond, 480000},
      // The longest recording the reader takes: 2^31 - 1 samples.
      {400, 2147483647, 77913238}};
  for (const TickCase& c : cases) {
    EXPECT_EQ(MidiTickOf(c.time, {.bpm = c.bpm}), c.tick) << c.bpm << " bpm, sample " << c.time;
  }
}

TEST(MidiTiming, SecondsOfATickAreThoseAPlayerCounts) {
  EXPECT_DOUBLE_EQ(SecondsOfTick(240, {}), 1.0);
  EXPECT_DOUBLE_EQ(SecondsOfTick(120, {.bpm = 60}), 1.0);
  EXPECT_DOUBLE_EQ(SecondsOfTick(1, {.bpm = 400}), 0.00125);
  EXPECT_DOUBLE_EQ(SecondsOfTick(120, {.bpm = 90}), 0.666667);
}

TEST(MidiTiming, PlayedTimesStretchOnlyForTheDefaultTick) {
  // 92 / 91.875 = 736 / 735, to the nearest sample; RecordingTime() takes it back.
  EXPECT_EQ(PlayedTime(735, {}), 736);
  EXPECT_EQ(PlayedTime(22050, {}), 22080);
  EXPECT_EQ(PlayedTime(367, {}), 367);
  EXPECT_EQ(PlayedTime(368, {}), 369);
  for (int32_t s = 0; s < 3000; ++s) EXPECT_EQ(RecordingTime(PlayedTime(s, {}), {}), s) << s;
  // The default tick then counts 240 a second of the recording, as the tempo event says.
  for (const int32_t seconds : {1, 60, 600}) {
    EXPECT_NEAR(MidiTickOf(PlayedTime(int64_t{seconds} * kSecond, {}), {}), seconds * 240, 1);
  }
  for (const int32_t s : {0, 735, 22050, 2147483647}) {
    EXPECT_EQ(PlayedTime(s, {.bpm = 97}), s);
    EXPECT_EQ(RecordingTime(s, {.bpm = 97}), s);
  }
}

TEST(MidiTiming, GridNamesAndTheirSteps) {
  const std::pair<const char*, int32_t> known[] = {{"1/4", 120},  {"1/8", 60},  {"1/16", 30},
                                                   {"1/32", 15},  {"1/8t", 40}, {"1/16t", 20}};
  for (const auto& [name, ticks] : known) EXPECT_EQ(GridTicksFromName(name), ticks) << name;
  for (const char* unknown : {"", "1/2", "1/64", "1/4t", "1/16T", "16", "1/16 ", "none"}) {
    EXPECT_EQ(GridTicksFromName(unknown), std::nullopt) << unknown;
  }
}

MidiNote Note(int32_t on, int32_t off, uint8_t key, uint8_t track = 1) {
  MidiNote note;
  note.onTick = on;
  note.offTick = off;
  note.key = key;
  note.velocity = 100;
  note.track = track;
  return note;
}

using Span = std::tuple<int32_t, int32_t, int>;  // on, off, key

std::vector<Span> Spans(const std::vector<MidiNote>& notes) {
  std::vector<Span> spans;
  for (const MidiNote& n : notes) spans.emplace_back(n.onTick, n.offTick, n.key);
  return spans;
}

struct SnapCase {
  const char* name;
  int32_t grid;
  std::vector<MidiNote> notes;
  std::vector<Span> snapped;  // in the order of `notes`
};

class SnapToGridTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapToGridTest, SnapsKeepsEveryNoteAndNeverSoundsAKeyTwice) {
  std::vector<MidiNote> notes = GetParam().notes;
  SnapToGrid(notes, GetParam().grid);
  EXPECT_EQ(Spans(notes), GetParam().snapped);
  for (const MidiNote& a : notes) {
    EXPECT_EQ(a.onTick % GetParam().grid, 0);
    EXPECT_EQ(a.offTick % GetParam().grid, 0);
    EXPECT_GE(a.offTick - a.onTick, GetParam().grid);
    for (const MidiNote& b : notes) {
      if (&a == &b || a.key != b.key) continue;
      EXPECT_TRUE(a.offTick <= b.onTick || b.offTick <= a.onTick) << "key " << int{a.key};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapToGridTest,
    ::testing::Values(
        SnapCase{"NearestLineHalfwayLater", 30, {Note(14, 44, 60), Note(15, 76, 62)},
                 {{0, 30, 60}, {30, 90, 62}}},
        SnapCase{"OddGrid", 15, {Note(7, 38, 60), Note(8, 52, 61)}, {{0, 45, 60}, {15, 45, 61}}},
        SnapCase{"ShortNoteLastsAStep", 60, {Note(100, 110, 60), Note(5, 20, 61)},
                 {{120, 180, 60}, {0, 60, 61}}},
        // The same key again right after: the first ends where the second starts.
        SnapCase{"SameKeyTouching", 30, {Note(0, 50, 60), Note(51, 100, 60)},
                 {{0, 60, 60}, {60, 90, 60}}},
        // Both start on one line: the later moves a step on.
        SnapCase{"SameKeySameLine", 30, {Note(0, 5, 60), Note(6, 9, 60), Note(10, 12, 60)},
                 {{0, 30, 60}, {30, 60, 60}, {60, 90, 60}}},
        SnapCase{"SameKeyLengthenedIntoTheNext", 40, {Note(0, 10, 60), Note(30, 70, 60)},
                 {{0, 40, 60}, {40, 80, 60}}},
        // A key in two voices is one key; other keys overlap as they did.
        SnapCase{"SameKeyAcrossVoices", 30, {Note(0, 20, 60, 1), Note(21, 40, 60, 2)},
                 {{0, 30, 60}, {30, 60, 60}}},
        SnapCase{"ChordKeepsItsOverlap", 120, {Note(3, 500, 60), Note(10, 200, 64)},
                 {{0, 480, 60}, {0, 240, 64}}}),
    [](const auto& info) { return info.param.name; });

// The notes of a MIDI file that `lists` give with `timing`, read back from the file's bytes.
std::vector<testing::MidiNote> WriteAndRead(MidiEventLists& lists, const MidiTiming& timing) {
  MidiTracks tracks;
  tracks.timing = timing;
  EncodeTracks(lists, tracks);
  BuildMidiFile(tracks);
  return testing::ReadMidiNotes(testing::Bytes(*tracks.fileBuffer));
}

// Two voices as the extraction leaves them (time-ordered): A4 at 0.5 s to 1.25 s and C4 at
// 1 s to 2 s in voice 1, E5 at 0.74 s to 0.76 s (under one sixteenth) in voice 2, and A4
// again at 1.26 s in voice 2, right after it ended in voice 1.
void FillKnownNotes(MidiEventLists& lists) {
  lists.lastVoice = 2;
  Fill(lists.lists[1], {NoteOn(kSecond / 2, 69, 1400000000), NoteOn(kSecond, 60, 900000000),
                         NoteOff(kSecond * 5 / 4 - 1, 69), NoteOff(2 * kSecond - 1, 60)});
  Fill(lists.lists[2], {NoteOn(kSecond * 74 / 100, 76, 600000000),
                         NoteOff(kSecond * 76 / 100 - 1, 76),
                         NoteOn(kSecond * 126 / 100, 69, 700000000),
                         NoteOff(kSecond * 150 / 100 - 1, 69)});
}

struct FileNotesCase {
  const char* name;
  MidiTiming timing;
  int64_t tempo;
  // (track, key, on, off), sorted
  std::vector<std::tuple<int, int, int64_t, int64_t>> notes;
};

class FileNotesTest : public ::testing::TestWithParam<FileNotesCase> {};

TEST_P(FileNotesTest, TheFileHoldsTheNotesAtTheTicksOfItsTempo) {
  MidiEventLists lists;
  FillKnownNotes(lists);
  const std::vector<testing::MidiNote> midi = WriteAndRead(lists, GetParam().timing);
  std::vector<std::tuple<int, int, int64_t, int64_t>> read;
  for (const auto& n : midi) {
    read.emplace_back(n.track, n.key, n.startTick, n.endTick);
    // A player's seconds: 120 ticks a quarter note at the tempo event's microseconds.
    EXPECT_DOUBLE_EQ(n.start, n.startTick * GetParam().tempo / 120e6) << n.key;
    EXPECT_DOUBLE_EQ(n.end, n.endTick * GetParam().tempo / 120e6) << n.key;
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, GetParam().notes);

  // CollectNotes() gives the same notes, with the velocities the file holds.
  std::vector<std::tuple<int, int, int64_t, int64_t, int>> collected;
  std::vector<std::tuple<int, int, int64_t, int64_t, int>> inFile;
  for (const MidiNote& n : CollectNotes(lists, GetParam().timing)) {
    collected.emplace_back(n.track, n.key, n.onTick, n.offTick, n.velocity);
  }
  for (const auto& n : midi) inFile.emplace_back(n.track, n.key, n.startTick, n.endTick, n.velocity);
  std::sort(collected.begin(), collected.end());
  std::sort(inFile.begin(), inFile.end());
  EXPECT_EQ(collected, inFile);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, FileNotesTest,
    ::testing::Values(
        // 92 samples a tick: 11025 / 92 = 119.8 ticks, 22049 / 92 = 239.7.
        FileNotesCase{"Default", {}, 500000,
                      {{1, 60, 239, 479}, {1, 69, 119, 299}, {2, 69, 301, 359},
                       {2, 76, 177, 182}}},
        // 60 bpm: 120 ticks a second, a tick one sample early ends on the tick before.
        FileNotesCase{"Sixty", {.bpm = 60}, 1000000,
                      {{1, 60, 120, 239}, {1, 69, 60, 149}, {2, 69, 151, 179},
                       {2, 76, 88, 91}}},
        // 60 bpm on sixteenths (30 ticks): E5 lasts a step, A4 of voice 2 starts where the
        // A4 of voice 1 ends.
        FileNotesCase{"SixtyOnSixteenths", {.bpm = 60, .gridTicks = 30}, 1000000,
                      {{1, 60, 120, 240}, {1, 69, 60, 150}, {2, 69, 150, 180},
                       {2, 76, 90, 120}}},
        // 150 bpm on quarter notes (120 ticks = 0.4 s).
        FileNotesCase{"QuartersAt150", {.bpm = 150, .gridTicks = 120}, 400000,
                      {{1, 60, 360, 600}, {1, 69, 120, 360}, {2, 69, 360, 480},
                       {2, 76, 240, 360}}}),
    [](const auto& info) { return info.param.name; });

TEST(NotesCsv, OneLinePerNoteByOnsetThenKeyInSecondsOfTheFile) {
  std::vector<MidiNote> notes = {Note(120, 240, 69), Note(60, 180, 76, 2), Note(60, 90, 60),
                                 Note(0, 1, 24)};
  notes[1].velocity = 7;
  EXPECT_EQ(NotesCsvText(notes, {.bpm = 60}),
            "onset_s,offset_s,midi_key,velocity,name\n"
            "0.000,0.008,24,100,C1\n"
            "0.500,0.750,60,100,C4\n"
            "0.500,1.500,76,7,E5\n"
            "1.000,2.000,69,100,A4\n");
  EXPECT_EQ(NotesCsvText({}, {}), "onset_s,offset_s,midi_key,velocity,name\n");
  EXPECT_EQ(NotesCsvText({Note(239, 479, 107)}, {}),
            "onset_s,offset_s,midi_key,velocity,name\n0.996,1.996,107,100,B7\n");
}

}  // namespace
}  // namespace tono
