// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_tick_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/job_abort.h"
#include "failure_text.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::MakeWav;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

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

// Frames whose data is more than the source's window holds, so that it is read through a moving
// window and the reader's runs cross several of its moves.
int32_t WindowedFrames(const Format& f) {
  const int32_t frameBytes = f.bits / 8 * f.channels;
  return 3 * WavSource::kWholeFileLimit / frameBytes + 777;
}

constexpr int32_t kWholeFrames = 3001;

// What a pass in order gives: WavFetch() of every whole tick, on a source of its own.
struct InOrder {
  std::vector<int32_t> samples;  // of the ticks before the failure
  int32_t ticks = 0;             // whole ticks of the stream
  int32_t failedAt = -1;         // the tick whose fetch failed, or -1
  std::string failure;
};

InOrder FetchInOrder(const std::string& path, int32_t spt) {
  InOrder in;
  WavSource wav;
  EXPECT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  in.ticks = wav.analysisCount / spt;
  ByteBuffer buffer(64);
  for (int32_t t = 0; t < in.ticks; ++t) {
    in.failure = FailureText([&] { wav.WavFetch(buffer, t * spt, spt); });
    if (!in.failure.empty()) {
      in.failedAt = t;
      break;
    }
    const auto* s = reinterpret_cast<const int32_t*>(buffer.bytes());
    in.samples.insert(in.samples.end(), s, s + spt);
  }
  return in;
}

// Reads ticks first .. first + count - 1 with `reader` into their places of `out` (spt samples
// per tick, then a guard that must stay); returns the failure text and the ticks fetched.
std::pair<std::string, int32_t> ReadRun(WavTickReader& reader, int32_t spt, int32_t first,
                                        int32_t count, std::vector<int16_t>& out) {
  constexpr int16_t kGuard = 0x5A5A;
  const int32_t stride = spt + 1;
  std::vector<int16_t> run(static_cast<std::size_t>(count) * stride, kGuard);
  int32_t fetched = -1;
  const std::string failure =
      FailureText([&] { reader.Fetch(first, count, run.data(), stride, fetched); });
  for (int32_t t = 0; t < count; ++t) {
    EXPECT_EQ(run[static_cast<std::size_t>(t) * stride + spt], kGuard) << "tick " << first + t;
    if (t < fetched) {
      std::copy_n(run.begin() + t * stride, spt, out.begin() + (first + t) * spt);
    }
  }
  return {failure, fetched};
}

