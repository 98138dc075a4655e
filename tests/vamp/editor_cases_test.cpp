// SPDX-License-Identifier: GPL-3.0-or-later
// What audio editors hand the plugins beyond a plain recording: an hour of it, a selection that
// ends inside a block, more than two channels, a temporary folder of the user's choice or none
// that can be written, and rates that cannot be taken.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

double Frequency(int midiKey) { return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0); }

double Seconds(const Vamp::RealTime& t) { return t.sec + t.nsec * 1e-9; }

// What the process writes on standard error while it lives: the hosts' log.
class ErrorCapture {
 public:
  explicit ErrorCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~ErrorCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// TMPDIR for one test.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& folder) {
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (hadOld_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// The files that this process holds open whose names lay in `folder`.
std::vector<std::string> OpenFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) files.push_back(target);
  }
  return files;
}

// An hour in Sonic Visualiser: the notes plugin hands back its notes and nothing else, one
// feature for each tone. At the longest tick the hour takes a few seconds.
TEST(EditorCases, AnHourGivesItsNotesAndNothingElse) {
  constexpr double kPattern = 10;  // seconds, repeated for the hour
  constexpr int kRepeats = 360;
  const std::vector<Tone> tones = {{Frequency(57), 8000, 1.0, 2.0}, {Frequency(64), 8000, 5.0, 2.0}};
  const std::vector<float> pattern =
      FromSixteenBit(SynthesizeTones(tones, 11025, kPattern, 1, 16));
  HostSettings settings;
  settings.parameters = {{"tick", 200}};
  settings.repeats = kRepeats;
  const HostRun run = RunNotesPlugin(pattern, 1, 11025, settings);
  ASSERT_TRUE(run.initialised);
  EXPECT_EQ(run.strayFeatures, 0u);
  EXPECT_TRUE(run.spectrum.empty());
  EXPECT_EQ(run.processFeatures, 0u);
  // Loud notes: one per tone; quiet neighbours may come with them, never many.
  int loud = 0;
  for (const auto& f : run.notes) loud += f.values.at(1) >= 100 ? 1 : 0;
  EXPECT_EQ(loud, static_cast<int>(tones.size()) * kRepeats);
  EXPECT_LE(run.notes.size(), 3 * tones.size() * kRepeats);
  ASSERT_FALSE(run.notes.empty());
  EXPECT_GT(Seconds(run.notes.back().timestamp), 3590.0);
}

// A selection that ends inside a block: the host fills the rest of the block with silence, and
// the notes that sound on at the end stop there, where the host's sound stops.
TEST(EditorCases, ASelectionEndingMidBlockGivesNoNotePastItsEnd) {
  std::vector<Tone> tones;
  for (int i = 0; i < 10; ++i) tones.push_back({Frequency(57 + 4 * (i % 4)), 8000, 0.3 * i, 0.25});
  const std::vector<float> values = FromSixteenBit(SynthesizeTones(tones, 44100, 3.0, 1, 16));
  for (const long selection : {441L, 44100L + 1000, 63000L}) {  // 10 ms, then inside tones
    SCOPED_TRACE(selection);
    for (const char* analysis : {"1", "2"}) {
      HostSettings settings;
      settings.parameters = {{"method", std::stof(analysis)}};
      settings.start = Vamp::RealTime(3, 0);
      const HostRun run = RunPlugin(kNotesKey, values, 1, 44100, settings, selection);
      ASSERT_TRUE(run.initialised);
      const double end = 3.0 + selection / 44100.0;
      for (const auto& f : run.notes) {
        EXPECT_LE(Seconds(f.timestamp + f.duration), end + 1e-6)
            << f.label << " analysis " << analysis;
        EXPECT_GE(Seconds(f.timestamp), 3.0) << f.label;
      }
      if (selection > 44100) {
        EXPECT_FALSE(run.notes.empty()) << "analysis " << analysis;
      }
    }
  }
}

