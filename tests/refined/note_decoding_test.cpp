// SPDX-License-Identifier: GPL-3.0-or-later
// Notes from onsets: a start opens a note, a new start of the key ends it, the ends stage
// closes it, and notes too short to play are dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "refined/note_decoding.h"

namespace tono::refined {
namespace {

constexpr int kKey = 40;  // key index (E4)

// Decodes `frames` frames of activations where key kKey has the given level (dB) and every
// other key is silent, with starts of kKey at the frames `onsets`.
std::vector<PickedNote> Decode(const std::vector<float>& levels, const std::vector<int64_t>& onsets) {
  const RefinedTuning tuning;
  const KeyWindows windows(tuning);
  KeyActivations a;
  a.first = 0;
  a.frames = static_cast<int64_t>(levels.size());
  a.level.assign(static_cast<size_t>(a.frames) * kKeyCount, 0.0f);
  a.loudest.assign(levels.begin(), levels.end());
  for (int64_t i = 0; i < a.frames; ++i) a.level[kKey * a.frames + i] = levels[i];
  NoteDecoder decoder(tuning, windows);
  std::vector<KeyStart> starts(kKeyCount);
  for (int64_t t = 0; t < a.frames; ++t) {
    starts[kKey] = {false, 0.0, 0.0f};
    for (int64_t o : onsets) {
      if (o == t) starts[kKey] = {true, static_cast<double>(t) - 0.5, levels[std::min<size_t>(t + 3, levels.size() - 1)]};
    }
    decoder.Step(t, starts.data(), a, t, a.frames);
  }
  return decoder.Finish(a.frames);
}

TEST(NoteDecodingTest, AToneGivesOneNoteThatEndsWhenItFalls) {
  std::vector<float> levels(100, 0.0f);
  for (int i = 10; i < 60; ++i) levels[i] = 70.0f;
  const std::vector<PickedNote> notes = Decode(levels, {10});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].key, kFirstKey + kKey);
  EXPECT_EQ(notes[0].onsetFrame, 10);
  EXPECT_DOUBLE_EQ(notes[0].onset, 9.5);
  EXPECT_EQ(notes[0].endFrame, 60);
}

TEST(NoteDecodingTest, ADecayIsFollowedUntilItStops) {
  std::vector<float> levels(100, 0.0f);
  for (int i = 10; i < 90; ++i) levels[i] = 70.0f - 0.15f * static_cast<float>(i - 10);
  const std::vector<PickedNote> notes = Decode(levels, {10});
  ASSERT_EQ(notes.size(), 1u);
  // 0.15 dB a frame, measured over the frames after the judged one, is expected of it.
  EXPECT_EQ(notes[0].endFrame, 90);
}

TEST(NoteDecodingTest, AReStrikeEndsTheNoteAndStartsAnother) {
  std::vector<float> levels(120, 0.0f);
  for (int i = 10; i < 110; ++i) levels[i] = 70.0f;
  const std::vector<PickedNote> notes = Decode(levels, {10, 50});
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].endFrame, 50);
  EXPECT_EQ(notes[1].onsetFrame, 50);
  EXPECT_EQ(notes[1].endFrame, 110);
}

TEST(NoteDecodingTest, ANoteShorterThanTheLeastIsDropped) {
  std::vector<float> levels(60, 0.0f);
  for (int i = 10; i < 16; ++i) levels[i] = 70.0f;
  EXPECT_TRUE(Decode(levels, {10}).empty());
}

TEST(NoteDecodingTest, ANoteSoundingAtTheEndEndsThere) {
  std::vector<float> levels(60, 0.0f);
  for (int i = 20; i < 60; ++i) levels[i] = 70.0f;
  const std::vector<PickedNote> notes = Decode(levels, {20});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].endFrame, 60);
}

}  // namespace
}  // namespace tono::refined
