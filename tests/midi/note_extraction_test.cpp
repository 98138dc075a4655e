// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/note_extraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>

#include "analysis/corrections.h"
#include "failure_text.h"
#include "midi_test_util.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::LoadSpectrum;
using testing::NoteOff;
using testing::NoteOn;
using testing::Records;
using testing::Tick;

constexpr int32_t kLoud = 2000000000;
constexpr int32_t kHalf = 1000000000;
constexpr int kC4 = 36;  // note index of MIDI key 60
constexpr int kE4 = 40;
constexpr int kG4 = 43;

// A note as it was written: the voice (list) it went to, and its first tick and the tick at
// which it was gone.
struct Written {
  int voice;
  int key;
  int32_t magnitude;
  int32_t firstTick;
  int32_t endTick;
  bool operator==(const Written&) const = default;
};

void PrintTo(const Written& w, std::ostream* os) {
  *os << "{voice " << w.voice << ", key " << w.key << ", magnitude " << w.magnitude << ", ticks "
      << w.firstTick << ".." << w.endTick << "}";
}

Written Note(int voice, int noteIndex, int32_t magnitude, int32_t firstTick, int32_t endTick) {
  return {voice, noteIndex + 24, magnitude, firstTick, endTick};
}

// Reads lists 1 to 10 back as notes; every note must be a note-on at its first tick followed
// by its note-off one sample before its end tick.
std::vector<Written> WrittenNotes(const MidiEventLists& lists, int32_t samplesPerTick) {
  std::vector<Written> notes;
  for (int voice = 1; voice <= kVoiceCount; ++voice) {
    const std::vector<MidiEvent> events = Records(lists.lists[voice]);
    EXPECT_EQ(events.size() % 2, 0u) << "voice " << voice;
    for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
      const MidiEvent& on = events[i];
      const MidiEvent& off = events[i + 1];
      EXPECT_NE(on.magnitude, 0);
      EXPECT_EQ(on.time % samplesPerTick, 0);
      EXPECT_EQ(off, NoteOff(off.time, on.note)) << "note-off after " << int{on.note};
      EXPECT_EQ((off.time + 1) % samplesPerTick, 0);
      EXPECT_EQ(on.channel, kOwnChannel);
      notes.push_back({voice, on.note, on.magnitude, on.time / samplesPerTick,
                       (off.time + 1) / samplesPerTick});
    }
  }
  return notes;
}

std::vector<Tick> Repeat(const Tick& tick, int count) {
  return std::vector<Tick>(count, tick);
}

