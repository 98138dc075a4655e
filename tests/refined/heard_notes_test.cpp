// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis of generated recordings, as a job reads them from 16-bit WAV files: the
// notes a listener hears in each, their starts and ends, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "refined_sounds.h"
#include "wav_notes.h"

namespace tono::refined {
namespace {

using testing::PlayedNote;

// Samples per second of the generated sound. FoundNote gives onset and end as sample positions, so
// dividing by this rate turns them into the seconds that the expectations use.
constexpr double kRate = 22050.0;

// Takes samples on the 16-bit scale, not -1 to 1, and sends them through a real WAV file, so
// rounding to whole steps is part of what is tested.
std::vector<FoundNote> NotesOf(const std::vector<float>& x) {
  std::vector<int32_t> samples(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // Voices that add up beyond the 16-bit range are held at its limits before rounding.
    samples[i] = static_cast<int32_t>(std::lround(std::clamp(x[i], -32768.0f, 32767.0f)));
  }
  // The directory object has to outlive the WavNotes call that reads the file in it.
  testing::TempDir dir;
  testing::WriteBytes(dir.File("a.wav"), testing::MakeWav(testing::WavLayout{}, samples));
  return testing::WavNotes(dir.File("a.wav"));
}

// Text for failure messages: key, then onset and end in seconds, such as "69 0.000000-1.000000; ".
std::string Describe(const std::vector<FoundNote>& notes) {
  std::string text;
  for (const FoundNote& n : notes) {
    text += std::to_string(n.key) + " " + std::to_string(n.onset / kRate) + "-" +
            std::to_string(n.end / kRate) + "; ";
  }
  return text.empty() ? "no notes" : text;
}

// Mixes the lines into one buffer that starts silent. Notes that sound together are passed as
// separate lines, as the chord below does.
std::vector<float> Play(double seconds, const std::vector<std::vector<PlayedNote>>& lines) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate), 0.0f);
  for (const auto& line : lines) testing::AddLine(x, line);
  return x;
}

struct Expected {
  int key;
  double onset;       // seconds
  // An entry such as {69, 0.4} leaves this at -1, so only its key and onset are compared.
  double end = -1.0;  // seconds; below 0: not checked
};

struct HeardCase {
  const char* name;
  std::vector<float> samples;
  // The list has to be complete, since one extra note found fails the case.
  std::vector<Expected> notes;  // every note
  double onsetWithin;           // seconds
  double endWithin = 0.08;      // seconds
};

PlayedNote Note(int key, double start, double length) { return PlayedNote{key, start, length}; }