std::vector<int32_t> Widened(const std::vector<int16_t>& samples, std::size_t count) {
  return std::vector<int32_t>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST(WavTickReader, GivesTheValuesOfAPassInOrderForEveryFormat) {
  TempDir dir;
  std::mt19937 random(23);
  for (const Format& f : AllFormats()) {
    for (bool windowed : {false, true}) {
      const std::string path = dir.File("in.wav");
      WriteBytes(path, RandomWav(f, windowed ? WindowedFrames(f) : kWholeFrames, random));
      WavSource wav;
      ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
      ASSERT_EQ(wav.wholeInMemory, !windowed);
      // Odd ticks begin at odd positions on every other tick, which 11025 Hz starts a position
      // early; 4410 is the longest tick.
      for (int32_t spt : {441, 155, 4410}) {
        SCOPED_TRACE(Describe(f) + (windowed ? ", windowed" : ", in memory") + ", tick " +
                     std::to_string(spt));
        const InOrder want = FetchInOrder(path, spt);
        ASSERT_EQ(want.failedAt, -1);
        const WavWindowMoves moves(wav, spt, want.ticks);
        EXPECT_EQ(moves.moves().empty(), !windowed);
        WavTickReader reader(wav, moves, spt);
        // Runs of random lengths in a shuffled order, some of them one tick long.
        std::vector<std::pair<int32_t, int32_t>> runs;
        std::uniform_int_distribution<int32_t> length(1, 300);
        for (int32_t t = 0; t < want.ticks;) {
          const int32_t n = std::min(length(random), want.ticks - t);
          runs.emplace_back(t, n);
          t += n;
        }
        std::shuffle(runs.begin(), runs.end(), random);
        std::vector<int16_t> got(want.samples.size());
        for (auto [first, count] : runs) {
          const auto [failure, fetched] = ReadRun(reader, spt, first, count, got);
          ASSERT_EQ(failure, "");
          ASSERT_EQ(fetched, count);
        }
        EXPECT_EQ(Widened(got, got.size()), want.samples);
      }
    }
  }
}

// Readers on several threads share one source, each reading blocks of ticks in its own order.
TEST(WavTickReaderThreads, ReadersOnSeveralThreadsShareOneSource) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kTick = 441;
  constexpr int32_t kBlockTicks = 37;
  TempDir dir;
  std::mt19937 random(31);
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "windowed" : "in memory");
    const Format f{44100, 16, 2};
    const std::string path = dir.File("in.wav");
    WriteBytes(path, RandomWav(f, windowed ? WindowedFrames(f) : kWholeFrames * 20, random));
    const InOrder want = FetchInOrder(path, kTick);
    WavSource wav;
    ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
    ASSERT_EQ(wav.wholeInMemory, !windowed);
    const WavWindowMoves moves(wav, kTick, want.ticks);
    const int32_t blocks = (want.ticks + kBlockTicks - 1) / kBlockTicks;

    std::vector<std::vector<int16_t>> got(kThreads, std::vector<int16_t>(want.samples.size()));
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int32_t k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        WavTickReader reader(wav, moves, kTick);
        // Every thread reads every block, beginning at one of its own; every other thread goes
        // backwards.
        for (int32_t b = 0; b < blocks; ++b) {
          const int32_t turned = (b + k * blocks / kThreads) % blocks;
          const int32_t block = k % 2 == 0 ? turned : blocks - 1 - turned;
          const int32_t first = block * kBlockTicks;
          const int32_t count = std::min(kBlockTicks, want.ticks - first);
          failures[k] += ReadRun(reader, kTick, first, count, got[k]).first;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int32_t k = 0; k < kThreads; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(failures[k], "");
      EXPECT_EQ(Widened(got[k], got[k].size()), want.samples);
    }
  }
}

// A windowed file whose end is cut after it was opened fails at the tick where a pass in order
// fails, whichever run of ticks that tick falls in, with the ticks before it written.
TEST(WavTickReader, AFileCutAfterOpeningFailsAtTheTickOfAPassInOrder) {
  constexpr int32_t kTick = 441;
  TempDir dir;
  std::mt19937 random(3);
  const std::string path = dir.File("in.wav");
  const std::string text = "Can't read WAV file " + path + ".";
  for (const Format& f : {Format{22050, 16, 1}, Format{44100, 16, 2}, Format{11025, 24, 2}}) {
    const std::vector<uint8_t> whole = RandomWav(f, WindowedFrames(f), random);
    for (double kept : {0.3, 0.5, 0.77, 0.999}) {
      SCOPED_TRACE(Describe(f) + ", " + std::to_string(kept) + " of the file kept");
      WriteBytes(path, whole);
      WavSource inOrder;
      WavSource wav;
      ASSERT_EQ(inOrder.WavOpen(path.c_str()), WavOpenResult::kOpened);
      ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
      const int32_t ticks = wav.analysisCount / kTick;
      const WavWindowMoves moves(wav, kTick, ticks);
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(static_cast<double>(whole.size()) * kept)),
                0);

      ByteBuffer buffer(64);
      int32_t failsAt = -1;
      for (int32_t t = 0; t < ticks && failsAt < 0; ++t) {
        const std::string failure =
            FailureText([&] { inOrder.WavFetch(buffer, t * kTick, kTick); });
        if (!failure.empty()) {
          EXPECT_EQ(failure, text);
          failsAt = t;
        }
      }
      ASSERT_GT(failsAt, 0);

      for (int32_t runTicks : {1, 50, 600, ticks}) {
        WavTickReader reader(wav, moves, kTick);
        std::vector<int16_t> got(static_cast<std::size_t>(ticks) * kTick);
        int32_t readTo = -1;
        for (int32_t first = 0; first < ticks && readTo < 0; first += runTicks) {
          const int32_t count = std::min(runTicks, ticks - first);
          const auto [failure, fetched] = ReadRun(reader, kTick, first, count, got);
          if (!failure.empty()) {
            EXPECT_EQ(failure, text);
            readTo = first + fetched;
          }
        }
        EXPECT_EQ(readTo, failsAt) << "runs of " << runTicks;
      }
    }
  }
}

