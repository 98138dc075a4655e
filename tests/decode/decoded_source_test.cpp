// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding input as the analysis reads it: ticks through passes and readers, on several
// threads, in any order, and its refusals and failures.
#include "decode/decoded_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/analysis_stream.h"
#include "failure_text.h"
#include "sound_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::TempDir;
using testing::ToneFrames;
using testing::WriteSound;

constexpr int32_t kTick = 441;  // 20 ms

const std::vector<testing::Tone> kChord = {
    {440.0, 9000, 0.0, 1.5}, {659.26, 7000, 0.4, 1.0}, {261.63, 8000, 0.8, 1.2}};

// The stream that AnalysisStream gives for all of `frames` at once.
std::vector<int16_t> Expected(const std::vector<float>& frames, int32_t rate, int channels) {
  AnalysisStream stream(rate, channels);
  std::vector<int16_t> out;
  stream.PushInterleaved(frames.data(), static_cast<int64_t>(frames.size() / channels), out);
  stream.Finish(out);
  return out;
}

// Ticks `order` of a pass of `source` with a spread of `spread`, one reader; tick by tick into
// the stream's places.
std::vector<int16_t> ReadTicks(DecodedSource& source, const std::vector<int32_t>& order,
                               int32_t spread) {
  const int32_t ticks = source.AnalysisSamples() / kTick;
  std::vector<int16_t> out(static_cast<std::size_t>(ticks) * kTick);
  const std::unique_ptr<TickPass> pass = source.BeginPass(kTick, ticks, spread);
  const std::unique_ptr<TickReader> reader = pass->NewReader();
  for (int32_t t : order) {
    int32_t fetched = 0;
    reader->Fetch(t, 1, out.data() + static_cast<std::ptrdiff_t>(t) * kTick, kTick, fetched);
  }
  return out;
}

std::vector<int32_t> InOrder(int32_t ticks) {
  std::vector<int32_t> order;
  for (int32_t t = 0; t < ticks; ++t) order.push_back(t);
  return order;
}

class DecodedSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ = ToneFrames(kChord, kRate, 2.0, 2, 24);
    WriteSound(path_, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kRate, 2, frames_);
    // What libsndfile reads back, which the decoder must turn into the same stream.
    SF_INFO info{};
    SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &info);
    std::vector<float> read(frames_.size());
    sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    expected_ = Expected(read, kRate, 2);
  }

  static constexpr int32_t kRate = 48000;
  TempDir dir_;
  const std::string path_ = dir_.File("chord.wav");
  std::vector<float> frames_;
  std::vector<int16_t> expected_;
};

TEST_F(DecodedSourceTest, ReadsTheStreamOfTheWholeFileTickByTick) {
  DecodedSource source(path_.c_str());
  ASSERT_EQ(source.AnalysisSamples(), 44100);
  const int32_t ticks = source.AnalysisSamples() / kTick;
  const std::vector<int16_t> got = ReadTicks(source, InOrder(ticks), 1);
  EXPECT_EQ(got, std::vector<int16_t>(expected_.begin(), expected_.begin() + got.size()));
}

// Ticks asked for after the pass let them go are decoded again from the start; a second pass
// begins again at the start.
TEST_F(DecodedSourceTest, ReadsTicksInAnyOrderAndPassAfterPass) {
  DecodedSource source(path_.c_str());
  const int32_t ticks = source.AnalysisSamples() / kTick;
  std::vector<int32_t> backwards;
  for (int32_t t = ticks - 1; t >= 0; --t) backwards.push_back(t);
  std::vector<int32_t> jumps;
  for (int32_t t = 0; t < ticks; t += 7) jumps.push_back(t);
  for (int32_t t = 3; t < ticks; t += 7) jumps.push_back(t);
  const std::vector<int16_t> inOrder = ReadTicks(source, InOrder(ticks), 1);
  EXPECT_EQ(ReadTicks(source, backwards, 1), inOrder);
  const std::vector<int16_t> jumped = ReadTicks(source, jumps, 2);
  for (int32_t t : jumps) {
    for (int32_t i = 0; i < kTick; ++i) {
      ASSERT_EQ(jumped[t * kTick + i], inOrder[t * kTick + i]) << "tick " << t;
    }
  }
  EXPECT_EQ(ReadTicks(source, InOrder(ticks), 1000), inOrder);
}

