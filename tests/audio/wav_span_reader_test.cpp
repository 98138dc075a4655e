#include "audio/wav_span_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "failure_text.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::MakeWav;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

// What the source itself gives for the span.
std::vector<int32_t> SourceFetch(WavSource& wav, int32_t start, int32_t count) {
  ByteBuffer out(64);
  wav.WavFetch(out, start, count);
  const auto* samples = reinterpret_cast<const int32_t*>(out.data);
  return std::vector<int32_t>(samples, samples + std::max(count, 0));
}

// What the reader gives, widened for comparison. A guard value after the span shows that the
// reader writes no further.
std::vector<int32_t> ReaderFetch(WavSpanReader& reader, int32_t start, int32_t count) {
  constexpr int16_t kGuard = 0x5A5A;
  std::vector<int16_t> out(static_cast<std::size_t>(std::max(count, 0)) + 1, kGuard);
  reader.Fetch(start, count, out.data());
  EXPECT_EQ(out.back(), kGuard) << "written past the span";
  return std::vector<int32_t>(out.begin(), out.end() - 1);
}

struct Format {
  int32_t rate;
  int16_t bits;
  int16_t channels;
};

std::string Describe(const Format& f) {
  return std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + " bits " +
         std::to_string(f.channels) + " channels";
}

std::vector<Format> AllFormats() {
  std::vector<Format> formats;
  for (int32_t rate : {11025, 22050, 44100}) {
    for (int16_t bits : {8, 16, 24, 32}) {
      for (int16_t channels : {1, 2}) formats.push_back({rate, bits, channels});
    }
  }
  return formats;
}

// `frames` frames of random samples over the whole range of the width, led by the extremes, so
// that sums and means of the largest values are met.
std::vector<uint8_t> RandomWav(const Format& f, int32_t frames, std::mt19937& random) {
  const int32_t top = f.bits == 8 ? 255 : static_cast<int32_t>((int64_t{1} << (f.bits - 1)) - 1);
  const int32_t bottom = f.bits == 8 ? 0 : -top - 1;
  std::uniform_int_distribution<int32_t> value(bottom, top);
  std::vector<int32_t> samples(static_cast<std::size_t>(frames) * f.channels);
  for (int32_t& s : samples) s = value(random);
  const int32_t extremes[] = {bottom, bottom, bottom, bottom, top, top, top, top, bottom, top};
  for (std::size_t i = 0; i < std::size(extremes) && i < samples.size(); ++i) {
    samples[i] = extremes[i];
  }
  WavLayout layout;
  layout.sampleRate = f.rate;
  layout.bitsPerSample = f.bits;
  layout.channels = f.channels;
  return MakeWav(layout, samples);
}

// Frames whose data is more than the reader's window holds, so that the file is read through
// windows and the longest spans cross several of them.
int32_t WindowedFrames(const Format& f) {
  const int32_t frameBytes = f.bits / 8 * f.channels;
  return 2 * WavSpanReader::kWindowBytes / frameBytes + 777;
}

constexpr int32_t kWholeFrames = 3001;

// Compares reader and source over ticks of several lengths (odd ones begin at odd positions on
// every other tick), random spans and spans that reach outside the stream.
void ExpectSameSpans(WavSource& wav, WavSpanReader& reader, std::mt19937& random) {
  const int32_t total = wav.analysisCount;
  for (int32_t tick : {441, 155, 1323}) {
    for (int32_t start = 0; start < total + tick; start += tick) {
      ASSERT_EQ(ReaderFetch(reader, start, tick), SourceFetch(wav, start, tick))
          << "tick of " << tick << " at " << start;
    }
  }
  std::uniform_int_distribution<int32_t> anywhere(-2000, total + 2000);
  std::uniform_int_distribution<int32_t> length(1, 5000);
  for (int i = 0; i < 300; ++i) {
    const int32_t start = anywhere(random);
    const int32_t count = i % 50 == 0 ? total + 4000 : length(random);
    ASSERT_EQ(ReaderFetch(reader, start, count), SourceFetch(wav, start, count))
        << start << "+" << count;
  }
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const std::pair<int32_t, int32_t> edges[] = {
      {-5, 10},   {-10, 5},       {-1, total + 2}, {total - 3, 7}, {total - 1, 1},
      {total, 4}, {total + 1, 3}, {kMin, 6},       {kMax - 3, 3},  {0, 1},
      {1, 1},     {1, total},     {3, total - 3},
  };
  for (auto [start, count] : edges) {
    ASSERT_EQ(ReaderFetch(reader, start, count), SourceFetch(wav, start, count))
        << start << "+" << count;
  }
}

TEST(WavSpanReader, GivesTheSourcesValuesForEveryFormat) {
  TempDir dir;
  std::mt19937 random(23);
  for (const Format& f : AllFormats()) {
    for (bool windowed : {false, true}) {
      SCOPED_TRACE(Describe(f) + (windowed ? ", windowed" : ", in memory"));
      const std::string path = dir.File("in.wav");
      WriteBytes(path, RandomWav(f, windowed ? WindowedFrames(f) : kWholeFrames, random));
      WavSource wav;
      ASSERT_EQ(wav.WavOpen(path.c_str()), 0);
      ASSERT_EQ(wav.wholeInMemory, windowed ? 0 : 1);
      WavSpanReader reader(wav);
      ExpectSameSpans(wav, reader, random);
    }
  }
}

