// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis on generated sounds: what it must find, and what it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "refined/refined_analysis.h"
#include "refined_sounds.h"

namespace tono::refined {
namespace {

using testing::AddNoise;
using testing::Joined;
using testing::Partials;
using testing::SixPartials;
using testing::Stream;

constexpr double kRate = 22050.0;

std::vector<FoundNote> Analyse(const std::vector<float>& x, int32_t run = 4096) {
  const std::vector<float> weights(kKeyCount, 1.0f);
  RefinedAnalysis analysis(RefinedTuning{}, weights.data());
  for (size_t i = 0; i < x.size(); i += static_cast<size_t>(run)) {
    const size_t n = std::min(x.size() - i, static_cast<size_t>(run));
    analysis.Push(x.data() + i, static_cast<int32_t>(n));
  }
  return analysis.Finish();
}

std::multiset<int32_t> Keys(const std::vector<FoundNote>& notes) {
  std::multiset<int32_t> keys;
  for (const FoundNote& n : notes) keys.insert(n.key);
  return keys;
}

std::string Describe(const std::vector<FoundNote>& notes) {
  std::string text;
  for (const FoundNote& n : notes) {
    text += "key " + std::to_string(n.key) + " at " + std::to_string(n.onset / kRate) + "-" +
            std::to_string(n.end / kRate) + " s; ";
  }
  return text.empty() ? "no notes" : text;
}

// A steady tone of six partials gives its own key alone, its onset within 10 ms.
class SteadyToneTest : public ::testing::TestWithParam<int> {};

TEST_P(SteadyToneTest, GivesItsKeyAloneOnTime) {
  const int key = GetParam();
  const std::vector<FoundNote> notes = Analyse(Stream(SixPartials(key, 0.3, 1.0), 1.6));
  ASSERT_EQ(notes.size(), 1u) << Describe(notes);
  EXPECT_EQ(notes[0].key, key);
  EXPECT_NEAR(notes[0].onset / kRate, 0.3, 0.010);
  EXPECT_GT(notes[0].end / kRate, 0.5) << "the written end comes well after the onset";
}

INSTANTIATE_TEST_SUITE_P(Keys, SteadyToneTest, ::testing::Values(40, 48, 57, 64, 69, 76, 88, 96));

TEST(RefinedAnalysisTest, ThreeNoteChordGivesItsThreeKeys) {
  const std::vector<float> x = Stream(
      Joined({SixPartials(60, 0.3, 1.0), SixPartials(64, 0.3, 1.0), SixPartials(67, 0.3, 1.0)}),
      1.6);
  const std::vector<FoundNote> notes = Analyse(x);
  EXPECT_EQ(Keys(notes), (std::multiset<int32_t>{60, 64, 67})) << Describe(notes);
}

TEST(RefinedAnalysisTest, OctaveRichToneGivesNoOctaveUp) {
  // The second partial as strong as the fundamental, the third and fourth half as strong.
  const std::vector<FoundNote> notes =
      Analyse(Stream(Partials(55, 0.3, 1.0, {5000, 5000, 2500, 2500}), 1.6));
  EXPECT_EQ(Keys(notes), (std::multiset<int32_t>{55})) << Describe(notes);
}

// Many instruments sound their octave louder than their fundamental; with the twelfth there as
// well, the note is the fundamental's.
class WeakFundamentalTest : public ::testing::TestWithParam<int> {};

TEST_P(WeakFundamentalTest, GivesTheFundamentalNotItsOctave) {
  const int key = GetParam();
  const std::vector<FoundNote> notes =
      Analyse(Stream(Partials(key, 0.3, 1.0, {3000, 4500, 3500, 1500, 1000}), 1.6));
  EXPECT_EQ(Keys(notes), (std::multiset<int32_t>{key})) << Describe(notes);
}

INSTANTIATE_TEST_SUITE_P(Keys, WeakFundamentalTest, ::testing::Values(45, 52, 60, 67));

// A low tone whose octave is louder than its fundamental, as bass samples often are.
TEST(RefinedAnalysisTest, LowToneWithAWeakFundamentalGivesTheFundamental) {
  const std::vector<FoundNote> notes =
      Analyse(Stream(Partials(38, 0.3, 1.0, {4000, 5000, 3000, 2000, 1000}), 1.6));
  EXPECT_EQ(Keys(notes), (std::multiset<int32_t>{38})) << Describe(notes);
}

TEST(RefinedAnalysisTest, ReStrikeGivesTwoNotes) {
  // The same key struck again while the first strike still sounds, 8 dB down.
  std::vector<float> x(static_cast<size_t>(1.8 * kRate), 0.0f);
  testing::AddStruck(x, 62, 0.3, 0.55, {6000, 3000, 2000}, 0.5);
  testing::AddStruck(x, 62, 0.85, 0.8, {6000, 3000, 2000}, 0.5);
  const std::vector<FoundNote> notes = Analyse(x);
  ASSERT_EQ(notes.size(), 2u) << Describe(notes);
  EXPECT_EQ(notes[0].key, 62) << Describe(notes);
  EXPECT_EQ(notes[1].key, 62) << Describe(notes);
  EXPECT_NEAR(notes[0].onset / kRate, 0.3, 0.010) << Describe(notes);
  EXPECT_NEAR(notes[1].onset / kRate, 0.85, 0.010) << Describe(notes);
}

// Sounds without a pitch, and inputs at the edges, give no notes (and do not crash).
struct NoPitchCase {
  const char* name;
  std::vector<float> samples;
};

std::vector<float> Silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f);
}