// Going back means opening the file again: an MP3 decoder that seeks back gives other samples
// than the first time, and a decoder that has reported an error once may not report it again.
TEST(DecodedSourceRestart, AnMp3AndADamagedFlacGiveTheSameTicksPassAfterPass) {
  TempDir dir;
  const std::string mp3 = dir.File("a.mp3");
  WriteSound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2,
             ToneFrames(kChord, 44100, 2, 2));
  DecodedSource source(mp3.c_str());
  const int32_t ticks = source.AnalysisSamples() / kTick;
  const std::vector<int16_t> first = ReadTicks(source, InOrder(ticks), 1);
  EXPECT_EQ(ReadTicks(source, InOrder(ticks), 1), first);
  EXPECT_EQ(ReadTicks(source, {ticks - 1, 0}, 1)[0], first[0]);

  const std::string flac = dir.File("cut.flac");
  WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, ToneFrames(kChord, 44100, 2, 2));
  std::vector<uint8_t> bytes = testing::ReadBytes(flac);
  bytes.resize(bytes.size() / 3);
  testing::WriteBytes(flac, bytes);
  DecodedSource damaged(flac.c_str());
  const std::string failure =
      FailureText([&] { ReadTicks(damaged, InOrder(damaged.AnalysisSamples() / kTick), 1); });
  EXPECT_EQ(failure, "Can't read sound file " + flac + ": Error : flac decoder lost sync.");
  EXPECT_EQ(FailureText([&] { ReadTicks(damaged, {damaged.AnalysisSamples() / kTick - 1}, 1); }),
            failure);
}

// A run that starts behind what the pass keeps is decoded again from the start; what is
// decoded then must stay until the run has it, even when the resampler's last samples come as
// a block larger than the pass keeps behind them (a short file of many channels at a high
// rate, read backwards in runs of several ticks). Before, the pass let the run's start go and
// started again for ever.
TEST(DecodedSourceRestart, ARunBehindTheKeptSamplesIsReadAfterOneRestart) {
  struct Case {
    int32_t rate;
    int channels;
    double seconds;
    int32_t tick;
    int32_t run;
  };
  for (const Case& c : {Case{65284, 6, 0.1614, 154, 8}, Case{96000, 8, 0.2, 154, 12},
                        Case{384000, 2, 0.15, 200, 6}, Case{44100, 1, 0.3, 441, 5}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    TempDir dir;
    const std::string path = dir.File("short.wav");
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels,
               ToneFrames(kChord, c.rate, c.seconds, c.channels, 16));
    DecodedSource source(path.c_str());
    const int32_t ticks = source.AnalysisSamples() / c.tick;
    ASSERT_GT(ticks, 2 * c.run);
    // In order, then backwards in runs, through passes that spread no more than a tick.
    const auto read = [&](const std::vector<int32_t>& starts) {
      std::vector<int16_t> out(static_cast<std::size_t>(ticks) * c.tick);
      const std::unique_ptr<TickPass> pass = source.BeginPass(c.tick, ticks, 1);
      const std::unique_ptr<TickReader> reader = pass->NewReader();
      for (int32_t first : starts) {
        int32_t fetched = 0;
        reader->Fetch(first, std::min(c.run, ticks - first),
                      out.data() + static_cast<std::ptrdiff_t>(first) * c.tick, c.tick, fetched);
      }
      return out;
    };
    std::vector<int32_t> forwards;
    for (int32_t t = 0; t < ticks; t += c.run) forwards.push_back(t);
    std::vector<int32_t> backwards(forwards.rbegin(), forwards.rend());
    const std::vector<int16_t> inOrder = read(forwards);
    EXPECT_EQ(read(backwards), inOrder);
  }
}


