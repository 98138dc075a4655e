// SPDX-License-Identifier: GPL-3.0-or-later
// The pipeline modes that write and read spectrum files: a saved spectrum must convert exactly
// as the recording it came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/conversion_job.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::MakeWav;
using testing::ReadBytes;
using testing::SynthesizeTones;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

// Checks that a spectrum saved by one job and read by another gives the same bytes as the
// recording itself. The fixture writes a five-second WAV of three notes, and each test drives jobs
// through Run, which fills the shared params, runs the job and hands back the reporter's first
// failure text. Later runs in a test read the GS file that an earlier run wrote, so their order
// matters. The job, its params and the reporter are reused between the runs of one test.
class FailureReporter : public JobReporter {
 public:
  void JobFailed(const char* text) override { failures.emplace_back(text); }
  void JobFinished() override {}

  std::vector<std::string> failures;
};

class SpectrumFileModes : public ::testing::Test {
 protected:
  static constexpr JobInput kRecording = JobInput::kRecording;
  static constexpr JobInput kGsFile = JobInput::kGsFile;
  static constexpr JobOutputs kMidi{};
  static constexpr JobOutputs kMidiGs{.gs = true};
  static constexpr JobOutputs kMidiAscii{.ascii = true};
  static constexpr JobOutputs kMidiGsAscii{.gs = true, .ascii = true};
  // MIDI output has to be switched off by name here, since the other sets leave that field at its
  // default.
  static constexpr JobOutputs kAsciiAlone{.midi = false, .ascii = true};

  // The job is built from flags and reporter, so both must stay declared above it; likewise dir
  // must come before wav, whose initialiser calls it.
  SpectrumFileModes() : job(flags, reporter) {
    for (int32_t& level : params.levels) level = 1000;
    params.levels[20] = 400;  // the corrections must be applied after a GS read too
    // Notes that start and stop, so that the MIDI file has events to compare.
    WavLayout layout;
    WriteBytes(wav, MakeWav(layout, SynthesizeTones({{440.0, 9000.0, 0.5, 2.0},
                                                     {659.26, 6000.0, 1.0, 1.5},
                                                     {220.0, 7000.0, 3.0, 1.2}},
                                                    22050, 5.0, 1, 16)));
  }

  // Runs a job of `input` to `outputs` and returns the failure text, "" when it finished.
  std::string Run(JobInput input, JobOutputs outputs, const std::string& midi,
                  const std::string& gs = "", const std::string& ascii = "") {
    std::snprintf(params.sourcePath, sizeof params.sourcePath, "%s", wav.c_str());
    std::snprintf(params.targetPath, sizeof params.targetPath, "%s", midi.c_str());
    std::snprintf(params.gsPath, sizeof params.gsPath, "%s", gs.c_str());
    std::snprintf(params.asciiPath, sizeof params.asciiPath, "%s", ascii.c_str());
    params.input = input;
    params.outputs = outputs;
    // The reporter outlives each run, so a failure left from the run before would otherwise be
    // returned as this one's.
    reporter.failures.clear();
    ::testing::internal::CaptureStdout();  // the WAV information line
    RunJob(job, params);
    ::testing::internal::GetCapturedStdout();
    // Only the first failure is returned, so later ones in the same run do not show.
    return reporter.failures.empty() ? "" : reporter.failures.front();
  }

  TempDir dir;
  const std::string wav = dir.File("tune.wav");
  SharedFlags flags;
  FailureReporter reporter;
  ConversionJob job;
  JobParams params;
};

TEST_F(SpectrumFileModes, AGsFileConvertsToTheMidiFileOfItsRecording) {
  ASSERT_EQ(Run(kRecording, kMidi, dir.File("direct.mid")), "");
  ASSERT_EQ(Run(kRecording, kMidiGs, dir.File("saving.mid"), dir.File("tune.gs")), "");
  ASSERT_EQ(Run(kGsFile, kMidi, dir.File("from-gs.mid"), dir.File("tune.gs")), "");
  const std::vector<uint8_t> direct = ReadBytes(dir.File("direct.mid"));
  // Two files without notes would also compare equal, so the size bound keeps the comparisons
  // below from passing on nothing.
  EXPECT_GT(direct.size(), 167u) << "the recording gives notes";
  EXPECT_EQ(ReadBytes(dir.File("saving.mid")), direct);
  EXPECT_EQ(ReadBytes(dir.File("from-gs.mid")), direct);

  // Run leaves this setting alone, so it holds from here on, while the runs above used its
  // default.
  params.useDiskStore = true;
  ASSERT_EQ(Run(kGsFile, kMidi, dir.File("from-gs-disk.mid"), dir.File("tune.gs")), "");
  EXPECT_EQ(ReadBytes(dir.File("from-gs-disk.mid")), direct);
}

TEST_F(SpectrumFileModes, TheDumpOfAGsFileIsTheDumpOfItsRecording) {
  ASSERT_EQ(
      Run(kRecording, kMidiGsAscii, dir.File("a.mid"), dir.File("tune.gs"), dir.File("direct.txt")),
      "");
  ASSERT_EQ(Run(kRecording, kMidiAscii, dir.File("b.mid"), "", dir.File("mode3.txt")), "");
  // The GS file comes from the first run of this test; the middle run was given no GS path and
  // leaves it as it was.
  ASSERT_EQ(Run(kGsFile, kAsciiAlone, "", dir.File("tune.gs"), dir.File("from-gs.txt")), "");
  const std::vector<uint8_t> direct = ReadBytes(dir.File("direct.txt"));
  EXPECT_EQ(ReadBytes(dir.File("mode3.txt")), direct);
  EXPECT_EQ(ReadBytes(dir.File("from-gs.txt")), direct);
}

TEST_F(SpectrumFileModes, ABadGsFileFailsTheJob) {
  const std::string gs = dir.File("tune.gs");
  ASSERT_EQ(Run(kRecording, kMidiGs, dir.File("a.mid"), gs), "");
  std::vector<uint8_t> bytes = ReadBytes(gs);
  // A single missing byte at the end must be enough to fail the read.
  bytes.resize(bytes.size() - 1);
  WriteBytes(gs, bytes);
  EXPECT_EQ(Run(kGsFile, kMidi, dir.File("b.mid"), gs), "GS file was not read correctly.");
  // The array is still one byte short here, so the different message below also shows that the
  // version is judged before the missing byte is noticed.
  bytes[43] = '5';
  WriteBytes(gs, bytes);
  EXPECT_EQ(Run(kGsFile, kMidi, dir.File("b.mid"), gs), "GS file version incorrect.");
  // The folder "missing" is never created in the temporary folder, so opening the file for writing
  // fails with the system's own error text.
  EXPECT_EQ(Run(kRecording, kMidiGs, dir.File("c.mid"), dir.File("missing/tune.gs")),
            "Can't write GS file " + dir.File("missing/tune.gs") + ": No such file or directory.");
}

}  // namespace
}  // namespace tono
