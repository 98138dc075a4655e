// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis shared among the workers of a team: the same notes as on one thread,
// for any team and any runs the samples come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "parallel/worker_team.h"
#include "refined/note_picker.h"
#include "refined/refined_analysis.h"
#include "refined_sounds.h"

namespace tono::refined {
namespace {

using testing::PlayedNote;

// 45 s of a line of notes over held chords and noise bursts: several batches of frames, and
// for two workers a round of chunks before the last.
std::vector<float> LongPiece() {
  std::vector<float> x(static_cast<size_t>(45.0 * 22050), 0.0f);
  std::vector<PlayedNote> line;
  const int keys[] = {60, 64, 67, 72, 71, 69, 65, 62};
  for (int i = 0; i < 145; ++i) line.push_back(PlayedNote{keys[i % 8], 0.5 + 0.3 * i, 0.25});
  testing::AddLine(x, line);
  for (double t = 1.0; t < 43.0; t += 4.0) {
    PlayedNote bass{36 + static_cast<int>(t) % 12, t, 3.0};
    bass.decay = 1.5;
    testing::AddLine(x, {bass});
    testing::AddNoise(x, t + 1.7, 0.05, 6000.0, static_cast<uint32_t>(t));
  }
  return x;
}

// The analysis of the first `seconds` of `x`, pushed in runs of `run` samples, the note
// picker's chunks and the team's rounds `chunk` frames long.
std::vector<FoundNote> Analyse(const std::vector<float>& x, double seconds, WorkerTeam* team,
                               int32_t run, int32_t chunk = 0, const RefinedTuning& tuning = {}) {
  const std::vector<float> weights(kKeyCount, 1.0f);
  RefinedAnalysis analysis(tuning, weights.data(), team, chunk);
  const size_t n = std::min(x.size(), static_cast<size_t>(seconds * 22050));
  for (size_t i = 0; i < n; i += static_cast<size_t>(run)) {
    analysis.Push(x.data() + i, static_cast<int32_t>(std::min(n - i, static_cast<size_t>(run))));
  }
  return analysis.Finish();
}

void ExpectSameNotes(const std::vector<FoundNote>& a, const std::vector<FoundNote>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].onset, b[i].onset);
    EXPECT_EQ(a[i].end, b[i].end);
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_EQ(a[i].levelDb, b[i].levelDb);
  }
}

TEST(RefinedThreadsTest, EveryTeamAndRunGivesTheNotesOfOneThread) {
  const std::vector<float> x = LongPiece();
  struct Case {
    int32_t workers;
    int32_t run;      // samples a push
    int32_t chunk;    // frames of a chunk and a round (0: the analysis' own choice)
    double seconds;   // of the piece
  };
  const Case cases[] = {
      {2, 22000, 0, 45.0},      // the rounds of a team (1024 frames)
      {2, 22000, 2048, 45.0},   // two rounds, the chunks all at the end
      {2, 441, 2048, 45.0},
      {3, 4097, 2048, 45.0},
      {8, 22000, 0, 45.0},
      {2, 441, 300, 15.0},      // rounds of chunks, each decoded during the next round
      {3, 4097, 250, 15.0},
      {4, 1 << 30, 200, 15.0},  // the whole recording in one push
      {8, 22000, 100, 15.0},
      {4, 22000, 2048, 15.0},   // shorter than a round: all at the end
      {4, 441, 300, 3.1},       // a round or two, the end mid-round
  };
  std::vector<std::pair<double, std::vector<FoundNote>>> ones;  // one thread, by length
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, runs of " << c.run << ", chunks of "
                                      << c.chunk << ", " << c.seconds << " s");
    auto one = std::find_if(ones.begin(), ones.end(), [&](const auto& o) { return o.first == c.seconds; });
    if (one == ones.end()) {
      ones.emplace_back(c.seconds, Analyse(x, c.seconds, nullptr, 22000));
      one = ones.end() - 1;
      ASSERT_GT(one->second.size(), static_cast<size_t>(c.seconds * 2.0));
    }
    WorkerTeam team(c.workers);
    ExpectSameNotes(Analyse(x, c.seconds, &team, c.run, c.chunk), one->second);
  }
}