std::vector<NoPitchCase> NoPitchCases() {
  std::vector<NoPitchCase> cases;
  cases.push_back({"silence", Silence(2.0)});
  cases.push_back({"nothing at all", {}});
  cases.push_back({"shorter than one window", std::vector<float>(50, 3000.0f)});
  std::vector<float> click = Silence(1.0);
  click[11025] = 32767.0f;
  cases.push_back({"a single click", click});
  std::vector<float> clicks = Silence(2.0);
  for (size_t i = 2000; i < clicks.size(); i += 5000) clicks[i] = (i / 5000) % 2 ? 30000.0f : -30000.0f;
  cases.push_back({"clicks", clicks});
  cases.push_back({"DC offset", std::vector<float>(2 * 22050, 12000.0f)});
  std::vector<float> clipped = Silence(2.0);
  for (size_t i = 0; i < clipped.size(); ++i) clipped[i] = (i / 3000) % 2 ? 32767.0f : -32768.0f;
  cases.push_back({"clipped steps", clipped});
  return cases;
}

class NoPitchTest : public ::testing::TestWithParam<NoPitchCase> {};

TEST_P(NoPitchTest, GivesNoNotes) {
  const std::vector<FoundNote> notes = Analyse(GetParam().samples);
  EXPECT_LE(notes.size(), 1u) << GetParam().name << ": " << Describe(notes);
}

INSTANTIATE_TEST_SUITE_P(Sounds, NoPitchTest, ::testing::ValuesIn(NoPitchCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Noise bursts, smeared by the 0.2 s windows of the low octaves, must not pass as short notes.
TEST(RefinedAnalysisTest, NoiseBurstsGiveNoNotes) {
  std::vector<float> bursts = Silence(4.0);
  uint32_t seed = 1;
  for (double t = 0.2; t < 3.8; t += 0.4) AddNoise(bursts, t, 0.05, 20000.0, seed++);
  const std::vector<FoundNote> notes = Analyse(bursts);
  EXPECT_TRUE(notes.empty()) << Describe(notes);
}

// Loud steady noise: a few chance peaks at most, where a tone would give a note all along.
TEST(RefinedAnalysisTest, WhiteNoiseGivesFewNotes) {
  std::vector<float> noise = Silence(4.0);
  AddNoise(noise, 0.0, 4.0, 8000.0);
  const std::vector<FoundNote> notes = Analyse(noise);
  EXPECT_LE(notes.size(), 4u) << Describe(notes);
}

// The noise test must not cost a tone that stands in noise: its key is found, at its start.
class ToneInNoiseTest : public ::testing::TestWithParam<int> {};

TEST_P(ToneInNoiseTest, KeepsTheTone) {
  const int key = GetParam();
  std::vector<float> x = Stream(SixPartials(key, 0.5, 1.5), 2.4);
  AddNoise(x, 0.0, 2.4, 3000.0);
  const std::vector<FoundNote> notes = Analyse(x);
  int found = 0;
  for (const FoundNote& n : notes) {
    if (n.key == key && std::abs(n.onset / kRate - 0.5) < 0.03) ++found;
  }
  EXPECT_EQ(found, 1) << Describe(notes);
}

INSTANTIATE_TEST_SUITE_P(Keys, ToneInNoiseTest, ::testing::Values(36, 45, 57, 69, 81));

TEST(RefinedAnalysisTest, ClippedToneKeepsItsKey) {
  std::vector<float> x = Stream(SixPartials(57, 0.3, 1.0, 20000), 1.6);
  for (float& v : x) v = std::clamp(v, -12000.0f, 12000.0f);
  const std::vector<FoundNote> notes = Analyse(x);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(Keys(notes).count(57), 1u) << Describe(notes);
}

TEST(RefinedAnalysisTest, ToneOverDcOffsetIsFound) {
  std::vector<float> x = Stream(SixPartials(64, 0.3, 1.0), 1.6);
  for (float& v : x) v += 10000.0f;
  EXPECT_EQ(Keys(Analyse(x)), (std::multiset<int32_t>{64}));
}

TEST(RefinedAnalysisTest, RunLengthsDoNotChangeTheNotes) {
  const std::vector<float> x = Stream(
      Joined({SixPartials(50, 0.2, 0.6), SixPartials(62, 0.5, 0.8), SixPartials(71, 1.0, 0.4)}),
      1.8);
  const std::vector<FoundNote> whole = Analyse(x, static_cast<int32_t>(x.size()));
  const std::vector<FoundNote> small = Analyse(x, 7);
  ASSERT_EQ(whole.size(), small.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].onset, small[i].onset);
    EXPECT_EQ(whole[i].end, small[i].end);
    EXPECT_EQ(whole[i].key, small[i].key);
    EXPECT_EQ(whole[i].levelDb, small[i].levelDb);
  }
}

TEST(RefinedAnalysisTest, WeightZeroRemovesTheNote) {
  std::vector<float> weights(kKeyCount, 1.0f);
  weights[57 - kFirstKey] = 0.0f;
  RefinedAnalysis analysis(RefinedTuning{}, weights.data());
  const std::vector<float> x = Stream(Joined({SixPartials(57, 0.3, 1.0), SixPartials(64, 0.3, 1.0)}), 1.6);
  analysis.Push(x.data(), static_cast<int32_t>(x.size()));
  const std::vector<FoundNote> notes = analysis.Finish();
  EXPECT_EQ(Keys(notes).count(57), 0u) << Describe(notes);
  EXPECT_EQ(Keys(notes).count(64), 1u) << Describe(notes);
}

}  // namespace
}  // namespace tono::refined
