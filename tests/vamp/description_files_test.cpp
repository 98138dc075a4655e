// SPDX-License-Identifier: GPL-3.0-or-later
// The files that describe the plugin library to hosts: the RDF description parses and says what
// the library itself says, and the category file files the plugin under "Notes". The library
// also runs in a host that is not ours, which reads the WAV file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/job_settings.h"
#include "cli_runner.h"
#include "plugin_host.h"
#include "wav_writer.h"

namespace tono::testing {
namespace {

const std::string kBuildDir = TONOSCRIBE_VAMP_BUILD_DIR;

// Runs a shell command, its standard output to `out`; the exit status.
int Shell(const std::string& command, const std::string& out) {
  return std::system((command + " >'" + out + "' 2>'" + out + ".err'").c_str());
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VampDescription, RdfParsesAndNamesWhatTheLibraryHas) {
  TempDir dir;
  const std::string triples = dir.File("tonoscribe.nt");
  ASSERT_EQ(Shell(std::string(RAPPER_PATH) + " -q -i turtle -o ntriples '" + kBuildDir +
                      "/tonoscribe.n3'",
                  triples),
            0)
      << Text(triples + ".err");
  // Subject's local name -> predicate's local name -> literal.
  std::map<std::string, std::map<std::string, std::string>> facts;
  const std::regex line(R"re(^<[^#>]*#([^>]*)> <[^>]*/([^/>]*)> "([^"]*)")re");
  std::istringstream lines(Text(triples));
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) facts[m[1]][m[2]] = m[3];
  }
  EXPECT_EQ(facts["library"]["identifier"], "tonoscribe");
  EXPECT_EQ(facts["notes"]["identifier"], "notes");

  std::unique_ptr<Vamp::Plugin> plugin = LoadNotesPlugin(44100);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(facts["notes"]["name"], plugin->getName());
  for (const auto& p : plugin->getParameterDescriptors()) {
    const auto& fact = facts["notes_param_" + p.identifier];
    EXPECT_EQ(fact.at("identifier"), p.identifier);
    EXPECT_EQ(std::stof(fact.at("min_value")), p.minValue) << p.identifier;
    EXPECT_EQ(std::stof(fact.at("max_value")), p.maxValue) << p.identifier;
    EXPECT_EQ(std::stof(fact.at("default_value")), p.defaultValue) << p.identifier;
    EXPECT_EQ(fact.at("unit"), p.unit) << p.identifier;
  }
  for (const auto& o : plugin->getOutputDescriptors()) {
    const auto& fact = facts["notes_output_" + o.identifier];
    EXPECT_EQ(fact.at("identifier"), o.identifier);
    EXPECT_EQ(std::stoul(fact.at("bin_count")), o.binCount) << o.identifier;
    EXPECT_EQ(fact.at("unit"), o.unit) << o.identifier;
  }
  EXPECT_EQ(facts.count("notes_param_"), 0u);
}

// Hosts skip the category file's lines without "::", such as its licence comment.
TEST(VampDescription, CategoryIsNotes) {
  std::string entries;
  std::istringstream lines(Text(kBuildDir + "/tonoscribe.cat"));
  for (std::string l; std::getline(lines, l);) {
    if (l.find("::") != std::string::npos) entries += l + "\n";
  }
  EXPECT_EQ(entries, "vamp:tonoscribe:notes::Notes\n");
}

// vamp-simple-host reads the WAV file with libsndfile, in its own blocks, and prints each note
// as " START, DURATION: KEY LABEL" in seconds.
TEST(VampDescription, OtherHostGivesTheNotesOfTheCli) {
#ifdef TONOSCRIBE_SANITIZED_BUILD
  GTEST_SKIP() << "a sanitized plugin loads only into a sanitized host";
#endif
  TempDir dir;
  const std::string wav = dir.File("chords.wav");
  std::vector<Tone> tones;
  const double frequencies[] = {130.81, 164.81, 196.0, 261.63, 329.63, 392.0, 523.25, 110.0};
  for (int i = 0; i < 8; ++i) tones.push_back({frequencies[i], 4000, 0.25 * i, 0.9});
  std::vector<int32_t> samples = SynthesizeTones(tones, 44100, 3.0, 2, 16);
  samples.back() = 1;  // sound to the end: nothing passes for the host's filling
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  WriteBytes(wav, MakeWav(layout, samples));
  const CliResult cli = RunCli({"-q", "-o", dir.File("chords.mid"), wav});
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  const std::vector<TickNote> expected = TickNotesOf(ReadMidiNotes(dir.File("chords.mid")));
  ASSERT_GE(expected.size(), 8u);

  const std::string out = dir.File("notes.txt");
  ASSERT_EQ(Shell("VAMP_PATH='" + kBuildDir + "' " VAMP_SIMPLE_HOST_PATH
                  " tonoscribe:notes:notes '" + wav + "'",
                  out),
            0)
      << Text(out + ".err");
  Vamp::Plugin::FeatureList features;
  std::istringstream lines(Text(out));
  for (std::string l; std::getline(lines, l);) {
    double start = 0, duration = 0;
    int key = 0;
    char label[16];
    ASSERT_EQ(std::sscanf(l.c_str(), " %lf, %lf: %d %15[^\n]", &start, &duration, &key, label),
              4)
        << l;
    Vamp::Plugin::Feature f;
    f.hasTimestamp = f.hasDuration = true;
    f.timestamp = Vamp::RealTime::fromSeconds(start);
    f.duration = Vamp::RealTime::fromSeconds(duration);
    f.values = {static_cast<float>(key)};
    f.label = label;
    features.push_back(f);
  }
  const std::vector<TickNote> found = TickNotesOf(features);
  ASSERT_EQ(found.size(), expected.size()) << Text(out);
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], expected[i]) << Describe(found[i]) << " against " << Describe(expected[i]);
  }
}

}  // namespace
}  // namespace tono::testing