std::vector<Tick> Join(std::initializer_list<std::vector<Tick>> parts) {
  std::vector<Tick> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Ten note indices 0..9 from 1.9e9 down in steps of 1e7 (all above a fifth of any peak).
Tick TenNotes() {
  Tick tick;
  for (int n = 0; n < 10; ++n) tick[n] = 1900000000 - n * 10000000;
  return tick;
}

Tick Equal(int count, int32_t magnitude) {
  Tick tick;
  for (int n = 0; n < count; ++n) tick[n] = magnitude;
  return tick;
}

struct ExtractCase {
  const char* name;
  int32_t minTicks;
  std::vector<Tick> ticks;
  std::vector<Written> expected;
};

std::vector<ExtractCase> Cases() {
  Tick tenAndAStrongerOne = TenNotes();
  tenAndAStrongerOne[20] = kLoud;
  std::vector<Written> tenVoices = {Note(1, 9, 1810000000, 0, 3), Note(1, 20, kLoud, 3, 6)};
  for (int n = 0; n <= 8; ++n) tenVoices.push_back(Note(n + 2, n, 1900000000 - n * 10000000, 0, 6));
  std::vector<Written> equalVoices;
  for (int n = 0; n <= 9; ++n) equalVoices.push_back(Note(n + 1, n, kHalf, 0, 3));

  return {
      {"nothing above the thresholds", 2, Repeat({}, 5), {}},
      {"threshold of peak 9 is 1: magnitude 2 keeps the note going",
       2,
       Join({Repeat({{kC4, kLoud}}, 3), {{{kG4, 9}, {kC4, 2}}}, {{}}}),
       {Note(1, kC4, kLoud, 0, 4)}},
      {"threshold of peak 9 is 1: magnitude 1 ends the note",
       2,
       Join({Repeat({{kC4, kLoud}}, 3), {{{kG4, 9}, {kC4, 1}}}, {{}}}),
       {Note(1, kC4, kLoud, 0, 3)}},
      {"d ticks with a minimal duration of d are too short",
       2,
       Join({Repeat({{kC4, kLoud}}, 2), {{}}}),
       {}},
      {"d + 1 ticks are long enough",
       2,
       Join({Repeat({{kC4, kLoud}}, 3), {{}}}),
       {Note(1, kC4, kLoud, 0, 3)}},
      {"with a minimal duration of 0 one tick is enough",
       0,
       {{{kC4, kLoud}}, {}},
       {Note(1, kC4, kLoud, 0, 1)}},
      {"a one-tick gap makes two notes, each with its own peak",
       2,
       Join({Repeat({{kC4, kLoud}}, 3), {{}}, Repeat({{kC4, kHalf}}, 3), {{}}}),
       {Note(1, kC4, kLoud, 0, 3), Note(1, kC4, kHalf, 4, 7)}},
      {"after a gap the second part is judged on its own duration",
       2,
       Join({Repeat({{kC4, kLoud}}, 3), {{}}, Repeat({{kC4, kLoud}}, 2), {{}}}),
       {Note(1, kC4, kLoud, 0, 3)}},
      {"a held note pushed to 11th place ends; the rest go to voices by peak", 2,
       Join({Repeat(TenNotes(), 3), Repeat(tenAndAStrongerOne, 3), {{}}}), tenVoices},
      {"equal candidates keep ascending note index; the 11th and later never sound", 2,
       Join({Repeat(Equal(40, kHalf), 3), {{}}}), equalVoices},
      {"equal peaks end in held order, not note order",
       2,
       {{{kE4, kLoud}, {kG4, kHalf}},
        {{kE4, kHalf}, {kG4, kLoud}},
        {{kE4, 1500000000}, {kG4, kLoud}},
        {}},
       {Note(1, kG4, kLoud, 0, 3), Note(2, kE4, kLoud, 0, 3)}},
      {"a stronger note that is too short still takes voice 1",
       2,
       {{{kE4, kHalf}}, {{kE4, kHalf}, {kG4, kLoud}}, {{kE4, kHalf}, {kG4, kLoud}}, {}},
       {Note(2, kE4, kHalf, 0, 3)}},
      {"notes sounding in the last frame end with the recording",
       2,
       Join({Repeat({{kC4, kHalf}}, 2), Repeat({{kC4, kHalf}, {kG4, kLoud}}, 2)}),
       {Note(2, kC4, kHalf, 0, 4)}},
      {"the peak over all ticks decides the gate, not the first tick",
       2,
       {{{kC4, 150000000}}, {{kC4, 150000000}}, {{kC4, kHalf}}, {}},
       {Note(1, kC4, kHalf, 0, 3)}},
      {"a peak of 180908654 (velocity 15) is too quiet",
       2,
       Join({Repeat({{kC4, 180908654}}, 3), {{}}}),
       {}},
      {"a peak of 180908655 (velocity 16) is written",
       2,
       Join({Repeat({{kC4, 180908655}}, 3), {{}}}),
       {Note(1, kC4, 180908655, 0, 3)}},
  };
}

TEST(ExtractNotes, FollowsNotesFromTickToTick) {
  constexpr int32_t kTick = 441;
  for (const ExtractCase& c : Cases()) {
    Spectrum spectrum;
    LoadSpectrum(spectrum, kTick, c.ticks);
    MidiEventLists lists;
    ExtractNotes(spectrum, lists, c.minTicks * kTick);
    EXPECT_EQ(lists.lastVoice, 10) << c.name;
    EXPECT_EQ(WrittenNotes(lists, kTick), c.expected) << c.name;
    EXPECT_TRUE(lists.lists[0].empty()) << c.name << ": list 0 holds no voice";
  }
}

TEST(ExtractNotes, WritesTheFirstTickAndOneSampleBeforeTheEnd) {
  constexpr int32_t kTick = 154;
  Spectrum spectrum;
  // One note ends inside the recording, one with it (4 frames, so at t(4)).
  LoadSpectrum(spectrum, kTick, {{}, {{kC4, kLoud}}, {{kC4, kLoud}}, {{kG4, kHalf}}});
  MidiEventLists lists;
  ExtractNotes(spectrum, lists, 0);
  EXPECT_EQ(Records(lists.lists[1]),
            (std::vector<MidiEvent>{NoteOn(154, 60, kLoud), NoteOff(3 * 154 - 1, 60),
                                NoteOn(3 * 154, 67, kHalf), NoteOff(4 * 154 - 1, 67)}));
}

TEST(ExtractNotes, ReadsADiskStoreWindowByWindowLikeTheMemoryStore) {
  // Notes of varying length and strength over more frames than a disk window holds.
  std::vector<Tick> ticks(1500);
  for (int j = 0; j < 1500; ++j) {
    if (j % 7 < 4) ticks[j][j / 7 % 84] = kLoud - (j % 13) * 50000000;
    if (j % 11 < 6) ticks[j][(j / 11 + 40) % 84] = kHalf + (j % 5) * 100000000;
  }
  std::vector<Written> byStore[2];
  for (bool onDisk : {false, true}) {
    Spectrum spectrum;
    spectrum.useDiskStore = onDisk;
    LoadSpectrum(spectrum, 441, ticks);
    MidiEventLists lists;
    ExtractNotes(spectrum, lists, 882);
    byStore[onDisk] = WrittenNotes(lists, 441);
  }
  EXPECT_GT(byStore[0].size(), 300u);
  EXPECT_EQ(byStore[1], byStore[0]);
}

TEST(ExtractNotes, RefusesEventTimesBeyondSigned32Bits) {
  Spectrum spectrum;
  LoadSpectrum(spectrum, 4410, {{{kC4, kLoud}}});
  spectrum.frameCount = INT32_MAX / 4410 + 1;  // as many frames as a large saved spectrum holds
  MidiEventLists lists;
  EXPECT_EQ(FailureText([&] { ExtractNotes(spectrum, lists, 0); }),
            "Recording too long for a MIDI file.");
}

// A long recording for the shared extraction: a drone held from the first frame to the last,
// notes held across the places where the parts meet (one at its loudest just before such a
// place, one beginning exactly at one, one ending exactly at one) and many short notes of
// random length and strength in six lanes. Magnitudes are `scale` times those of a corrected
// spectrum's range, rounded down.
constexpr int32_t kSharedFrames = 12000;

std::vector<Tick> SharedTicks(double scale) {
  std::vector<Tick> ticks(kSharedFrames);
  std::mt19937 random(20261222);
  const auto magnitude = [scale](int64_t m) { return static_cast<int32_t>(m * scale); };
  for (int lane = 0; lane < 6; ++lane) {
    for (int32_t j = 0; j < kSharedFrames;) {
      const int32_t length = 1 + static_cast<int32_t>(random() % 400);
      const int note = 10 + lane * 12 + static_cast<int>(random() % 12);
      const int64_t strength = 900000000 + random() % 1100000001;
      for (int32_t k = j; k < std::min(kSharedFrames, j + length); ++k) {
        ticks[k][note] = magnitude(strength - (k - j) % 7 * 1000000);
      }
      j += length + static_cast<int32_t>(random() % 3);  // sometimes a gap, sometimes none
    }
  }
  for (int32_t j = 0; j < kSharedFrames; ++j) ticks[j][83] = magnitude(1000000000 + j % 5);
  for (int32_t j = 2500; j < 6100; ++j) ticks[j][1] = magnitude(j == 5990 ? 2000000000 : 950000000);
  for (int32_t j = 3000; j < 3400; ++j) ticks[j][2] = magnitude(1200000000);
  for (int32_t j = 5000; j < 6000; ++j) ticks[j][3] = magnitude(1300000000);
  return ticks;
}

std::vector<std::vector<MidiEvent>> AllRecords(const MidiEventLists& lists) {
  std::vector<std::vector<MidiEvent>> all;
  for (const auto& list : lists.lists) all.push_back(Records(list));
  return all;
}

// Parts of many frames go to threads of their own, each starting from what is held where it
// begins; the lists come out as from one pass, whatever the parts.
TEST(ExtractNotesShared, GivesTheListsOfOnePassForAnyThreadCount) {
  const std::vector<Tick> ticks = SharedTicks(1.0);
  Spectrum one;
  LoadSpectrum(one, 441, ticks);
  MidiEventLists want;
  ExtractNotes(one, want, 882, 1);
  ASSERT_GT(Records(want.lists[1]).size(), 200u);
  const std::vector<std::vector<MidiEvent>> wanted = AllRecords(want);
  for (int32_t threads : {2, 3, 4, 5, 7, 64}) {
    Spectrum shared;
    LoadSpectrum(shared, 441, ticks);
    MidiEventLists got;
    ExtractNotes(shared, got, 882, threads);
    EXPECT_EQ(AllRecords(got), wanted) << threads << " threads";
    // The lists of the parts, put together, end up with the room of lists grown in one pass.
    for (int i = 0; i < kListCount; ++i) {
      EXPECT_EQ(got.lists[i].capacity(), want.lists[i].capacity())
          << threads << " threads, list " << i;
    }
    EXPECT_EQ(got.lastVoice, want.lastVoice);
    EXPECT_EQ(shared.store->cursor, kSharedFrames);
  }
}

// Scaling each frame right before it is read gives the notes, and leaves the frames, as the
// normalisation followed by the extraction; a disk store the same as a memory store.
TEST(ExtractNotesShared, ScalesTheFramesAsTheNormalisationDoes) {
  const std::vector<Tick> ticks = SharedTicks(1.0 / 49999.0);
  Spectrum normalized;
  LoadSpectrum(normalized, 441, ticks);
  const int32_t peak = LargestMagnitude(normalized);
  ASSERT_GT(peak, 30000);
  ScaleToPeak(normalized, peak);
  MidiEventLists want;
  ExtractNotes(normalized, want, 882);
  ASSERT_GT(Records(want.lists[1]).size(), 200u);
  const std::vector<std::vector<MidiEvent>> wanted = AllRecords(want);
  for (bool onDisk : {false, true}) {
    for (int32_t threads : {1, 4}) {
      Spectrum spectrum;
      spectrum.useDiskStore = onDisk;
      LoadSpectrum(spectrum, 441, ticks);
      MidiEventLists got;
      ExtractNotes(spectrum, got, 882, threads, peak);
      EXPECT_EQ(AllRecords(got), wanted) << (onDisk ? "disk, " : "memory, ") << threads;
      for (int32_t f = 0; f < kSharedFrames; f += 997) {
        spectrum.store->Ensure(f, f);
        normalized.store->Ensure(f, f);
        ASSERT_EQ(std::memcmp(&spectrum.store->FrameAt(f), &normalized.store->FrameAt(f),
                              sizeof(SpectrumFrame)),
                  0)
            << "frame " << f;
      }
    }
  }
}

}  // namespace
}  // namespace tono
