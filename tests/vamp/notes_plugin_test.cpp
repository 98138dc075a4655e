// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe:notes and tonoscribe:spectrum in a host: the notes and the spectrum of a 16-bit
// recording are those that tonoscribe-cli writes for the same WAV file, the host's blocks and
// their filling change nothing, each plugin gives its own output alone, and the parameters keep
// to the settings table.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/job_settings.h"
#include "base/note_vocabulary.h"
#include "cli_runner.h"
#include "plugin_host.h"
#include "sound_writer.h"
#include "wav_writer.h"

namespace tono::testing {
namespace {

double Frequency(int noteIndex) { return 440.0 * std::pow(2.0, (noteIndex - 45) / 12.0); }

// A tune over five octaves: a melody with repeated notes, then chords, some notes short enough
// for the minimal duration to matter, in `channels` channels that differ when there are two.
std::vector<int32_t> Tune(int32_t rate, int channels) {
  std::vector<Tone> melody, chords;
  const int steps[] = {12, 28, 40, 43, 45, 45, 52, 57, 64, 71, 76, 33};
  double t = 0.05;
  for (const int note : steps) {
    melody.push_back({Frequency(note), 8000, t, 0.27});
    t += 0.3;
  }
  melody.push_back({Frequency(60), 7000, t, 0.05});  // a few ticks only
  t += 0.1;
  const std::vector<std::vector<int>> chordNotes = {{24, 40, 43}, {29, 45, 48, 60}, {31, 47, 62}};
  for (const auto& chord : chordNotes) {
    for (const int note : chord) chords.push_back({Frequency(note), 5000, t, 0.55});
    t += 0.6;
  }
  const double seconds = t + 0.2;
  if (channels == 1) {
    std::vector<Tone> all = melody;
    all.insert(all.end(), chords.begin(), chords.end());
    return SynthesizeTones(all, rate, seconds, 1, 16);
  }
  // Left: the melody loud and the chords soft; right: the other way round.
  std::vector<Tone> left = melody, right = chords;
  for (Tone tone : chords) left.push_back({tone.frequency, 1500, tone.start, tone.length});
  for (Tone tone : melody) right.push_back({tone.frequency, 2500, tone.start, tone.length});
  const std::vector<int32_t> l = SynthesizeTones(left, rate, seconds, 1, 16);
  const std::vector<int32_t> r = SynthesizeTones(right, rate, seconds, 1, 16);
  std::vector<int32_t> both;
  for (size_t i = 0; i < l.size(); ++i) {
    both.push_back(l[i]);
    both.push_back(r[i]);
  }
  return both;
}

// The recording ends on sound, so that none of it can pass for the host's filling.
std::vector<int32_t> EndingOnSound(std::vector<int32_t> samples) {
  samples.back() = 1;
  return samples;
}

long AnalysisSample(const Vamp::RealTime& time) {
  return Vamp::RealTime::realTime2Frame(time, kAnalysisRate);
}

// The rows of tonoscribe-cli's ASCII table after its header line, the time column left out.
std::vector<std::vector<double>> ReadAsciiRows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    double v = 0;
    values >> v;
    rows.emplace_back();
    while (values >> v) rows.back().push_back(v);
  }
  return rows;
}

// What the host hands over, and so which way it goes: the classic reader's or the stream's.
enum class Input {
  kSixteenBit,           // a 16-bit WAV file, as read by a host
  kFloat,                // a float WAV file: no sample is a 16-bit value
  kSixteenBitThenFloat,  // 16-bit values for the first half, then none
};

struct CliCase {
  const char* name;
  Input input;
  int32_t rate;
  int channels;
  int tickMs;
  int minDurationTicks;
  size_t blockSize;  // the host's; 0: the plugin's preferred size
  size_t stepSize;   // 0: the block size
  int64_t frames = 0;  // the recording cut to this many frames; 0: the tune's own length
};

class PluginAgainstCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(PluginAgainstCli, SameNotesAndSpectrumAsTheMidiAndAsciiFiles) {
  const CliCase& c = GetParam();
  TempDir dir;
  std::vector<int32_t> tune = Tune(c.rate, c.channels);
  if (c.frames != 0) {
    ASSERT_LT(c.frames * c.channels, static_cast<int64_t>(tune.size()));
    tune.resize(static_cast<size_t>(c.frames * c.channels));
  }
  const std::vector<int32_t> samples = EndingOnSound(tune);
  std::vector<float> values = FromSixteenBit(samples);
  if (c.input == Input::kSixteenBit) {
    WavLayout layout;
    layout.sampleRate = c.rate;
    layout.channels = static_cast<int16_t>(c.channels);
    WriteBytes(dir.File("tune.wav"), MakeWav(layout, samples));
  } else {
    // A little softer: the values fall between the 16-bit steps.
    const size_t first = c.input == Input::kFloat ? 0 : values.size() / 2;
    for (size_t i = first; i < values.size(); ++i) values[i] *= 0.9f;
    WriteSound(dir.File("tune.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, c.channels, values);
  }
  const CliResult cli = RunCli({"-q", "-t", std::to_string(c.tickMs), "-d",
                                std::to_string(c.minDurationTicks), "--ascii-out",
                                dir.File("tune.txt"), "-o", dir.File("tune.mid"),
                                dir.File("tune.wav")});
  ASSERT_EQ(cli.exitCode, 0) << cli.err;

  HostSettings settings;
  settings.parameters = {{"tick", static_cast<float>(c.tickMs)},
                         {"minduration", static_cast<float>(c.minDurationTicks)}};
  settings.blockSize = c.blockSize;
  settings.stepSize = c.stepSize;
  const HostRun run = RunNotesPlugin(values, c.channels, static_cast<float>(c.rate), settings);
  ASSERT_TRUE(run.initialised);
  const HostRun spectrumRun =
      RunSpectrumPlugin(values, c.channels, static_cast<float>(c.rate), settings);
  ASSERT_TRUE(spectrumRun.initialised);

  const std::vector<TickNote> expected = TickNotesOf(ReadMidiNotes(dir.File("tune.mid")));
  const std::vector<TickNote> found = TickNotesOf(run.notes);
  ASSERT_GT(expected.size(), 15u) << "the tune should give many notes";
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], expected[i]) << Describe(found[i]) << " against " << Describe(expected[i]);
  }

  const std::vector<std::vector<double>> rows = ReadAsciiRows(dir.File("tune.txt"));
  ASSERT_EQ(spectrumRun.spectrum.size(), rows.size()) << "one row per tick";
  const long samplesPerTick = c.tickMs * kAnalysisRate / 1000;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = spectrumRun.spectrum[r];
    ASSERT_EQ(row.values.size(), size_t{kNoteCount});
    EXPECT_EQ(AnalysisSample(row.timestamp), static_cast<long>(r) * samplesPerTick) << r;
    for (int n = 0; n < kNoteCount; ++n) {
      // The table prints six decimals.
      ASSERT_NEAR(row.values[n], rows[r][n], 1e-5) << "row " << r << " note " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, PluginAgainstCli,
    ::testing::Values(
        CliCase{"Stereo44100", Input::kSixteenBit, 44100, 2, 20, 2, 0, 0},
        CliCase{"Mono22050ShortTick", Input::kSixteenBit, 22050, 1, 7, 0, 1000, 0},
        CliCase{"Mono11025LongTick", Input::kSixteenBit, 11025, 1, 50, 5, 512, 0},
        CliCase{"Mono44100Overlapping", Input::kSixteenBit, 44100, 1, 20, 2, 2048, 1024},
        // The stream's way: the command line reads these files through the decoding input.
        CliCase{"FloatStereo48000", Input::kFloat, 48000, 2, 20, 2, 0, 0},
        CliCase{"FloatMono22050", Input::kFloat, 22050, 1, 7, 0, 1000, 0},
        CliCase{"FloatMono96000", Input::kFloat, 96000, 1, 20, 2, 4096, 0},
        CliCase{"Stereo44100TurningFloat", Input::kSixteenBitThenFloat, 44100, 2, 20, 2, 777, 0},
        // Cut inside a chord, odd and even lengths at each classic rate. At 11025 Hz the reader
        // makes 2 * frames - 2 analysis samples: 55125 frames give 249 ticks of 20 ms where
        // 2 * frames would give 250, and 55346 frames 250 where it would give 251.
        CliCase{"Mono11025OddLength", Input::kSixteenBit, 11025, 1, 20, 2, 0, 0, 55125},
        CliCase{"Mono11025EvenLength", Input::kSixteenBit, 11025, 1, 20, 2, 0, 0, 55346},
        CliCase{"Stereo22050OddLength", Input::kSixteenBit, 22050, 2, 20, 2, 0, 0, 110251},
        CliCase{"Mono22050EvenLength", Input::kSixteenBit, 22050, 1, 20, 2, 0, 0, 110250},
        CliCase{"Stereo44100OddLength", Input::kSixteenBit, 44100, 2, 20, 2, 0, 0, 220501},
        CliCase{"Mono44100EvenLength", Input::kSixteenBit, 44100, 1, 20, 2, 0, 0, 220500}),
    [](const auto& info) { return std::string(info.param.name); });

