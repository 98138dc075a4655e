// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a score: the tempo map of found beats, key names, the layout of the tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "midi/key_signature.h"
#include "midi/tempo_map.h"
#include "midi/track_layout.h"

namespace tono {
namespace {

constexpr int32_t kBar = 480;  // 4/4 at 120 ticks per quarter note

struct LeadInCase {
  const char* name;
  std::vector<double> beats;
  int32_t downbeat;
  int32_t leadBeats;  // beats of the file before the first beat found
};

class TempoMapLeadIn : public ::testing::TestWithParam<LeadInCase> {};

// The time before the first beat becomes whole beats of the file, as many as fit and then up to
// a bar line at the downbeat; every beat found lands on a beat of the file, and ticks and
// microseconds map back and forth.
TEST_P(TempoMapLeadIn, PutsTheDownbeatOnABarLine) {
  const LeadInCase& c = GetParam();
  const TempoMap map = TempoMap::FromBeats(c.beats, c.downbeat, kBar);
  EXPECT_EQ(map.firstTrackedBeat(), c.leadBeats);
  for (std::size_t i = 0; i < c.beats.size(); ++i) {
    const int64_t micros = std::llround(c.beats[i] * 1e6);
    EXPECT_EQ(map.TickAt(micros), (c.leadBeats + static_cast<int64_t>(i)) * 120);
    EXPECT_EQ(map.MicrosAt((c.leadBeats + static_cast<int64_t>(i)) * 120), micros);
  }
  EXPECT_EQ(map.TickAt(0), 0);
  EXPECT_EQ(((c.leadBeats + c.downbeat) * 120) % kBar, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempoMapLeadIn,
    ::testing::Values(
        // 0.5 s before a downbeat at 120 bpm: one beat of lead-in, three more to the bar line
        LeadInCase{"DownbeatFirst", {0.5, 1.0, 1.5, 2.0, 2.5}, 0, 4},
        // an upbeat of one beat: three beats of rest before it
        LeadInCase{"UpbeatOfOneBeat", {0.5, 1.0, 1.5, 2.0, 2.5}, 1, 3},
        // 2.1 s before the first beat: four beats of 0.525 s
        LeadInCase{"LongSilence", {2.1, 2.6, 3.1, 3.6}, 0, 4},
        // the first beat at the very start and a downbeat on it: no lead-in
        LeadInCase{"BeatAtTheStart", {0.0, 0.5, 1.0, 1.5}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TempoMap, AnUpbeatAtTheVeryStartLeavesItsBeatToTheLeadIn) {
  // A beat at 0 s cannot be preceded by rests: it becomes part of the lead-in.
  const TempoMap map = TempoMap::FromBeats({0.0, 0.5, 1.0, 1.5, 2.0}, 1, kBar);
  EXPECT_EQ(map.TickAt(500000) % kBar, 0) << "the downbeat at 0.5 s starts a bar";
  EXPECT_GT(map.BeatMicros(0), 0);
}

TEST(TempoMap, TempoAfterTheLastBeatGoesOn) {
  const TempoMap map({0, 400000, 1000000});
  EXPECT_EQ(map.BeatMicros(0), 400000);
  EXPECT_EQ(map.BeatMicros(1), 600000);
  EXPECT_EQ(map.BeatMicros(7), 600000);
  EXPECT_EQ(map.TickAt(1600000), 360);
  EXPECT_EQ(map.TickAt(200000), 60);
  EXPECT_EQ(map.MicrosAt(300), 1300000);
}

struct KeyNameCase {
  const char* name;
  int8_t sharps;
  bool minor;
  const char* spoken;
};

class KeyNames : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNames, ReadAndSpoken) {
  const KeyNameCase& c = GetParam();
  const std::optional<KeySignature> key = KeyFromName(c.name);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, (KeySignature{c.sharps, c.minor}));
  EXPECT_EQ(KeyName(*key), c.spoken);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyNames,
                         ::testing::Values(KeyNameCase{"C", 0, false, "C major"},
                                           KeyNameCase{"Am", 0, true, "A minor"},
                                           KeyNameCase{"F#", 6, false, "F-sharp major"},
                                           KeyNameCase{"Bb", -2, false, "B-flat major"},
                                           KeyNameCase{"Ebm", -6, true, "E-flat minor"},
                                           KeyNameCase{"C#", 7, false, "C-sharp major"},
                                           KeyNameCase{"Cb", -7, false, "C-flat major"},
                                           KeyNameCase{"G#m", 5, true, "G-sharp minor"}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) ch = ch == '#' ? 's' : ch;
                           return n;
                         });

TEST(KeyNames, RefusesWhatNoSignatureWrites) {
  for (const char* name : {"", "H", "c", "Cm#", "G#", "Fb", "Dbm", "A##", "m"}) {
    EXPECT_FALSE(KeyFromName(name).has_value()) << name;
  }
}

TEST(FindKey, WithoutNotesIsCMajor) { EXPECT_EQ(FindKey({}), KeySignature{}); }

MidiNote Note(int32_t on, int32_t off, uint8_t key, uint8_t velocity = 80, uint8_t voice = 1) {
  return {on, off, key, velocity, kOwnChannel, voice};
}

TEST(LayOutNotes, PianoSplitsAtMiddleCOnOneChannel) {
  std::vector<MidiNote> notes = {Note(0, 100, 59, 80, 3), Note(0, 100, 60, 80, 1),
                                 Note(0, 100, 36, 80, 2)};
  LayOutNotes(notes, TrackLayout::kPiano);
  for (const MidiNote& n : notes) {
    EXPECT_EQ(n.track, n.key < 60 ? 2 : 1);
    EXPECT_EQ(n.channel, 1);
  }
}

// On one track a key never sounds twice: the earlier note ends where the later starts, and of
// two that start together the longer stays.
TEST(LayOutNotes, OneKeyOnOneTrackNeverOverlaps) {
  std::vector<MidiNote> notes = {Note(0, 300, 64, 80, 1), Note(100, 200, 64, 90, 2),
                                 Note(500, 600, 64, 70, 1), Note(500, 900, 64, 60, 3)};
  LayOutNotes(notes, TrackLayout::kSingle);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].onTick, 0);
  EXPECT_EQ(notes[0].offTick, 100);
  EXPECT_EQ(notes[1].onTick, 100);
  EXPECT_EQ(notes[1].offTick, 200);
  EXPECT_EQ(notes[2].onTick, 500);
  EXPECT_EQ(notes[2].offTick, 900);
}

}  // namespace
}  // namespace tono