// With the learned notes added to the picker's, likewise: the learned stage takes each round's
// frames in a part of the next round (chunks of 0: a team's own).
TEST(RefinedThreadsTest, CombinedNotesAreTheSameForEveryTeamAndRun) {
  const std::vector<float> x = LongPiece();
  RefinedTuning tuning;
  tuning.combined = true;
  const std::vector<FoundNote> one = Analyse(x, 45.0, nullptr, 22000, 2048, tuning);
  ASSERT_GT(one.size(), 120u);
  for (const auto& [workers, run, chunk] :
       {std::tuple{2, 441, 2048}, std::tuple{3, 4097, 300}, std::tuple{4, 22000, 0}}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers, runs of " << run << ", chunks of " << chunk);
    WorkerTeam team(workers);
    ExpectSameNotes(Analyse(x, 45.0, &team, run, chunk, tuning), one);
  }
}

// An analysis left in the middle (a cancelled job) waits for the round its team is working on:
// nothing of it is touched after it is gone (the sanitizers' runs hold this).
TEST(RefinedThreadsTest, AnAnalysisLeftMidRoundWaitsForItsTeam) {
  const std::vector<float> x = LongPiece();
  const std::vector<float> weights(kKeyCount, 1.0f);
  WorkerTeam team(4);
  for (const size_t pushed : {size_t{30000}, size_t{200000}, x.size()}) {
    auto analysis = std::make_unique<RefinedAnalysis>(RefinedTuning{}, weights.data(), &team, 200);
    for (size_t i = 0; i < pushed; i += 4410) {
      analysis->Push(x.data() + i, static_cast<int32_t>(std::min<size_t>(4410, pushed - i)));
    }
    analysis.reset();
  }
  // The team is free for the next job.
  ExpectSameNotes(Analyse(x, 15.0, &team, 22000, 300), Analyse(x, 15.0, nullptr, 22000));
}

// The picker alone: chunks worked side by side decide as one after the other.
TEST(RefinedThreadsTest, ChunksSideBySideDecideAsInTurn) {
  std::vector<float> frames(static_cast<size_t>(9000) * kKeyCount);
  uint32_t seed = 3;
  for (size_t t = 0; t < 9000; ++t) {
    for (int k = 0; k < kKeyCount; ++k) {
      seed = seed * 1664525u + 1013904223u;
      float v = 3.0f + static_cast<float>(seed >> 26);
      const size_t phase = (t + 11 * static_cast<size_t>(k)) % 70;
      if (k % 5 == 2 && phase < 30) v += 4000.0f * std::exp(-static_cast<float>(phase) / 20.0f);
      frames[t * kKeyCount + static_cast<size_t>(k)] = v;
    }
  }
  const auto pick = [&](int32_t chunk, WorkerTeam* team) {
    NotePicker picker(RefinedTuning{}, chunk, team);
    for (size_t i = 0; i < frames.size(); i += kKeyCount) picker.Push(&frames[i]);
    return picker.Finish();
  };
  const std::vector<PickedNote> one = pick(2048, nullptr);
  ASSERT_GT(one.size(), 100u);
  WorkerTeam team(4);
  for (int32_t chunk : {2048, 100, 777}) {
    const std::vector<PickedNote> shared = pick(chunk, &team);
    ASSERT_EQ(shared.size(), one.size()) << chunk;
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(shared[i].key, one[i].key);
      EXPECT_EQ(shared[i].onsetFrame, one[i].onsetFrame);
      EXPECT_EQ(shared[i].onset, one[i].onset);
      EXPECT_EQ(shared[i].endFrame, one[i].endFrame);
      EXPECT_EQ(shared[i].levelDb, one[i].levelDb);
    }
  }
}

}  // namespace
}  // namespace tono::refined