// The refined analysis in the plugin gives the notes that tonoscribe-cli --analysis refined
// writes, and its own levels: a row per 10 ms frame, in dB.
TEST(NotesPlugin, RefinedAnalysisGivesTheNotesOfTheCli) {
  TempDir dir;
  const std::vector<int32_t> samples = EndingOnSound(Tune(44100, 2));
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  WriteBytes(dir.File("tune.wav"), MakeWav(layout, samples));
  const CliResult cli =
      RunCli({"-q", "--analysis", "refined", "-o", dir.File("tune.mid"), dir.File("tune.wav")});
  ASSERT_EQ(cli.exitCode, 0) << cli.err;

  HostSettings settings;
  settings.parameters = {{"method", 2}};
  const HostRun run = RunNotesPlugin(FromSixteenBit(samples), 2, 44100, settings);
  ASSERT_TRUE(run.initialised);
  const HostRun spectrumRun = RunSpectrumPlugin(FromSixteenBit(samples), 2, 44100, settings);
  ASSERT_TRUE(spectrumRun.initialised);
  // The file's times are stretched to its time base, the plugin's are the recording's: both
  // lie on the same 92-sample MIDI ticks of the recording, within one of them.
  std::vector<MidiNote> expected = ReadMidiNotes(dir.File("tune.mid"));
  std::vector<MidiNote> found;
  for (const auto& f : run.notes) {
    const double start = f.timestamp.sec + f.timestamp.nsec * 1e-9;
    const double length = f.duration.sec + f.duration.nsec * 1e-9;
    int velocity = 0;
    ASSERT_EQ(std::sscanf(f.label.c_str(), "%*s v%d", &velocity), 1) << f.label;
    found.push_back({static_cast<int>(f.values.at(0)), start, start + length, velocity});
  }
  const auto byKey = [](const MidiNote& a, const MidiNote& b) {
    return a.key != b.key ? a.key < b.key : a.start < b.start;
  };
  std::sort(expected.begin(), expected.end(), byKey);
  std::sort(found.begin(), found.end(), byKey);
  ASSERT_GT(expected.size(), 10u);
  ASSERT_EQ(found.size(), expected.size());
  const double tick = 1.0 / 240 + 1e-6;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].key, expected[i].key) << i;
    EXPECT_EQ(found[i].velocity, expected[i].velocity) << i;
    EXPECT_NEAR(found[i].start, expected[i].start, tick) << "key " << found[i].key;
    EXPECT_NEAR(found[i].end, expected[i].end, tick) << "key " << found[i].key;
  }

  std::unique_ptr<Vamp::Plugin> plugin = LoadPlugin(kSpectrumKey, 44100);
  plugin->setParameter("method", 2);
  const auto spectrum = plugin->getOutputDescriptors().at(0);
  EXPECT_EQ(spectrum.unit, "dB");
  EXPECT_FLOAT_EQ(spectrum.sampleRate, 100.0f);
  const double seconds = samples.size() / 2 / 44100.0;
  const Vamp::Plugin::FeatureList& rows = spectrumRun.spectrum;
  EXPECT_NEAR(static_cast<double>(rows.size()), seconds * 100, 2);
  for (size_t r = 0; r < rows.size(); r += 50) {
    EXPECT_EQ(rows[r].values.size(), size_t{kNoteCount});
    EXPECT_NEAR(rows[r].timestamp.sec + rows[r].timestamp.nsec * 1e-9, r * 0.01, 1e-6);
  }
}

