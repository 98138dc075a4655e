// SPDX-License-Identifier: GPL-3.0-or-later
// The learned stage: the built-in model gives the activations that the training framework gave
// on a fixed input, and how the frames are cut into chunks changes no note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "refined/key_activations.h"
#include "refined/key_model.h"
#include "refined/learned_check.h"
#include "refined/learned_notes.h"

namespace tono::refined {
namespace {

TEST(KeyModelTest, ActivationsMatchTheTrainingFramework) {
  std::ifstream in(TONOSCRIBE_KEY_MODEL_GOLDEN);
  ASSERT_TRUE(in) << TONOSCRIBE_KEY_MODEL_GOLDEN;
  std::vector<float> features;
  std::vector<double> expected;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string word;
    for (int i = 0; i < kFeatureCount; ++i) {
      ASSERT_TRUE(row >> word);
      features.push_back(std::strtof(word.c_str(), nullptr));  // hexadecimal floats, exact
    }
    double onset = 0, sounding = 0;
    ASSERT_TRUE(row >> onset >> sounding);
    expected.push_back(onset);
    expected.push_back(sounding);
  }
  const int64_t cells = static_cast<int64_t>(expected.size() / 2);
  ASSERT_GT(cells, 0);
  std::vector<float> onset(cells), sounding(cells);
  ModelActivations(features.data(), cells, onset.data(), sounding.data());
  for (int64_t c = 0; c < cells; ++c) {
    EXPECT_NEAR(onset[c], expected[2 * c], 1e-5) << "cell " << c;
    EXPECT_NEAR(sounding[c], expected[2 * c + 1], 1e-5) << "cell " << c;
  }
}

// Frames of a made-up score: tones that start, swell and decay on several keys at once, with
// their octaves, over a floor of low noise.
std::vector<float> ScoreFrames(int32_t frames) {
  std::vector<float> a(static_cast<size_t>(frames) * kKeyCount);
  uint32_t seed = 11;
  for (int32_t t = 0; t < frames; ++t) {
    for (int k = 0; k < kKeyCount; ++k) {
      seed = seed * 1664525u + 1013904223u;
      float v = 3.0f + static_cast<float>(seed >> 24) / 32.0f;
      const int32_t phase = (t + 17 * k) % 120;
      if (k % 5 == 2 && phase < 70) v += 4000.0f * std::exp(-phase / 30.0f);
      if (k % 11 == 4 && phase < 90) v += 60.0f * static_cast<float>(std::min(phase, 30));
      a[static_cast<size_t>(t) * kKeyCount + k] = v;
    }
  }
  return a;
}

// Pushed frame by frame in chunks of `chunk`; or, with `taken` > 0, taken `taken` frames at a
// time as a team's rounds take them, each time's parts worked last first.
std::vector<PickedNote> NotesInChunks(const std::vector<float>& frames, int32_t chunk, int64_t taken = 0) {
  LearnedNotes stage(RefinedTuning{}, chunk);
  const int64_t count = static_cast<int64_t>(frames.size()) / kKeyCount;
  if (taken == 0) {
    for (int64_t t = 0; t < count; ++t) stage.Push(&frames[static_cast<size_t>(t) * kKeyCount]);
  }
  for (int64_t t = 0; taken > 0 && t < count; t += taken) {
    stage.Take(&frames[static_cast<size_t>(t) * kKeyCount], std::min(taken, count - t));
    for (int32_t part = stage.PlanActivations() - 1; part >= 0; --part) stage.ActivatePart(part);
    stage.CommitActivations();
  }
  return stage.Finish();
}

TEST(LearnedNotesTest, ChunkingChangesNoNote) {
  const std::vector<float> frames = ScoreFrames(1500);
  const std::vector<PickedNote> whole = NotesInChunks(frames, 100000);
  // Chunks pushed; then frames taken in steps, their activations in parts.
  for (const auto& [chunk, taken] : {std::pair{1, 0}, std::pair{7, 0}, std::pair{64, 0}, std::pair{333, 0},
                                     std::pair{1024, 0}, std::pair{2048, 1}, std::pair{2048, 100}, std::pair{2048, 1024}}) {
    SCOPED_TRACE(::testing::Message() << "taken " << taken);
    const std::vector<PickedNote> cut = NotesInChunks(frames, chunk, taken);
    ASSERT_EQ(cut.size(), whole.size()) << "chunk " << chunk;
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].onsetFrame, whole[i].onsetFrame) << "chunk " << chunk << " note " << i;
      EXPECT_EQ(cut[i].endFrame, whole[i].endFrame) << "chunk " << chunk << " note " << i;
      EXPECT_EQ(cut[i].key, whole[i].key) << "chunk " << chunk << " note " << i;
      EXPECT_EQ(cut[i].levelDb, whole[i].levelDb) << "chunk " << chunk << " note " << i;
    }
  }
}