// Readers on several threads share the one decoder, each fetching runs within the spread, as
// the spectrum's blocks do.
TEST(DecodedSourceThreads, ReadersOnSeveralThreadsGetTheSameTicks) {
  TempDir dir;
  const std::string path = dir.File("long.flac");
  WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, ToneFrames(kChord, 44100, 6, 2, 16));
  DecodedSource source(path.c_str());
  const int32_t ticks = source.AnalysisSamples() / kTick;
  const std::vector<int16_t> alone = ReadTicks(source, InOrder(ticks), 1);

  constexpr int kThreads = 4;
  constexpr int32_t kRun = 16;
  std::vector<int16_t> shared(alone.size());
  const std::unique_ptr<TickPass> pass = source.BeginPass(kTick, ticks, kThreads * 2 * kRun);
  std::atomic<int32_t> next{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kThreads; ++w) {
    threads.emplace_back([&] {
      const std::unique_ptr<TickReader> reader = pass->NewReader();
      for (int32_t first = next.fetch_add(kRun); first < ticks; first = next.fetch_add(kRun)) {
        int32_t fetched = 0;
        reader->Fetch(first, std::min(kRun, ticks - first),
                      shared.data() + static_cast<std::ptrdiff_t>(first) * kTick, kTick, fetched);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, alone);
}

// A decoding error in the middle ends the job with libsndfile's reason; the ticks before it are
// delivered as they are in the whole file.
TEST(DecodedSourceFailure, ADamagedFileFailsAtItsDamageWithLibsndfilesReason) {
  TempDir dir;
  const std::string whole = dir.File("whole.flac");
  const std::string cut = dir.File("cut.flac");
  WriteSound(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, ToneFrames(kChord, 48000, 3, 2, 24));
  std::vector<uint8_t> bytes = testing::ReadBytes(whole);
  bytes.resize(bytes.size() / 2);
  testing::WriteBytes(cut, bytes);

  DecodedSource wholeSource(whole.c_str());
  const int32_t ticks = wholeSource.AnalysisSamples() / kTick;
  const std::vector<int16_t> good = ReadTicks(wholeSource, InOrder(ticks), 1);

  DecodedSource source(cut.c_str());
  ASSERT_EQ(source.AnalysisSamples(), wholeSource.AnalysisSamples()) << "the stated length";
  const std::unique_ptr<TickPass> pass = source.BeginPass(kTick, ticks, ticks);
  const std::unique_ptr<TickReader> reader = pass->NewReader();
  std::vector<int16_t> got(good.size());
  int32_t fetched = 0;
  const std::string failure =
      FailureText([&] { reader->Fetch(0, ticks, got.data(), kTick, fetched); });
  EXPECT_EQ(failure, "Can't read sound file " + cut + ": Error : flac decoder lost sync.");
  EXPECT_GT(fetched, ticks / 4);
  EXPECT_LT(fetched, ticks);
  got.resize(static_cast<std::size_t>(fetched) * kTick);
  EXPECT_EQ(got, std::vector<int16_t>(good.begin(), good.begin() + got.size()));
  // And it stays failed for every later tick.
  EXPECT_EQ(FailureText([&] { reader->Fetch(ticks - 1, 1, got.data(), kTick, fetched); }), failure);
}

TEST(DecodedSourceFailure, AFileThatShrinksWhileReadFails) {
  TempDir dir;
  const std::string path = dir.File("shrinks.wav");
  WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, ToneFrames(kChord, 48000, 2, 1, 16));
  DecodedSource source(path.c_str());
  std::filesystem::resize_file(path, 44 + 48000 * 2);  // the header and one second
  const int32_t ticks = source.AnalysisSamples() / kTick;
  EXPECT_EQ(FailureText([&] { ReadTicks(source, InOrder(ticks), 1); }),
            "Can't read sound file " + path +
                ": the sound ends 48000 frames (1.00 s) before its stated length of 96000 frames "
                "(2.00 s).");
}

TEST(DecodedSourceRefusal, SaysWhyItDoesNotOpenAFile) {
  TempDir dir;
  const std::vector<float> second = ToneFrames(kChord, 4000, 0.5, 1, 16);
  WriteSound(dir.File("4000.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, second);
  WriteSound(dir.File("400000.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 400000, 1, second);
  testing::WriteBytes(dir.File("text.wav"), {'h', 'e', 'l', 'l', 'o', '\n'});
  std::filesystem::create_directory(dir.File("folder.wav"));
  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case& c : std::vector<Case>{
           {"4000.wav", "a sample rate of 4000 Hz (8000 to 384000 Hz are read)"},
           {"400000.wav", "a sample rate of 400000 Hz (8000 to 384000 Hz are read)"},
           {"text.wav", "Format not recognised"},
           {"folder.wav", "it is a folder"},
           {"missing.wav", "System error : No such file or directory"}}) {
    const std::string path = dir.File(c.file);
    EXPECT_EQ(FailureText([&] { DecodedSource source(path.c_str()); }),
              "Can't read sound file " + path + ": " + c.reason + ".");
  }
}

// The information line of the classic reader, with the decoded file's own values.
TEST(DecodedSourceInfo, PrintsTheSourcesOwnNameLengthRateChannelsAndBits) {
  TempDir dir;
  struct Case {
    const char* file;
    int format;
    int32_t rate;
    int channels;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 96000, 2, "Length: 1.50s Freq: 96000 Channels: 2  24Bit"},
      {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, "Length: 1.50s Freq: 48000 Channels: 1  32Bit"},
      {"c.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, 6, "Length: 1.50s Freq: 8000 Channels: 6  64Bit"},
      {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 3, "Length: 1.50s Freq: 44100 Channels: 3  16Bit"},
      {"e.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 2, "Length: 1.50s Freq: 32000 Channels: 2  32Bit"},
      {"f.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 22050, 1, "Length: 1.50s Freq: 22050 Channels: 1  8Bit"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.file);
    WriteSound(path, c.format, c.rate, c.channels, ToneFrames(kChord, c.rate, 1.5, c.channels));
    DecodedSource source(path.c_str());
    EXPECT_EQ(source.InformationLine(), "WAV name:" + path + " " + c.line + "\n");
  }
}

}  // namespace
}  // namespace tono