// A float recording at 48000 Hz, the rate of video and of most interfaces: the plugin finds each
// key it holds, loud, where it sounds, and no other key but quiet neighbours where one note
// gives way to the next.
TEST(NotesPlugin, FloatRecordingAt48000GivesTheKeysItHolds) {
  const int keys[] = {40, 48, 57, 64, 69, 76, 84};
  constexpr double kStep = 0.5, kLength = 0.4;
  std::vector<Tone> tones;
  for (size_t i = 0; i < std::size(keys); ++i) {
    tones.push_back({Frequency(keys[i] - kFirstMidiKey), 7000, 0.1 + kStep * i, kLength});
  }
  const std::vector<float> frames = ToneFrames(tones, 48000, 0.2 + kStep * std::size(keys), 2);
  const HostRun run = RunNotesPlugin(frames, 2, 48000);
  ASSERT_TRUE(run.initialised);
  constexpr int kLoud = 100;  // the held tones come out at 111 to 120, the neighbours below 40
  std::set<int> loud;
  for (const auto& note : run.notes) {
    int velocity = 0;
    ASSERT_EQ(std::sscanf(note.label.c_str(), "%*s v%d", &velocity), 1) << note.label;
    const int key = static_cast<int>(note.values.at(0));
    if (velocity < kLoud) continue;
    loud.insert(key);
    const size_t i = std::find(std::begin(keys), std::end(keys), key) - std::begin(keys);
    ASSERT_LT(i, std::size(keys)) << note.label << " is no key of the recording";
    // The note covers most of its tone (low notes reach early: their windows are long).
    const double start = note.timestamp.sec + note.timestamp.nsec * 1e-9;
    const double end = start + note.duration.sec + note.duration.nsec * 1e-9;
    const double toneStart = tones[i].start, toneEnd = toneStart + kLength;
    EXPECT_GT(std::min(end, toneEnd) - std::max(start, toneStart), 0.7 * kLength) << note.label;
  }
  EXPECT_EQ(loud, std::set<int>(std::begin(keys), std::end(keys)));
}

// A host fills the block after the end with silence, a whole block of it when the recording
// fills its last block exactly: the features are the same for any block size.
TEST(NotesPlugin, HostFillingAtTheEndChangesNothing) {
  // 44100 frames: 1 s, 43.07 blocks of 1024, 10 of 4410 exactly.
  std::vector<int32_t> samples =
      SynthesizeTones({{Frequency(45), 8000, 0.1, 0.7}}, 44100, 1.0, 1, 16);
  ASSERT_EQ(samples.size(), 44100u);
  samples.back() = 3;
  const std::vector<float> values = FromSixteenBit(samples);
  const HostRun reference = RunNotesPlugin(values, 1, 44100, {{}, 1024});
  const HostRun referenceRows = RunSpectrumPlugin(values, 1, 44100, {{}, 1024});
  ASSERT_EQ(reference.notes.size(), 1u);
  EXPECT_EQ(reference.notes[0].label.substr(0, 3), "A4 ");
  EXPECT_EQ(referenceRows.spectrum.size(), size_t{22050 / 441});
  for (const size_t block : {4410, 4096, 777}) {
    const HostRun run = RunNotesPlugin(values, 1, 44100, {{}, block});
    const HostRun rows = RunSpectrumPlugin(values, 1, 44100, {{}, block});
    ASSERT_EQ(rows.spectrum.size(), referenceRows.spectrum.size()) << block;
    ASSERT_EQ(run.notes.size(), reference.notes.size()) << block;
    EXPECT_EQ(run.notes[0].timestamp, reference.notes[0].timestamp) << block;
    EXPECT_EQ(run.notes[0].duration, reference.notes[0].duration) << block;
    EXPECT_EQ(rows.spectrum.back().values, referenceRows.spectrum.back().values) << block;
  }
}

