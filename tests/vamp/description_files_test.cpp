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

// Every plugin of the library is described, with its parameters and outputs as the plugin
// gives them, and the library and its plugins name their licence.
TEST(VampDescription, RdfParsesAndNamesWhatTheLibraryHas) {
  TempDir dir;
  const std::string triples = dir.File("tonoscribe.nt");
  ASSERT_EQ(Shell(std::string(RAPPER_PATH) + " -q -i turtle -o ntriples '" + kBuildDir +
                      "/tonoscribe.n3'",
                  triples),
            0)
      << Text(triples + ".err");
  // Subject's local name -> predicate's local name -> literal, or the local name of a resource.
  std::map<std::string, std::map<std::string, std::set<std::string>>> facts;
  const std::regex literal(R"re(^<[^#>]*#([^>]*)> <[^>]*[/#]([^/#>]*)> "([^"]*)")re");
  const std::regex resource(R"re(^<[^#>]*#([^>]*)> <[^>]*[/#]([^/#>]*)> <([^>]*)>)re");
  std::istringstream lines(Text(triples));
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_search(l, m, literal) || std::regex_search(l, m, resource)) {
      facts[m[1]][m[2]].insert(m[3]);
    }
  }
  const auto one = [&](const std::string& subject, const std::string& predicate) {
    const std::set<std::string>& values = facts[subject][predicate];
    EXPECT_EQ(values.size(), 1u) << subject << " " << predicate;
    return values.empty() ? std::string() : *values.begin();
  };
  const std::string licence = "http://spdx.org/licenses/GPL-3.0-or-later";
  EXPECT_EQ(one("library", "identifier"), "tonoscribe");
  EXPECT_EQ(one("library", "license"), licence);
  const std::set<std::string> described = {
      "http://vamp-plugins.org/rdf/plugins/tonoscribe#beats",
      "http://vamp-plugins.org/rdf/plugins/tonoscribe#notes",
      "http://vamp-plugins.org/rdf/plugins/tonoscribe#spectrum"};
  EXPECT_EQ(facts["library"]["available_plugin"], described);

  for (const char* key : {kNotesKey, kSpectrumKey, kBeatsKey}) {
    SCOPED_TRACE(key);
    std::unique_ptr<Vamp::Plugin> plugin = LoadPlugin(key, 44100);
    ASSERT_TRUE(plugin);
    const std::string id = plugin->getIdentifier();
    EXPECT_EQ(one(id, "identifier"), id);
    EXPECT_EQ(one(id, "name"), plugin->getName());
    EXPECT_EQ(one(id, "description"), plugin->getDescription());
    EXPECT_EQ(one(id, "rights"), plugin->getCopyright());
    EXPECT_EQ(one(id, "license"), licence);
    const auto parameters = plugin->getParameterDescriptors();
    EXPECT_EQ(facts[id]["parameter"].size(), parameters.size());
    for (const auto& p : parameters) {
      const std::string subject = id + "_param_" + p.identifier;
      EXPECT_EQ(one(subject, "identifier"), p.identifier);
      EXPECT_EQ(std::stof(one(subject, "min_value")), p.minValue) << p.identifier;
      EXPECT_EQ(std::stof(one(subject, "max_value")), p.maxValue) << p.identifier;
      EXPECT_EQ(std::stof(one(subject, "default_value")), p.defaultValue) << p.identifier;
      EXPECT_EQ(one(subject, "unit"), p.unit) << p.identifier;
    }
    const auto outputs = plugin->getOutputDescriptors();
    EXPECT_EQ(facts[id]["output"].size(), outputs.size());
    for (const auto& o : outputs) {
      const std::string subject = id + "_output_" + o.identifier;
      EXPECT_EQ(one(subject, "identifier"), o.identifier);
      EXPECT_EQ(std::stoul(one(subject, "bin_count")), o.binCount) << o.identifier;
      EXPECT_EQ(one(subject, "unit"), o.unit) << o.identifier;
      if (o.hasKnownExtents) {
        EXPECT_EQ(std::stof(one(subject, "min_value")), o.minValue) << o.identifier;
        EXPECT_NEAR(std::stof(one(subject, "max_value")), o.maxValue, 1e-3) << o.identifier;
      }
    }
  }
  EXPECT_EQ(facts.count("notes_output_spectrum"), 0u) << "the spectrum is a plugin of its own";
}

// Hosts skip the category file's lines without "::", such as its licence comment.
TEST(VampDescription, CategoriesNameEveryPlugin) {
  std::string entries;
  std::istringstream lines(Text(kBuildDir + "/tonoscribe.cat"));
  for (std::string l; std::getline(lines, l);) {
    if (l.find("::") != std::string::npos) entries += l + "\n";
  }
  EXPECT_EQ(entries,
            "vamp:tonoscribe:notes::Notes\nvamp:tonoscribe:spectrum::Visualisation\n"
            "vamp:tonoscribe:beats::Time > Tempo\n");
}

// vamp-simple-host reads the WAV file with libsndfile, in its own blocks, and prints each note
// as " START, DURATION: KEY VELOCITY LABEL" in seconds. The old key of the notes,
// tonoscribe:notes:notes, still names them; a file of more than two channels is mixed whole.
class OtherHost : public ::testing::TestWithParam<int> {};

TEST_P(OtherHost, GivesTheNotesOfTheCli) {
#ifdef TONOSCRIBE_SANITIZED_BUILD
  GTEST_SKIP() << "a sanitized plugin loads only into a sanitized host";
#endif
  const int channels = GetParam();
  TempDir dir;
  const std::string wav = dir.File("chords.wav");
  const double frequencies[] = {130.81, 164.81, 196.0, 261.63, 329.63, 392.0, 523.25, 110.0};
  std::vector<std::vector<Tone>> tones(static_cast<size_t>(channels));
  for (int i = 0; i < 8; ++i) tones[i % channels].push_back({frequencies[i], 4000, 0.25 * i, 0.9});
  std::vector<std::vector<int32_t>> each;
  for (const auto& t : tones) each.push_back(SynthesizeTones(t, 44100, 3.0, 1, 16));
  std::vector<int32_t> samples;
  for (size_t f = 0; f < each[0].size(); ++f) {
    for (const auto& channel : each) samples.push_back(channel[f]);
  }
  samples.back() = 1;  // sound to the end: nothing passes for the host's filling
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = static_cast<int16_t>(channels);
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
    int key = 0, velocity = 0;
    char label[16];
    ASSERT_EQ(std::sscanf(l.c_str(), " %lf, %lf: %d %d %15[^\n]", &start, &duration, &key,
                          &velocity, label),
              5)
        << l;
    Vamp::Plugin::Feature f;
    f.hasTimestamp = f.hasDuration = true;
    f.timestamp = Vamp::RealTime::fromSeconds(start);
    f.duration = Vamp::RealTime::fromSeconds(duration);
    f.values = {static_cast<float>(key), static_cast<float>(velocity)};
    f.label = label;
    features.push_back(f);
  }
  const std::vector<TickNote> found = TickNotesOf(features);
  ASSERT_EQ(found.size(), expected.size()) << Text(out);
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], expected[i]) << Describe(found[i]) << " against " << Describe(expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, OtherHost, ::testing::Values(2, 4));

}  // namespace
}  // namespace tono::testing