// More than two channels are mixed by their mean, as the command line mixes a file of them: a
// note in any channel is heard, and the notes are those of the command line.
TEST(EditorCases, EveryChannelIsMixedByItsMean) {
  for (const int channels : {4, 6}) {
    SCOPED_TRACE(channels);
    TempDir dir;
    constexpr double kSeconds = 2.6;
    std::vector<std::vector<float>> each;
    for (int c = 0; c < channels; ++c) {
      each.push_back(ToneFrames({{Frequency(48 + 5 * c), 9000, 0.1 + 0.4 * c, 0.35}}, 44100,
                                kSeconds, 1, 16));
    }
    std::vector<int32_t> samples;
    for (size_t f = 0; f < each[0].size(); ++f) {
      for (int c = 0; c < channels; ++c) {
        samples.push_back(static_cast<int32_t>(std::lround(each[c][f] * 32768.0f)));
      }
    }
    samples.back() = 1;  // sound to the end: nothing passes for the host's filling
    WavLayout layout;
    layout.sampleRate = 44100;
    layout.channels = static_cast<int16_t>(channels);
    WriteBytes(dir.File("many.wav"), MakeWav(layout, samples));
    const CliResult cli = RunCli({"-q", "-o", dir.File("many.mid"), dir.File("many.wav")});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    const std::vector<TickNote> expected = TickNotesOf(ReadMidiNotes(dir.File("many.mid")));

    const HostRun run = RunNotesPlugin(FromSixteenBit(samples), channels, 44100);
    ASSERT_TRUE(run.initialised);
    const std::vector<TickNote> found = TickNotesOf(run.notes);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i], expected[i]) << Describe(found[i]) << " against " << Describe(expected[i]);
    }
    for (int c = 0; c < channels; ++c) {
      const int key = 48 + 5 * c;
      EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                              [&](const TickNote& n) { return n.key == key && n.velocity > 90; }))
          << "the tone of channel " << c + 1 << " (key " << key << ")";
    }
  }
}

// The recording is kept in the folder that TMPDIR names, and a folder that cannot be written
// is refused when the plugin starts, with the reason in the host's log.
TEST(EditorCases, TheTemporaryFileGoesWhereTmpdirSays) {
  TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  {
    TemporaryFolder tmp(folder);
    std::unique_ptr<Vamp::Plugin> plugin = LoadNotesPlugin(44100);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->initialise(2, 4096, 4096));
    const std::vector<std::string> open = OpenFilesIn(folder);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << "a file without a name";
    EXPECT_TRUE(dir.Entries().empty());
  }
  for (const std::string& unusable : {dir.File("missing"), dir.File("plain-file")}) {
    SCOPED_TRACE(unusable);
    WriteBytes(dir.File("plain-file"), {1});
    TemporaryFolder tmp(unusable);
    for (const char* key : {kNotesKey, kSpectrumKey}) {
      std::unique_ptr<Vamp::Plugin> plugin = LoadPlugin(key, 44100);
      ASSERT_TRUE(plugin);
      ErrorCapture log(dir.File("log.txt"));
      EXPECT_FALSE(plugin->initialise(1, 4096, 4096)) << key;
      const std::string text = log.Text();
      EXPECT_NE(text.find(std::string("ERROR: ") + key + ": cannot make a temporary file in " +
                          unusable + ": "),
                std::string::npos)
          << text;
    }
  }
}

// What the plugins refuse, each with its reason in the host's log.
TEST(EditorCases, RefusesWhatItCannotTakeAndSaysWhy) {
  TempDir dir;
  const struct {
    float rate;
    size_t channels, step, block;
    const char* reason;
  } cases[] = {
      {22050, 0, 1024, 1024, "cannot take a recording without channels"},
      {22050, 1, 2048, 1024, "cannot take a step of 2048 frames in blocks of 1024"},
      {22050, 1, 0, 1024, "cannot take a step of 0 frames"},
      {6000, 1, 1024, 1024, "cannot take a recording at 6000 Hz: the rate must be a whole number "
                            "of samples per second from 8000 to 384000"},
      {7999, 2, 1024, 1024, "at 7999 Hz"},
      {384001, 1, 1024, 1024, "at 384001 Hz"},
      {44100.5f, 1, 1024, 1024, "at 44100.5 Hz"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Vamp::Plugin> plugin = LoadNotesPlugin(c.rate);
    ASSERT_TRUE(plugin);
    ErrorCapture log(dir.File("log.txt"));
    EXPECT_FALSE(plugin->initialise(c.channels, c.step, c.block)) << c.reason;
    const std::string text = log.Text();
    EXPECT_NE(text.find(std::string("ERROR: tonoscribe:notes: ") + "cannot take"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  // The rates and channel counts in between are taken.
  for (const float rate : {8000.0f, 11025.0f, 48000.0f, 384000.0f}) {
    for (const size_t channels : {1u, 2u, 3u, 8u}) {
      std::unique_ptr<Vamp::Plugin> plugin = LoadNotesPlugin(rate);
      EXPECT_TRUE(plugin->initialise(channels, 512, 1024)) << rate << " Hz, " << channels;
    }
  }
}

}  // namespace
}  // namespace tono::testing