// Editors analyse a selection: the features lie where the first block lies.
TEST(NotesPlugin, FeaturesStartAtTheFirstBlocksTime) {
  const std::vector<float> values = FromSixteenBit(
      SynthesizeTones({{Frequency(45), 8000, 0.1, 0.5}}, 22050, 1.0, 1, 16));
  HostSettings settings;
  const HostRun plain = RunNotesPlugin(values, 1, 22050, settings);
  settings.start = Vamp::RealTime(12, 500000000);
  const HostRun later = RunNotesPlugin(values, 1, 22050, settings);
  const HostRun laterRows = RunSpectrumPlugin(values, 1, 22050, settings);
  ASSERT_EQ(plain.notes.size(), 1u);
  ASSERT_EQ(later.notes.size(), 1u);
  EXPECT_EQ(later.notes[0].timestamp, plain.notes[0].timestamp + settings.start);
  ASSERT_FALSE(laterRows.spectrum.empty());
  EXPECT_EQ(laterRows.spectrum.front().timestamp, settings.start);
}

TEST(NotesPlugin, SilenceAndNothingGiveNoNotes) {
  EXPECT_TRUE(RunNotesPlugin(std::vector<float>(22050, 0.0f), 1, 22050).notes.empty());
  const HostRun none = RunNotesPlugin({}, 1, 22050);
  EXPECT_TRUE(none.initialised);
  EXPECT_TRUE(none.notes.empty());
}

// One output each, so that a host asking for the notes is handed the notes alone; names without
// the colon that hosts put between a plugin's name and its output's.
TEST(NotesPlugin, OutputsDescribeTheNotesAndTheSpectrum) {
  std::unique_ptr<Vamp::Plugin> plugin = LoadNotesPlugin(44100);
  ASSERT_TRUE(plugin);
  std::unique_ptr<Vamp::Plugin> spectrumPlugin = LoadPlugin(kSpectrumKey, 44100);
  ASSERT_TRUE(spectrumPlugin);
  for (const Vamp::Plugin* p : {plugin.get(), spectrumPlugin.get()}) {
    EXPECT_EQ(p->getName().find(':'), std::string::npos) << p->getName();
    EXPECT_EQ(p->getOutputDescriptors().at(0).name.find(':'), std::string::npos);
    EXPECT_NE(p->getCopyright().find("GPL-3.0-or-later"), std::string::npos);
  }
  const Vamp::Plugin::OutputList outputs = plugin->getOutputDescriptors();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].identifier, "notes");
  EXPECT_TRUE(outputs[0].hasDuration);
  // One bin, the key (the velocity follows it as a second value): hosts that make labels offer
  // no output of more bins.
  EXPECT_TRUE(outputs[0].hasFixedBinCount);
  EXPECT_EQ(outputs[0].binCount, 1u);
  EXPECT_EQ(outputs[0].minValue, 24);
  EXPECT_EQ(outputs[0].maxValue, 107);
  spectrumPlugin->setParameter("tick", 7);
  const Vamp::Plugin::OutputList spectrumOutputs = spectrumPlugin->getOutputDescriptors();
  ASSERT_EQ(spectrumOutputs.size(), 1u);
  const auto& spectrum = spectrumOutputs[0];
  EXPECT_EQ(spectrum.identifier, "spectrum");
  ASSERT_EQ(spectrum.binCount, size_t{kNoteCount});
  ASSERT_EQ(spectrum.binNames.size(), size_t{kNoteCount});
  EXPECT_EQ(spectrum.binNames.front(), "C1");
  EXPECT_EQ(spectrum.binNames[45], "A4");
  EXPECT_EQ(spectrum.binNames[46], "A#4");
  EXPECT_EQ(spectrum.binNames.back(), "B7");
  EXPECT_EQ(spectrum.sampleType, Vamp::Plugin::OutputDescriptor::FixedSampleRate);
  // 7 ms: ticks of 154 analysis samples.
  EXPECT_FLOAT_EQ(spectrum.sampleRate, 22050.0f / 154.0f);
}

