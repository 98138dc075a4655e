// SPDX-License-Identifier: GPL-3.0-or-later
// The spool of the plugins past what a WAV file can hold: the recording goes the decoding
// input's way, as the command line decodes a file of that length (an RF64 file), and keeps its
// notes. The spool is given a small limit where a real one would take hours of sound.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wav_source.h"
#include "cli_runner.h"
#include "decode/analysis_stream.h"
#include "midi_notes.h"
#include "plugin_host.h"
#include "sound_writer.h"
#include "vamp/recording_spool.h"
#include "wav_writer.h"

namespace tono::testing {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecordingSpool, PastTheLargestWavFileTheStreamTakesOverAndTheNotesStay) {
  constexpr int32_t kRate = 44100;
  constexpr int kChannels = 2;
  std::vector<Tone> tones;
  for (int i = 0; i < 8; ++i) tones.push_back({110.0 * (1 + i % 5), 6000, 0.35 * i, 0.3});
  std::vector<int32_t> samples = SynthesizeTones(tones, kRate, 3.0, kChannels, 16);
  samples.back() = 1;
  const std::vector<float> values = FromSixteenBit(samples);
  const auto frames = static_cast<int64_t>(values.size() / kChannels);

  // Where even the stream's 22050 Hz mono result passes the limit (after 27 hours), the spool
  // fails and says so.
  {
    vamp::RecordingSpool spool(kRate, kChannels, 1000);
    const float* blocks[] = {values.data(), values.data()};
    spool.Push(blocks, frames / 2);
    EXPECT_EQ(spool.Finish(0), "");
    EXPECT_EQ(spool.failure(), "the recording is longer than a WAV file can hold");
  }
  for (const int64_t limitFrames : {frames / 3, frames / 2, frames - 1}) {
    SCOPED_TRACE(limitFrames);
    TempDir dir;
    vamp::RecordingSpool spool(kRate, kChannels, limitFrames * 2 * kChannels);
    std::vector<float> left, right;
    for (int64_t at = 0; at < frames; at += 1000) {
      left.clear();
      right.clear();
      for (int64_t f = at; f < std::min(frames, at + 1000); ++f) {
        left.push_back(values[static_cast<size_t>(f * 2)]);
        right.push_back(values[static_cast<size_t>(f * 2 + 1)]);
      }
      const float* blocks[] = {left.data(), right.data()};
      spool.Push(blocks, static_cast<int64_t>(left.size()));
    }
    const std::string path = spool.Finish(0);
    ASSERT_FALSE(path.empty()) << spool.failure();
    EXPECT_FALSE(spool.classic());

    // The whole recording through the stream, the integers spooled before the limit included.
    AnalysisStream stream(kRate, kChannels);
    std::vector<int16_t> expected;
    stream.PushInterleaved(values.data(), frames, expected);
    stream.Finish(expected);
    EXPECT_EQ(spool.AnalysisSamples(), static_cast<int64_t>(expected.size()));
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_EQ(file.size(), 44 + 2 * expected.size());
    EXPECT_EQ(std::memcmp(file.data() + 44, expected.data(), 2 * expected.size()), 0);
    WavLayout layout;
    layout.sampleRate = 22050;
    layout.channels = 1;
    std::vector<int32_t> widened(expected.begin(), expected.end());
    const std::vector<uint8_t> wav = MakeWav(layout, widened);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 44),
              std::vector<uint8_t>(wav.begin(), wav.begin() + 44));

    // The command line finds in the spool the notes that it finds in an RF64 file of the
    // recording, which it decodes.
    WriteBytes(dir.File("spool.wav"), file);
    WriteSound(dir.File("long.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, kRate, kChannels, values);
    const CliResult fromSpool = RunCli({"-q", "-o", dir.File("spool.mid"), dir.File("spool.wav")});
    const CliResult fromFile = RunCli({"-q", "-o", dir.File("long.mid"), dir.File("long.rf64")});
    ASSERT_EQ(fromSpool.exitCode, 0) << fromSpool.err;
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const std::vector<MidiNote> notes = ReadMidiNotes(dir.File("spool.mid"));
    EXPECT_GE(notes.size(), tones.size());
    EXPECT_EQ(ReadBytes(dir.File("spool.mid")), ReadBytes(dir.File("long.mid")));
  }
}

// The plugin counts the recording's analysis samples as the job's reader of the spooled file
// will: at 11025 Hz that is 2 * frames - 2, not the 2 * frames of the rate alone.
TEST(RecordingSpool, CountsTheAnalysisSamplesOfTheReaderOfItsFile) {
  for (const int32_t rate : {11025, 22050, 44100}) {
    for (const int64_t frames : {int64_t{1}, int64_t{2}, int64_t{55125}, int64_t{55346}}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(frames) + " frames");
      std::vector<float> values(static_cast<size_t>(frames), 0.25f);
      vamp::RecordingSpool spool(rate, 1);
      const float* blocks[] = {values.data()};
      spool.Push(blocks, frames);
      const std::string path = spool.Finish(0);
      ASSERT_NE(path, "") << spool.failure();
      WavSource reader;
      ASSERT_EQ(reader.WavOpen(path.c_str()), WavOpenResult::kOpened);
      EXPECT_EQ(spool.AnalysisSamples(), std::max<int64_t>(reader.AnalysisSamples(), 0));
      reader.WavClose();
    }
  }
}

}  // namespace
}  // namespace tono::testing
