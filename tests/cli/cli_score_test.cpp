// SPDX-License-Identifier: GPL-3.0-or-later
// Scores from recordings: the beats followed by the tempo map (--bpm auto), the first downbeat
// on a bar line, the key found, the tracks of a single staff or a grand staff, the instrument.
// The recordings are made here: clicks, or piano-like notes, at known beats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "midi_notes.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::CliResult;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;

constexpr int32_t kRate = 22050;
constexpr double kFirstBeat = 0.5;

// A short burst of decaying noise at each of `times`; or a piano-like note (five harmonics,
// decaying, faded out) of the next of `frequencies` lasting `noteSeconds`.
std::vector<int32_t> Render(const std::vector<double>& times, double seconds,
                            const std::vector<double>& frequencies = {}, double noteSeconds = 0.4,
                            const std::vector<double>& loudness = {}) {
  std::vector<double> mix(static_cast<std::size_t>(seconds * kRate), 0.0);
  std::mt19937 noise(7);
  std::normal_distribution<double> gauss;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto start = static_cast<std::size_t>(times[i] * kRate);
    const double gain = loudness.empty() ? 1.0 : loudness[i % loudness.size()];
    const bool click = frequencies.empty();
    const double length = click ? 0.02 : noteSeconds;
    for (std::size_t n = 0; n < static_cast<std::size_t>(length * kRate); ++n) {
      if (start + n >= mix.size()) break;
      const double t = static_cast<double>(n) / kRate;
      double v;
      if (click) {
        v = gauss(noise) * std::exp(-t / 0.003) * 12000.0;
      } else {
        const double f = frequencies[i % frequencies.size()];
        v = 0.0;
        for (int h = 1; h <= 5; ++h) v += std::sin(2 * M_PI * f * h * t) / std::pow(h, 1.5);
        v *= 6000.0 * std::exp(-3.0 * t) * std::min(1.0, (length - t) / 0.05);
      }
      mix[start + n] += gain * v;
    }
  }
  std::vector<int32_t> samples;
  for (double v : mix) samples.push_back(static_cast<int32_t>(std::clamp(v, -32767.0, 32767.0)));
  return samples;
}

void WriteWav(const std::string& path, const std::vector<int32_t>& samples) {
  testing::WriteBytes(path, testing::MakeWav({}, samples));
}

std::vector<double> EvenBeats(double bpm, double until) {
  std::vector<double> beats;
  for (double t = kFirstBeat; t < until; t += 60.0 / bpm) beats.push_back(t);
  return beats;
}

// The meta events and program changes of a file, with the tempo map's beats in seconds.
struct FileFacts {
  std::vector<double> beatSeconds;   // tick 0, 120, 240, ... by the tempo events
  std::vector<std::string> names;    // track names, by track
  std::vector<int> programs;         // program change values (0-based), by track; -1: none
  std::vector<uint8_t> keySignature;  // the two data bytes
  std::vector<uint8_t> timeSignature;  // the four data bytes
};

FileFacts ReadFacts(const std::vector<uint8_t>& f, double untilSeconds) {
  FileFacts facts;
  const auto u32 = [&](std::size_t at) {
    return uint32_t{f.at(at)} << 24 | uint32_t{f.at(at + 1)} << 16 | uint32_t{f.at(at + 2)} << 8 |
           f.at(at + 3);
  };
  const int tracks = f.at(10) << 8 | f.at(11);
  const int division = f.at(12) << 8 | f.at(13);
  std::vector<std::pair<uint64_t, uint32_t>> tempos;
  std::size_t at = 14;
  for (int t = 0; t < tracks; ++t) {
    const std::size_t end = at + 8 + u32(at + 4);
    at += 8;
    facts.names.emplace_back();
    facts.programs.push_back(-1);
    uint64_t tick = 0;
    const auto vlq = [&] {
      uint32_t v = 0;
      for (;;) {
        const uint8_t b = f.at(at++);
        v = v << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return v;
      }
    };
    while (at < end) {
      tick += vlq();
      const uint8_t status = f.at(at++);
      if (status == 0xFF) {
        const uint8_t type = f.at(at++);
        const uint32_t n = vlq();
        const std::vector<uint8_t> data(f.begin() + at, f.begin() + at + n);
        if (type == 0x03) facts.names.back().assign(data.begin(), data.end());
        if (type == 0x51) tempos.emplace_back(tick, data[0] << 16 | data[1] << 8 | data[2]);
        if (type == 0x59) facts.keySignature = data;
        if (type == 0x58) facts.timeSignature = data;
        at += n;
      } else if ((status & 0xF0) == 0xC0) {
        facts.programs.back() = f.at(at++);
      } else {
        at += 2;  // note on or off: the file writes no running status
      }
    }
  }
  double seconds = 0;
  std::size_t next = 0;
  uint32_t tempo = 500000;
  for (uint64_t tick = 0; seconds <= untilSeconds; tick += division) {
    while (next < tempos.size() && tempos[next].first <= tick) tempo = tempos[next++].second;
    facts.beatSeconds.push_back(seconds);
    seconds += tempo / 1e6;
  }
  return facts;
}