// The parameters come from the settings table, and a host's value outside a range is held to
// it and put on the descriptor's steps: the SDK itself passes any value on.
TEST(NotesPlugin, ParametersFollowTheSettingsTable) {
 for (const char* key : {kNotesKey, kSpectrumKey}) {
  SCOPED_TRACE(key);
  std::unique_ptr<Vamp::Plugin> plugin = LoadPlugin(key, 22050);
  ASSERT_TRUE(plugin);
  const Vamp::Plugin::ParameterList parameters = plugin->getParameterDescriptors();
  ASSERT_EQ(parameters.size(), 3u);
  // The analysis as a list from 1 with its names: a list of 0 and 1 shows as a bare checkbox
  // in Audacity.
  EXPECT_EQ(parameters[0].identifier, "method");
  EXPECT_EQ(parameters[0].valueNames,
            std::vector<std::string>(std::begin(kAnalysisNames), std::end(kAnalysisNames)));
  EXPECT_EQ(parameters[0].minValue, 1);
  EXPECT_EQ(parameters[0].maxValue, 2);
  EXPECT_EQ(parameters[0].defaultValue, 1);
  EXPECT_TRUE(parameters[0].isQuantized);
  EXPECT_EQ(parameters[0].quantizeStep, 1);
  const struct {
    const Vamp::Plugin::ParameterDescriptor& d;
    const SettingRange& range;
  } ranges[] = {{parameters[1], kTickMs}, {parameters[2], kMinDurationTicks}};
  for (const auto& [d, range] : ranges) {
    EXPECT_EQ(d.unit, range.unit) << d.identifier;
    EXPECT_EQ(d.minValue, range.minimum) << d.identifier;
    EXPECT_EQ(d.maxValue, range.maximum) << d.identifier;
    EXPECT_EQ(d.defaultValue, range.defaultValue) << d.identifier;
    EXPECT_TRUE(d.isQuantized) << d.identifier;
    EXPECT_EQ(plugin->getParameter(d.identifier), range.defaultValue) << d.identifier;
  }
  const struct {
    const char* id;
    float value;
    float held;
  } cases[] = {
      {"tick", 3, 7},           {"tick", 500, 200},           {"tick", 20.6f, 21},
      {"tick", -40, 7},         {"minduration", -1, 0},       {"minduration", 20000, 10000},
      {"minduration", 2.4f, 2}, {"method", 5, 2},             {"method", -1, 1},
      {"method", 1.6f, 2},      {"method", 1.4f, 1},
  };
  for (const auto& c : cases) {
    plugin->setParameter(c.id, c.value);
    EXPECT_EQ(plugin->getParameter(c.id), c.held) << c.id << " set to " << c.value;
  }

 }
}

TEST(NotesPlugin, TickHeldToItsRangeSetsTheRows) {
  const std::vector<float> values = FromSixteenBit(
      EndingOnSound(SynthesizeTones({{Frequency(45), 8000, 0.1, 0.5}}, 22050, 2.0, 1, 16)));
  const HostRun run = RunSpectrumPlugin(values, 1, 22050, {{{"tick", 1000}}});
  EXPECT_EQ(run.spectrum.size(), 10u);  // 2 s at 200 ms
}

}  // namespace
}  // namespace tono::testing
