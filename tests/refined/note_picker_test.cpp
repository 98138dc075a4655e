// SPDX-License-Identifier: GPL-3.0-or-later
// The note picker decides every frame from a bounded context: how the frames are cut into
// chunks must not change a single note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "refined/note_picker.h"

namespace tono::refined {
namespace {

// Frames of a busy made-up score: keys that rise and fall, re-strikes, a drum-like broadband
// frame now and then, and a floor of low noise.
std::vector<float> BusyFrames(int32_t frames) {
  std::vector<float> a(static_cast<size_t>(frames) * kKeyCount);
  uint32_t seed = 7;
  for (int32_t t = 0; t < frames; ++t) {
    for (int k = 0; k < kKeyCount; ++k) {
      seed = seed * 1664525u + 1013904223u;
      float v = 5.0f + static_cast<float>(seed >> 24) / 16.0f;
      const int32_t phase = (t + 13 * k) % 90;
      if (k % 7 == 3 && phase < 40) v += 3000.0f * std::exp(-phase / 25.0f);
      if (t % 53 == 0) v += 800.0f;
      a[static_cast<size_t>(t) * kKeyCount + k] = v;
    }
  }
  return a;
}

std::vector<PickedNote> Pick(const std::vector<float>& frames, int32_t chunk) {
  NotePicker picker(RefinedTuning{}, chunk);
  for (size_t i = 0; i < frames.size(); i += kKeyCount) picker.Push(&frames[i]);
  return picker.Finish();
}

TEST(NotePickerTest, ChunksDecideAsTheWholeRecording) {
  const std::vector<float> frames = BusyFrames(3000);
  const std::vector<PickedNote> whole = Pick(frames, 100000);
  ASSERT_GT(whole.size(), 50u);
  for (int32_t chunk : {1, 7, 64, 1024}) {
    const std::vector<PickedNote> cut = Pick(frames, chunk);
    ASSERT_EQ(cut.size(), whole.size()) << "chunks of " << chunk;
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(cut[i].key, whole[i].key);
      EXPECT_EQ(cut[i].onsetFrame, whole[i].onsetFrame);
      EXPECT_EQ(cut[i].endFrame, whole[i].endFrame);
      EXPECT_EQ(cut[i].levelDb, whole[i].levelDb);
    }
  }
}

TEST(NotePickerTest, NoFramesGiveNoNotes) {
  NotePicker picker(RefinedTuning{});
  EXPECT_TRUE(picker.Finish().empty());
}

TEST(NotePickerTest, NoteSoundingAtTheEndEndsThere) {
  std::vector<float> frames(100 * kKeyCount, 1.0f);
  for (int32_t t = 30; t < 100; ++t) frames[static_cast<size_t>(t) * kKeyCount + 40] = 5000.0f;
  const std::vector<PickedNote> notes = Pick(frames, 1024);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].key, kFirstKey + 40);
  EXPECT_EQ(notes[0].endFrame, 100);
  EXPECT_NEAR(notes[0].onset, 30.0, 1.0);
}

}  // namespace
}  // namespace tono::refined