// A 22050 Hz mono file read through a moving window, open.
class WindowedTickFile : public ::testing::Test {
 protected:
  static constexpr int32_t kTick = 441;

  void SetUp() override {
    std::mt19937 random(7);
    const Format f{22050, 16, 1};
    WriteBytes(path_, RandomWav(f, WindowedFrames(f), random));
    ASSERT_EQ(wav_.WavOpen(path_.c_str()), WavOpenResult::kOpened);
    ASSERT_FALSE(wav_.wholeInMemory);
    ticks_ = wav_.analysisCount / kTick;
    got_.resize(static_cast<std::size_t>(ticks_) * kTick);
  }

  TempDir dir_;
  const std::string path_ = dir_.File("in.wav");
  WavSource wav_;
  int32_t ticks_ = 0;
  std::vector<int16_t> got_;
};

TEST_F(WindowedTickFile, AReadErrorEndsTheJob) {
  // A stream open for writing only cannot be read from.
  std::fclose(wav_.file);
  wav_.file = std::fopen(path_.c_str(), "ab");
  ASSERT_NE(wav_.file, nullptr);
  const WavWindowMoves moves(wav_, kTick, ticks_);
  ASSERT_FALSE(moves.moves().empty());
  WavTickReader reader(wav_, moves, kTick);
  // The ticks before the first move come from the data read at open; the file is read after.
  const int32_t moved = moves.moves().front().tick;
  EXPECT_EQ(ReadRun(reader, kTick, moved - 1, 1, got_), std::make_pair(std::string(), 1));
  EXPECT_EQ(ReadRun(reader, kTick, moved, 10, got_),
            std::make_pair("Can't read WAV file " + path_ + ".", 0));
}

TEST_F(WindowedTickFile, TheStreamPositionIsLeftAlone) {
  const long before = std::ftell(wav_.file);
  const WavWindowMoves moves(wav_, kTick, ticks_);
  WavTickReader reader(wav_, moves, kTick);
  ReadRun(reader, kTick, ticks_ - 100, 100, got_);
  EXPECT_EQ(std::ftell(wav_.file), before);
}

// Data beyond 4 GiB of offsets, in a sparse file that takes no room: positions and reads are
// 64-bit.
TEST(WavTickReader, ReadsBeyondFourGiBOfOffsets) {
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
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  ASSERT_EQ(wav.analysisCount, 536870911);
  // Ticks of 233 samples divide the stream: the last tick ends with its last sample.
  constexpr int32_t kTick = 233;
  const int32_t ticks = wav.analysisCount / kTick;
  ASSERT_EQ(int64_t{ticks} * kTick, wav.analysisCount);
  const WavWindowMoves moves(wav, kTick, ticks);
  WavTickReader reader(wav, moves, kTick);
  std::vector<int16_t> got(static_cast<std::size_t>(ticks) * kTick, int16_t{-1});
  EXPECT_EQ(ReadRun(reader, kTick, ticks - 1, 1, got), std::make_pair(std::string(), 1));
  std::vector<int32_t> want(kTick, 0);
  want.back() = (10240 + 15360) / 2;
  EXPECT_EQ(std::vector<int32_t>(got.end() - kTick, got.end()), want);
}

}  // namespace
}  // namespace tono