std::vector<HeardCase> HeardCases() {
  std::vector<HeardCase> cases;
  // sox -n -r 22050 -b 16 s.wav synth 1 sine 440 pad 0 0.2
  std::vector<float> sine(static_cast<size_t>(1.2 * kRate), 0.0f);
  // Only the first second is filled; the silence left after it gives the tone an end to find at
  // 1.0 s.
  for (size_t i = 0; i < static_cast<size_t>(kRate); ++i) {
    sine[i] = static_cast<float>(32767.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
  }
  cases.push_back({"a tone from the first sample", sine, {{69, 0.0, 1.0}}, 0.01});
  {
    PlayedNote tone = Note(57, 0.0, 1.0);
    cases.push_back({"a rich tone from the first sample", Play(1.3, {{tone}}), {{57, 0.0, 1.0}}, 0.01});
  }
  {
    std::vector<std::vector<PlayedNote>> chord;
    for (int key : {60, 64, 67}) {
      PlayedNote n = Note(key, 0.3, 0.85);
      n.decay = 0.8;
      n.release = 0.02;
      n.partials = {5000, 2500, 1200, 600};
      chord.push_back({n});
    }
    cases.push_back({"a held chord of decaying tones",
                     Play(2.0, chord),
                     {{60, 0.3, 1.15}, {64, 0.3, 1.15}, {67, 0.3, 1.15}},
                     0.02});
  }
  {
    PlayedNote slow = Note(69, 0.4, 1.0);
    // The level climbs from 0.4 to 0.5 s, yet the onset must lie within 0.03 s of 0.4, so a note
    // placed at the top of the rise fails.
    slow.attack = 0.1;
    cases.push_back({"a tone that rises for 100 ms", Play(1.8, {{slow}}), {{69, 0.4}}, 0.03});
    PlayedNote low = Note(52, 0.4, 1.0);
    low.attack = 0.1;
    cases.push_back({"a low tone that rises for 100 ms", Play(1.8, {{low}}), {{52, 0.4}}, 0.03});
  }
  {
    PlayedNote vibrato = Note(69, 0.3, 1.5);
    // 40 cents is less than the 50 that lie between a key and the midpoint to its neighbour, so
    // one unbroken note is expected.
    vibrato.vibratoCents = 40.0;
    cases.push_back({"a tone with vibrato", Play(2.2, {{vibrato}}), {{69, 0.3, 1.8}}, 0.03});
    PlayedNote low = Note(55, 0.3, 1.5);
    low.vibratoCents = 40.0;
    cases.push_back({"a low tone with vibrato", Play(2.2, {{low}}), {{55, 0.3, 1.8}}, 0.03});
  }
  {
    PlayedNote rich = Note(57, 0.3, 1.0);
    // The eighth partial is still 0.6 of the first, about 4.4 dB down. The second falls on key 69,
    // an octave up, and must not be reported as a note.
    rich.partials = {4000, 3600, 3200, 3200, 2800, 2800, 2400, 2400};
    cases.push_back({"a tone with strong harmonics", Play(1.8, {{rich}}), {{57, 0.3, 1.3}}, 0.02});
    PlayedNote high = Note(72, 0.3, 1.0);
    high.partials = {4000, 3600, 3200, 3200, 2800, 2800, 2400, 2400};
    cases.push_back({"a high tone with strong harmonics", Play(1.8, {{high}}), {{72, 0.3, 1.3}}, 0.02});
  }
  {
    std::vector<PlayedNote> line;
    std::vector<Expected> heard;
    const int keys[] = {60, 62, 64, 65, 67, 65, 64, 62, 60};
    double t = 0.3;
    for (int key : keys) {
      PlayedNote n = Note(key, t, 0.3);
      n.release = 0.002;
      line.push_back(n);
      heard.push_back({key, t, t + 0.3});
      // The step equals the note length, so each note starts exactly where the one before ends:
      // 0.3 to 0.6, 0.6 to 0.9 and so on.
      t += 0.3;
    }
    cases.push_back({"a legato line", Play(t + 0.4, {line}), heard, 0.03});
  }
  {
    // A melody of rich tones up to B5, with partials up to 10 kHz: nothing from C6 up.
    std::vector<PlayedNote> line;
    std::vector<Expected> heard;
    const int keys[] = {72, 76, 79, 83, 81, 77, 74, 71};
    double t = 0.3;
    for (int key : keys) {
      PlayedNote n = Note(key, t, 0.25);
      n.partials = {5000, 4000, 3000, 2500, 2000, 1500, 1200, 1000};
      line.push_back(n);
      heard.push_back({key, t});
      // Notes of 0.25 s every 0.35 s leave gaps of 0.1 s. Their ends are not checked.
      t += 0.35;
    }
    cases.push_back({"a melody up to B5 with its harmonics", Play(t + 0.4, {line}), heard, 0.02});
  }
  // With no notes expected, the size check decides the case and the onset tolerance of 0.0 is
  // never used. The noise case works the same way.
  cases.push_back({"silence", std::vector<float>(static_cast<size_t>(2.0 * kRate), 0.0f), {}, 0.0});
  {
    std::vector<float> noise(static_cast<size_t>(3.0 * kRate), 0.0f);
    testing::AddNoise(noise, 0.0, 3.0, 8000.0);
    cases.push_back({"white noise", noise, {}, 0.0});
  }
  return cases;
}

class HeardNotesTest : public ::testing::TestWithParam<HeardCase> {};

TEST_P(HeardNotesTest, GivesTheNotesPlayed) {
  const HeardCase& c = GetParam();
  std::vector<FoundNote> notes = NotesOf(c.samples);
  std::vector<Expected> expected = c.notes;
  // Notes that start together may come in either order.
  std::stable_sort(notes.begin(), notes.end(), [](const FoundNote& a, const FoundNote& b) {
    return a.key != b.key ? a.key < b.key : a.onset < b.onset;
  });
  // Both lists need the same order before they are paired by index. The legato line plays key 60
  // twice, and the onset puts the one at 0.3 s before the one at 2.7 s.
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    return a.key != b.key ? a.key < b.key : a.onset < b.onset;
  });
  // This must stop the test, because the loop indexes both lists by the number of notes found.
  ASSERT_EQ(notes.size(), c.notes.size()) << Describe(notes);
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].key, expected[i].key) << Describe(notes);
    EXPECT_NEAR(notes[i].onset / kRate, expected[i].onset, c.onsetWithin) << Describe(notes);
    if (expected[i].end >= 0.0) {
      EXPECT_NEAR(notes[i].end / kRate, expected[i].end, c.endWithin) << Describe(notes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, HeardNotesTest, ::testing::ValuesIn(HeardCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // results must stay distinct. The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A piece of a few voices at lower levels gives the notes it gives at full level: the levels
// are judged against the recording's own.
class QuietRecordingTest : public ::testing::TestWithParam<double> {};

// An eight-note melody over three held notes, scaled so that the highest peak is 32767 times the
// gain.
std::vector<float> Piece(double gain) {
  std::vector<std::vector<PlayedNote>> lines;
  std::vector<PlayedNote> melody;
  const int keys[] = {67, 69, 71, 72, 74, 72, 71, 69};
  for (int i = 0; i < 8; ++i) melody.push_back(Note(keys[i], 0.3 + 0.3 * i, 0.25));
  lines.push_back(melody);
  for (int key : {48, 55, 64}) {
    PlayedNote n = Note(key, 0.3, 1.1);
    n.partials = {3000, 1500, 800};
    n.decay = 1.5;
    lines.push_back({n});
  }
  std::vector<float> x = Play(3.0, lines);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::abs(v));
  // Dividing by the measured peak keeps gain 1.0 inside the 16-bit range. At -55 dB the peak is
  // only about 58 steps, so rounding is coarse there.
  for (float& v : x) v *= static_cast<float>(32767.0 * gain / peak);
  return x;
}

TEST_P(QuietRecordingTest, GivesTheNotesOfTheLoudOne) {
  const std::vector<FoundNote> loud = NotesOf(Piece(1.0));
  // The parameter is a level in decibels: -20 becomes a gain of 0.1.
  const std::vector<FoundNote> quiet = NotesOf(Piece(std::pow(10.0, GetParam() / 20.0)));
  // The piece plays 11 notes. Without this floor, two empty results would count as agreement.
  ASSERT_GE(loud.size(), 10u) << Describe(loud);
  ASSERT_EQ(quiet.size(), loud.size()) << Describe(quiet) << " against " << Describe(loud);
  // Neither list is sorted, so the quiet piece must also give its notes in the same order.
  for (size_t i = 0; i < loud.size(); ++i) {
    EXPECT_EQ(quiet[i].key, loud[i].key);
    // 221 samples are about 10 ms.
    EXPECT_LE(std::abs(quiet[i].onset - loud[i].onset), 221) << "within one frame";
    EXPECT_LE(std::abs(quiet[i].end - loud[i].end), 221) << "within one frame";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, QuietRecordingTest, ::testing::Values(-20.0, -40.0, -55.0));

}  // namespace
}  // namespace tono::refined