// A struck tone that starts at frame 100 and decays by 0.2 dB a frame until 320: the note ends
// where its level has fallen learnedEndDb (50 frames on for 10 dB), later where nothing asks
// for that (the sounding activation holds on through much of a decay).
TEST(LearnedNotesTest, ANoteEndsWhereItsLevelHasFallen) {
  const int32_t frames = 400;
  const int k = 60 - kFirstKey;
  std::vector<float> a(static_cast<size_t>(frames) * kKeyCount, 1.0f);
  for (int32_t t = 100; t < 320; ++t) {
    const float peak = 3000.0f * std::pow(10.0f, -0.01f * static_cast<float>(t - 100));
    a[static_cast<size_t>(t) * kKeyCount + k] = peak;
    a[static_cast<size_t>(t) * kKeyCount + k + 12] = peak / 4.0f;
    a[static_cast<size_t>(t) * kKeyCount + k - 1] = peak / 20.0f;
    a[static_cast<size_t>(t) * kKeyCount + k + 1] = peak / 20.0f;
  }
  struct Case {
    double endDb;
    int64_t from, to;  // the note's end frame, within
  };
  for (const Case& c : {Case{10.0, 148, 154}, Case{20.0, 198, 204}, Case{0.0, 300, 322}}) {
    SCOPED_TRACE(::testing::Message() << "learnedEndDb " << c.endDb);
    RefinedTuning tuning;
    tuning.learnedEndDb = c.endDb;
    LearnedNotes stage(tuning);
    for (size_t i = 0; i < a.size(); i += kKeyCount) stage.Push(&a[i]);
    const std::vector<PickedNote> notes = stage.Finish();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_NEAR(static_cast<double>(notes[0].onsetFrame), 100.0, 2.0);
    EXPECT_GE(notes[0].endFrame, c.from);
    EXPECT_LE(notes[0].endFrame, c.to);
  }
}

// Levels (dB) of a tone on `key` from frame `start` on, over a floor of low noise.
std::vector<float> ToneLevels(int32_t frames, int key, int32_t start) {
  std::vector<float> levels(static_cast<size_t>(frames) * kKeyCount, 3.0f);
  const int k = key - kFirstKey;
  for (int32_t t = start; t < frames; ++t) {
    levels[static_cast<size_t>(t) * kKeyCount + k] = 70.0f;
    if (k + 12 < kKeyCount) levels[static_cast<size_t>(t) * kKeyCount + k + 12] = 60.0f;
    if (k > 0) levels[static_cast<size_t>(t) * kKeyCount + k - 1] = 45.0f;
    if (k + 1 < kKeyCount) levels[static_cast<size_t>(t) * kKeyCount + k + 1] = 45.0f;
  }
  return levels;
}

TEST(LearnedCheckTest, KeepsANoteThatSoundsAndDropsOnesWhereNothingDoes) {
  const std::vector<float> levels = ToneLevels(300, 60, 100);
  const RefinedTuning tuning;
  const std::vector<PickedNote> picked = {
      {100, 100.0, 200, 60, 70.0f},  // the tone
      {150, 150.0, 200, 84, 3.0f},   // a key that only hears the noise floor
      {40, 40.0, 90, 60, 3.0f},      // the tone's key before it starts
  };
  const std::vector<PickedNote> kept = CheckedByModel(picked, levels.data(), 300, tuning);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].key, 60);
  EXPECT_EQ(kept[0].onsetFrame, 100);
}

}  // namespace
}  // namespace tono::refined
