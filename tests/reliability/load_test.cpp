// SPDX-License-Identifier: GPL-3.0-or-later
// Load: a batch of 200 small recordings of every format, converted by tonoscribe-cli with all
// cores at once, must give exactly the files that one engine job per recording gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "reliability_support.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::CliResult;
using testing::EngineJob;
using testing::ReadBytes;
using testing::TempDir;
using testing::WavLayout;

constexpr int kBatchFiles = 200;

// Recording `i` of the batch: its own format, length and notes.
WavLayout LayoutOf(int i) {
  static constexpr int32_t kRates[] = {11025, 22050, 44100};
  static constexpr int16_t kBits[] = {8, 16, 24, 32};
  WavLayout layout;
  layout.sampleRate = kRates[i % 3];
  layout.bitsPerSample = kBits[(i / 3) % 4];
  layout.channels = static_cast<int16_t>(1 + (i / 12) % 2);
  if (i % 7 == 0) layout.factSize = 4;
  if (i % 5 == 0) layout.fmtSize = 18;
  return layout;
}

std::vector<uint8_t> RecordingOf(int i) {
  const WavLayout layout = LayoutOf(i);
  // Two notes a few semitones apart, from C2 upwards, so that every file has its own notes.
  const double low = 65.41 * std::pow(2.0, (i % 48) / 12.0);
  const double high = low * std::pow(2.0, (3 + i % 5) / 12.0);
  const double seconds = 0.3 + 0.05 * (i % 5);
  return testing::MakeWav(
      layout,
      testing::SynthesizeTones({{low, 9000.0, 0.0, 0.25}, {high, 7000.0, 0.1, 1.0}},
                               layout.sampleRate, seconds, layout.channels, layout.bitsPerSample));
}

TEST(Load, TwoHundredFilesOnAllCoresGiveTheOutputsOfSingleJobs) {
  TempDir dir;
  const std::string in = dir.File("in");
  const std::string out = dir.File("out");
  const std::string ref = dir.File("ref");
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(ref);
  std::vector<std::string> args = {"-q", "--output-dir", out};
  for (int i = 0; i < kBatchFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    const std::string wav = in + "/" + name + ".wav";
    testing::WriteBytes(wav, RecordingOf(i));
    args.push_back(wav);
  }
  // The default of -j is every core.
  const CliResult r = testing::RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<std::string> names;
  for (int i = 0; i < kBatchFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.mid", i);
    names.push_back(name);
    EngineJob job;
    job.source = in + "/" + std::string(name).replace(4, 4, ".wav");
    job.midi = ref + "/" + name;
    ASSERT_EQ(Describe(testing::RunEngineJob(job)), "result 0, finished 1") << name;
    EXPECT_EQ(ReadBytes(out + "/" + name), ReadBytes(job.midi)) << name;
  }
  EXPECT_EQ(testing::Entries(out), names);
}

}  // namespace
}  // namespace tono