TEST(WavSpanReader, ACountOfZeroOrLessWritesNothing) {
  TempDir dir;
  std::mt19937 random(5);
  const std::string path = dir.File("in.wav");
  WriteBytes(path, RandomWav({22050, 16, 1}, kWholeFrames, random));
  WavSource wav;
  ASSERT_EQ(wav.WavOpen(path.c_str()), 0);
  WavSpanReader reader(wav);
  EXPECT_EQ(ReaderFetch(reader, 10, 0), std::vector<int32_t>{});
  int16_t untouched = 77;
  reader.Fetch(10, -3, &untouched);
  EXPECT_EQ(untouched, 77);
}

// Readers on several threads share one source, each with its own window, while the ticks they
// take are dealt out in blocks as the spectrum's threads take them.
TEST(WavSpanReaderThreads, ReadersOnSeveralThreadsShareOneSource) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kTick = 441;
  constexpr int32_t kBlockTicks = 37;
  TempDir dir;
  std::mt19937 random(31);
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "windowed" : "in memory");
    const Format f{44100, 16, 2};
    const std::string path = dir.File("in.wav");
    WriteBytes(path, RandomWav(f, windowed ? 3 * WindowedFrames(f) : kWholeFrames * 20, random));
    WavSource wav;
    ASSERT_EQ(wav.WavOpen(path.c_str()), 0);
    ASSERT_EQ(wav.wholeInMemory, windowed ? 0 : 1);
    const int32_t ticks = wav.analysisCount / kTick + 1;
    const int32_t blocks = (ticks + kBlockTicks - 1) / kBlockTicks;
    const std::vector<int32_t> expected = SourceFetch(wav, 0, ticks * kTick);

    std::vector<std::vector<int16_t>> got(kThreads,
                                          std::vector<int16_t>(expected.size(), int16_t{-1}));
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        WavSpanReader reader(wav);
        // Every thread reads every tick, beginning at a block of its own; every other thread
        // goes backwards.
        for (int32_t b = 0; b < blocks; ++b) {
          const int32_t turned = (b + t * blocks / kThreads) % blocks;
          const int32_t block = t % 2 == 0 ? turned : blocks - 1 - turned;
          const int32_t end = std::min(ticks, (block + 1) * kBlockTicks);
          for (int32_t k = block * kBlockTicks; k < end; ++k) {
            reader.Fetch(k * kTick, kTick, got[t].data() + k * kTick);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int32_t t = 0; t < kThreads; ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(std::vector<int32_t>(got[t].begin(), got[t].end()), expected);
    }
  }
}

// A file read through windows, open, with a reader of its own.
class WindowedSpanFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(3);
    WriteBytes(path_, RandomWav({22050, 16, 1}, WindowedFrames({22050, 16, 1}), random));
    ASSERT_EQ(wav_.WavOpen(path_.c_str()), 0);
    ASSERT_EQ(wav_.wholeInMemory, 0);
  }

  std::string Failure(WavSpanReader& reader, int32_t start) {
    return FailureText([&] { ReaderFetch(reader, start, 441); });
  }

  TempDir dir_;
  const std::string path_ = dir_.File("in.wav");
  WavSource wav_;
};

TEST_F(WindowedSpanFile, AFileThatShrinksWhileOpenEndsTheJob) {
  WavSpanReader reader(wav_);
  ReaderFetch(reader, 0, 441);
  ASSERT_EQ(truncate(path_.c_str(), 300000), 0);
  const std::string text = "Can't read WAV file " + path_ + ".";
  EXPECT_EQ(Failure(reader, 400000), text) << "a window past the new end";
  WavSpanReader fresh(wav_);
  EXPECT_EQ(Failure(fresh, 0), text) << "a window that the new end cuts short";
}

TEST_F(WindowedSpanFile, AReadErrorEndsTheJob) {
  // A stream open for writing only cannot be read from.
  std::fclose(wav_.file);
  wav_.file = std::fopen(path_.c_str(), "ab");
  ASSERT_NE(wav_.file, nullptr);
  WavSpanReader reader(wav_);
  EXPECT_EQ(Failure(reader, 0), "Can't read WAV file " + path_ + ".");
}

TEST_F(WindowedSpanFile, TheStreamPositionIsLeftAlone) {
  const long before = std::ftell(wav_.file);
  WavSpanReader reader(wav_);
  ReaderFetch(reader, 500000, 441);
  EXPECT_EQ(std::ftell(wav_.file), before);
  EXPECT_EQ(SourceFetch(wav_, 300000, 441), ReaderFetch(reader, 300000, 441));
}

// Data beyond 4 GiB of offsets, in a sparse file that takes no room: the window is read at
// 64-bit positions.
TEST(WavSpanReader, ReadsBeyondFourGiBOfOffsets) {
  TempDir dir;
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  layout.dataSizeField = 0xFFFFFFFFu;
  const std::string path = dir.File("large.wav");
  WriteBytes(path, MakeWav(layout, {}));
  constexpr int64_t kDataBytes = 0xFFFFFFFF;
  std::filesystem::resize_file(path, 44 + kDataBytes);
  // The last analysis sample is frame 1073741820: (40, 60) in its high bytes.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file, static_cast<long>(44 + int64_t{1073741820} * 4), SEEK_SET), 0);
  const uint8_t frame[] = {0, 40, 0, 60};
  ASSERT_EQ(std::fwrite(frame, 1, sizeof frame, file), sizeof frame);
  std::fclose(file);

  WavSource wav;
  ASSERT_EQ(wav.WavOpen(path.c_str()), 0);
  ASSERT_EQ(wav.analysisCount, 536870911);
  WavSpanReader reader(wav);
  EXPECT_EQ(ReaderFetch(reader, 536870909, 3), (std::vector<int32_t>{0, (10240 + 15360) / 2, 0}));
}

}  // namespace
}  // namespace tono