double Nearest(const std::vector<double>& beats, double t) {
  double best = 1e9;
  for (double b : beats) best = std::min(best, std::fabs(b - t));
  return best;
}

double FoundBpm(const std::string& out) {
  const std::size_t at = out.find("Score: tempo ");
  if (at == std::string::npos) return 0.0;
  return std::stod(out.substr(at + 13));
}

struct TempoCase {
  const char* name;
  double bpm;
  bool piano;
};

class FollowedTempo : public ::testing::TestWithParam<TempoCase> {};

// The tempo found lies within 2 % of the played one, and every beat played falls within 30 ms of
// a beat of the file, with either analysis.
TEST_P(FollowedTempo, GivesTheTempoAndEveryBeat) {
  const TempoCase& c = GetParam();
  TempDir dir;
  const std::vector<double> played = EvenBeats(c.bpm, 16.0);
  WriteWav(dir.File("in.wav"),
           Render(played, 17.0, c.piano ? std::vector<double>{261.63, 329.63, 392.0, 523.25}
                                        : std::vector<double>{}));
  for (const char* analysis : {"classic", "refined"}) {
    const CliResult r = RunCli({"--analysis", analysis, "--bpm", "auto", "-o", dir.File("out.mid"),
                                dir.File("in.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(FoundBpm(r.out), c.bpm, 0.02 * c.bpm) << analysis << "\n" << r.out;
    const FileFacts facts = ReadFacts(ReadBytes(dir.File("out.mid")), 17.0);
    double worst = 0;
    for (double t : played) worst = std::max(worst, Nearest(facts.beatSeconds, t));
    EXPECT_LT(worst, 0.030) << analysis;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowedTempo,
                         ::testing::Values(TempoCase{"Clicks60", 60, false},
                                           TempoCase{"Clicks90", 90, false},
                                           TempoCase{"Clicks120", 120, false},
                                           TempoCase{"Clicks150", 150, false},
                                           TempoCase{"Clicks180", 180, false},
                                           TempoCase{"Piano60", 60, true},
                                           TempoCase{"Piano90", 90, true},
                                           TempoCase{"Piano120", 120, true},
                                           TempoCase{"Piano150", 150, true},
                                           TempoCase{"Piano180", 180, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A piece that speeds up from 90 to 120 bpm: the tempo map follows, every beat within 50 ms.
TEST(FollowedTempoChange, ARampFrom90To120KeepsEveryBeat) {
  TempDir dir;
  std::vector<double> played;
  for (double t = kFirstBeat; t < 20.0; t += 60.0 / (90.0 + 30.0 * std::min(1.0, t / 20.0))) {
    played.push_back(t);
  }
  WriteWav(dir.File("in.wav"), Render(played, 21.0));
  const CliResult r = RunCli({"-q", "--bpm", "auto", "-o", dir.File("out.mid"), dir.File("in.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const FileFacts facts = ReadFacts(ReadBytes(dir.File("out.mid")), 21.0);
  for (double t : played) EXPECT_LT(Nearest(facts.beatSeconds, t), 0.050) << "beat at " << t;
}

// A melody that starts on the last beat of a bar: the first downbeat (a low, long note under
// the melody) lands on a bar line, and the note before it is an upbeat at the end of the bar
// before. The quantized notes sit on the file's beats.
TEST(FollowedTempoChange, AnUpbeatLandsInTheBarBefore) {
  TempDir dir;
  std::vector<double> melody = EvenBeats(100, 14.0);
  std::vector<double> bass;
  for (std::size_t i = 1; i < melody.size(); i += 4) bass.push_back(melody[i]);
  std::vector<int32_t> samples = Render(melody, 15.0, {659.26, 587.33, 523.25, 587.33}, 0.3);
  const std::vector<int32_t> low = Render(bass, 15.0, {130.81}, 2.0);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += low[i];
  WriteWav(dir.File("in.wav"), samples);
  const CliResult r = RunCli({"-q", "--analysis", "refined", "--bpm", "auto", "--quantize", "1/4",
                              "-o", dir.File("out.mid"), dir.File("in.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<testing::MidiNote> notes = testing::ReadMidiNotes(dir.File("out.mid"));
  ASSERT_FALSE(notes.empty());
  constexpr uint64_t kBar = 480;
  const testing::MidiNote& upbeat = notes.front();
  EXPECT_EQ(upbeat.startTick % kBar, kBar - 120) << "the upbeat takes the bar's last beat";
  uint64_t firstBass = 0;
  for (const auto& n : notes) {
    if (n.key == 48) {
      firstBass = n.startTick;
      break;
    }
  }
  EXPECT_EQ(firstBass, upbeat.startTick + 120);
  EXPECT_EQ(firstBass % kBar, 0u) << "the first downbeat starts a bar";
  for (const auto& n : notes) EXPECT_EQ(n.startTick % 120, 0u) << "on a beat";
}

struct KeyCase {
  const char* name;
  std::vector<double> frequencies;
  const char* said;
  std::vector<uint8_t> signature;  // sharps, minor
};

class FoundKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FoundKey, IsWrittenAndSaid) {
  const KeyCase& c = GetParam();
  TempDir dir;
  WriteWav(dir.File("in.wav"), Render(EvenBeats(120, 8.0), 9.0, c.frequencies, 0.45));
  const CliResult r = RunCli({"--analysis", "refined", "--key", "auto", "-o", dir.File("out.mid"),
                              dir.File("in.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(std::string("key ") + c.said + " (found)"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFacts(ReadBytes(dir.File("out.mid")), 0).keySignature, c.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoundKey,
    ::testing::Values(
        // C D E F G A B C, twice
        KeyCase{"CMajorScale",
                {261.63, 293.66, 329.63, 349.23, 392.0, 440.0, 493.88, 523.25},
                "C major",
                {0x00, 0x00}},
        // A C E A, E D C B, A G# A E: the leading tone and the tonic's triad
        KeyCase{"AMinorMelody",
                {220.0, 261.63, 329.63, 440.0, 329.63, 293.66, 261.63, 246.94, 220.0, 207.65,
                 220.0, 164.81},
                "A minor",
                {0x00, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

class ScoreLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chords of a low and a high note: C3+E4, G2+G4, A2+C5, then B3 and C4 alone.
    std::vector<int32_t> samples(static_cast<std::size_t>(6.0 * kRate), 0);
    const std::vector<std::vector<double>> voices = {{130.81, 98.0, 110.0, 246.94},
                                                     {329.63, 392.0, 523.25, 261.63}};
    for (const auto& voice : voices) {
      const std::vector<int32_t> part = Render(EvenBeats(60, 4.2), 6.0, voice, 0.8);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += part[i] / 2;
    }
    WriteWav(wav, samples);
  }
  FileFacts Convert(const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "--analysis", "refined", "-o", dir.File("out.mid"), wav});
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFacts(ReadBytes(dir.File("out.mid")), 0);
  }

  TempDir dir;
  const std::string wav = dir.File("in.wav");
};

// The refined analysis writes one named track; the piano layout puts every note below middle C
// on the left hand's track and the rest on the right hand's.
TEST_F(ScoreLayout, SingleTrackOrTheTwoHandsOfAPiano) {
  const FileFacts single = Convert({});
  EXPECT_EQ(single.names, (std::vector<std::string>{"Tempo", "Notes"}));
  const std::vector<testing::MidiNote> all = testing::ReadMidiNotes(dir.File("out.mid"));
  ASSERT_GE(all.size(), 7u);

  const FileFacts piano = Convert({"--tracks", "piano"});
  EXPECT_EQ(piano.names, (std::vector<std::string>{"Tempo", "Right hand", "Left hand"}));
  const std::vector<testing::MidiNote> hands = testing::ReadMidiNotes(dir.File("out.mid"));
  EXPECT_EQ(hands.size(), all.size());
  int left = 0;
  for (const auto& n : hands) {
    EXPECT_EQ(n.track, n.key < 60 ? 2 : 1) << "key " << n.key;
    left += n.track == 2;
  }
  EXPECT_GE(left, 3);
}

TEST_F(ScoreLayout, ProgramByNameOrNumberOnEveryNoteTrack) {
  EXPECT_EQ(Convert({"--program", "violin"}).programs, (std::vector<int>{-1, 40}));
  EXPECT_EQ(Convert({"--program", "violin", "--tracks", "piano"}).programs,
            (std::vector<int>{-1, 40, 40}));
  EXPECT_EQ(Convert({"--program", "74"}).programs, (std::vector<int>{-1, 73}));
  EXPECT_EQ(Convert({}).programs, (std::vector<int>{-1, -1})) << "none unless given";
}

TEST_F(ScoreLayout, MeterAndKeyAsGiven) {
  const FileFacts waltz = Convert({"--meter", "3/4", "--key", "Bb"});
  EXPECT_EQ(waltz.timeSignature, (std::vector<uint8_t>{3, 2, 24, 8}));
  EXPECT_EQ(waltz.keySignature, (std::vector<uint8_t>{0xFE, 0x00}));  // two flats
  const FileFacts jig = Convert({"--meter", "6/8", "--key", "F#m"});
  EXPECT_EQ(jig.timeSignature, (std::vector<uint8_t>{6, 3, 12, 8}));
  EXPECT_EQ(jig.keySignature, (std::vector<uint8_t>{0x03, 0x01}));  // three sharps, minor
}

// A recording without beats keeps the fixed tempo, and says so.
TEST(FollowedTempoChange, SilenceKeepsTheFixedTempo) {
  TempDir dir;
  WriteWav(dir.File("in.wav"), std::vector<int32_t>(kRate * 2, 0));
  const CliResult r = RunCli({"--bpm", "auto", "-o", dir.File("out.mid"), dir.File("in.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Score: tempo 120 bpm (no beats found)"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFacts(ReadBytes(dir.File("out.mid")), 2.0).beatSeconds,
            (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));
}

// The classic analysis keeps its file when every score option is given at its default.
TEST_F(ScoreLayout, ClassicDefaultsKeepTheirBytes) {
  ASSERT_EQ(RunCli({"-q", "-o", dir.File("plain.mid"), wav}).exitCode, 0);
  ASSERT_EQ(RunCli({"-q", "--tracks", "voices", "--meter", "4/4", "--key", "C", "--bpm", "120",
                    "-o", dir.File("given.mid"), wav})
                .exitCode,
            0);
  EXPECT_EQ(ReadBytes(dir.File("given.mid")), ReadBytes(dir.File("plain.mid")));
}

// What a notation program makes of a quantized refined melody at a steady tempo: MuseScore 3
// (Debian musescore3) converts the MIDI file to MusicXML, headless. Where mscore3 is not
// installed the test is skipped, and says so.
struct Engraving {
  int parts = 0;
  int staves = 1;          // of the first part
  int tuplets = 0;         // notes with a time modification
  int notes = 0;
  int offBeat = 0;         // notes that start between beats
};

int TagNumber(const std::string& xml, std::size_t at, const std::string& tag) {
  const std::size_t open = xml.find("<" + tag + ">", at);
  return open == std::string::npos ? 0 : std::stoi(xml.substr(open + tag.size() + 2));
}

Engraving ReadMusicXml(const std::string& xml) {
  Engraving e;
  for (std::size_t at = xml.find("<score-part "); at != std::string::npos;
       at = xml.find("<score-part ", at + 1)) {
    ++e.parts;
  }
  if (xml.find("<staves>2</staves>") != std::string::npos) e.staves = 2;
  int divisions = 1;
  long position = 0;
  for (std::size_t at = 0;;) {
    const std::size_t next = xml.find('<', at);
    if (next == std::string::npos) break;
    at = next + 1;
    if (xml.compare(next, 11, "<divisions>") == 0) divisions = TagNumber(xml, next, "divisions");
    if (xml.compare(next, 8, "<measure") == 0) position = 0;
    if (xml.compare(next, 8, "<backup>") == 0) position -= TagNumber(xml, next, "duration");
    if (xml.compare(next, 9, "<forward>") == 0) position += TagNumber(xml, next, "duration");
    if (xml.compare(next, 6, "<note>") == 0 || xml.compare(next, 6, "<note ") == 0) {
      const std::size_t end = xml.find("</note>", next);
      const std::string note = xml.substr(next, end - next);
      const bool chord = note.find("<chord/>") != std::string::npos;
      const bool rest = note.find("<rest") != std::string::npos;
      const int duration = TagNumber(note, 0, "duration");
      if (chord) continue;  // starts with the note before it
      if (!rest) {
        ++e.notes;
        if (position % divisions != 0) ++e.offBeat;
      }
      if (note.find("<time-modification>") != std::string::npos) ++e.tuplets;
      position += duration;
      at = end;
    }
  }
  return e;
}

class Engraved : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v mscore3 >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "mscore3 is not installed (Debian musescore3): the engraving is not checked";
    }
  }
  Engraving Engrave(bool withBass, const std::vector<std::string>& options) {
    const std::vector<double> beats = EvenBeats(100, 12.5);
    std::vector<int32_t> samples =
        Render(beats, 13.5, {392.0, 440.0, 493.88, 523.25, 493.88, 440.0, 392.0, 329.63}, 0.5);
    if (withBass) {
      std::vector<double> bars;
      for (std::size_t i = 0; i < beats.size(); i += 4) bars.push_back(beats[i]);
      const std::vector<int32_t> low = Render(bars, 13.5, {130.81, 98.0}, 2.0);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += low[i];
    }
    WriteWav(dir.File("in.wav"), samples);
    std::vector<std::string> args = {"-q", "--analysis", "refined", "--bpm", "auto", "--quantize",
                                      "1/16", "-o", dir.File("in.mid")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.File("in.wav"));
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string command = "cd " + dir.path() +
                                " && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + dir.path() +
                                " mscore3 -o out.musicxml in.mid >mscore.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "mscore3 failed";
    const std::vector<uint8_t> xml = ReadBytes(dir.File("out.musicxml"));
    return ReadMusicXml(std::string(xml.begin(), xml.end()));
  }

  TempDir dir;
};

TEST_F(Engraved, ASingleTrackMelodyIsOneStaffOnTheBeats) {
  const Engraving e = Engrave(false, {});
  EXPECT_EQ(e.parts, 1);
  EXPECT_EQ(e.staves, 1);
  EXPECT_GE(e.notes, 16);
  EXPECT_EQ(e.offBeat, 0);
  EXPECT_EQ(e.tuplets, 0);
}

TEST_F(Engraved, ThePianoLayoutIsAGrandStaffOnTheBeats) {
  const Engraving e = Engrave(true, {"--tracks", "piano"});
  EXPECT_EQ(e.parts, 1);
  EXPECT_EQ(e.staves, 2);
  EXPECT_GE(e.notes, 16);
  EXPECT_EQ(e.offBeat, 0);
  EXPECT_EQ(e.tuplets, 0);
}

}  // namespace
}  // namespace tono
