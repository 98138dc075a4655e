// SPDX-License-Identifier: GPL-3.0-or-later
// The fast spectrum computation against the plain one: the same words in every frame for every
// sample format, rate and tick length, every kernel level and thread count, in memory and on
// disk, and the same progress, cancel and failure behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/corrections.h"
#include "analysis/spectrum.h"
#include "analysis/spectrum_block.h"
#include "analysis/spectrum_kernels.h"
#include "analysis/spectrum_passes.h"
#include "audio/wav_source.h"
#include "audio/wav_tick_reader.h"
#include "base/job_abort.h"
#include "frame_reading.h"
#include "spectrum_reference.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::TempDir;
using testing::WavLayout;

// Every kernel level that this processor runs.
std::vector<SimdLevel> RunnableLevels() {
  std::vector<SimdLevel> levels;
  for (SimdLevel level : {SimdLevel::kPortable, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    if (SimdLevelRuns(level)) levels.push_back(level);
  }
  return levels;
}

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// `seconds` of sound in the format of `layout`: a loud low C1 (its window sums pass 2^31 many
// times, so the 32-bit sums wrap), softer notes higher up, and noise that differs between the
// channels. Values on the 16-bit scale are widened with random low bits that the reader drops.
std::vector<int32_t> Recording(const WavLayout& layout, double seconds, uint32_t seed) {
  struct Partial {
    double frequency;
    double amplitude;
  };
  const Partial partials[] = {{32.70, 21000}, {41.20, 5000}, {440.0, 2500}, {2093.0, 1200}};
  const auto frames = static_cast<std::size_t>(seconds * layout.sampleRate);
  std::vector<int32_t> out;
  out.reserve(frames * layout.channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / layout.sampleRate;
    double base = 0;
    for (const Partial& p : partials) base += p.amplitude * std::sin(2 * M_PI * p.frequency * t);
    for (int c = 0; c < layout.channels; ++c) {
      const int32_t noise = static_cast<int32_t>(NextRandom(seed) % 3001) - 1500;
      const int32_t v = std::clamp(static_cast<int32_t>(base) + noise, -32768, 32767);
      const int32_t low = static_cast<int32_t>(NextRandom(seed) & 0xFFFF);
      switch (layout.bitsPerSample) {
        case 8:
          out.push_back((v >> 8) + 128);
          break;
        case 24:
          out.push_back(v * 256 + (low & 0xFF));
          break;
        case 32:
          out.push_back(static_cast<int32_t>(static_cast<uint32_t>(v) << 16 | low));
          break;
        default:
          out.push_back(v);
          break;
      }
    }
  }
  return out;
}

// What a computation showed: every detail text with the counters and the store's window at
// that moment, how it ended, and the frames when it finished.
struct Observed {
  std::string trace;
  int32_t progressDone = 0;
  int32_t progressTotal = 0;
  bool ended = false;  // by JobAbort
  bool cancelled = false;
  std::string failure;
  std::vector<SpectrumFrame> frames;
};

class ObservingReporter : public JobReporter {
 public:
  void JobFailed(const char*) override {}
  void JobFinished() override {}
  void LogDetail(const char* text) override {
    if (std::string(text) == "+") ++pluses;
    if (observed != nullptr) {
      observed->trace += std::string(text) + " done " + std::to_string(flags->progressDone.load()) +
                         " window " +
                         std::to_string(spectrum->store ? spectrum->store->windowStart : -1) + "\n";
    }
    if (pluses == cancelAtPlus) flags->cancelRequested.store(1);
  }

  Observed* observed = nullptr;
  SharedFlags* flags = nullptr;
  const Spectrum* spectrum = nullptr;
  int pluses = 0;
  int cancelAtPlus = -1;  // press "Cancel" while this "+" is logged
};

// The computation to run: the plain one, or the fast one at a level with some threads.
struct Computation {
  bool reference = false;
  SimdLevel level = SimdLevel::kPortable;
  int32_t threads = 1;

  std::string Name() const {
    if (reference) return "reference";
    return std::string(SimdLevelName(level)) + " with " + std::to_string(threads) + " threads";
  }
};

class SpectrumFastTest : public ::testing::Test {
 protected:

  std::string Write(const WavLayout& layout, const std::vector<int32_t>& samples) {
    const std::string path = dir.File("in" + std::to_string(files++) + ".wav");
    testing::WriteBytes(path, testing::MakeWav(layout, samples));
    return path;
  }

  // Runs `computation` on the file at `path` with ticks of `spt` samples. `beforeRun` may
  // change the file after it was opened.
  Observed Run(const Computation& computation, const std::string& path, int32_t spt, bool disk,
               int cancelAtPlus = -1, const std::function<void()>& beforeRun = nullptr) {
    Observed observed;
    SharedFlags flags;
    ObservingReporter reporter;
    JobControl control{flags, reporter};
    Spectrum spectrum;
    spectrum.useDiskStore = disk;
    spectrum.samplesPerTick = spt;
    reporter.observed = &observed;
    reporter.flags = &flags;
    reporter.spectrum = &spectrum;
    reporter.cancelAtPlus = cancelAtPlus;

    WavSource source;
    EXPECT_EQ(source.WavOpen(path.c_str()), WavOpenResult::kOpened);
    BuildNoteTables(tables, spt);
    if (beforeRun) beforeRun();
    try {
      if (computation.reference) {
        ComputeSpectrumReference(spectrum, source, tables, control);
      } else {
        ComputeSpectrum(spectrum, source, tables, control, computation.threads, nullptr,
                        computation.level);
      }
      observed.frames = testing::ReadFrames(spectrum);
    } catch (const JobAbort& abort) {
      observed.ended = true;
      observed.cancelled = abort.cancelled;
      observed.failure = abort.text;
    }
    observed.progressDone = flags.progressDone.load();
    observed.progressTotal = flags.progressTotal.load();
    return observed;
  }

  static void ExpectSame(const Observed& got, const Observed& want, const std::string& what) {
    EXPECT_EQ(got.trace, want.trace) << what;
    EXPECT_EQ(got.progressDone, want.progressDone) << what;
    EXPECT_EQ(got.progressTotal, want.progressTotal) << what;
    EXPECT_EQ(got.ended, want.ended) << what;
    EXPECT_EQ(got.cancelled, want.cancelled) << what;
    EXPECT_EQ(got.failure, want.failure) << what;
    ASSERT_EQ(got.frames.size(), want.frames.size()) << what;
    for (std::size_t f = 0; f < got.frames.size(); ++f) {
      ASSERT_EQ(std::memcmp(&got.frames[f], &want.frames[f], sizeof(SpectrumFrame)), 0)
          << what << ": frame " << f << " differs";
    }
  }

  TempDir dir;
  int files = 0;
  NoteTables tables;
};

TEST_F(SpectrumFastTest, EveryFormatRateAndTickGivesTheWordsOfThePlainComputation) {
  const int32_t ticksMs[] = {7, 20, 43, 200};
  const int32_t threadCounts[] = {1, 2, 3, 8};
  int round = 0;
  for (int16_t bits : {8, 16, 24, 32}) {
    for (int16_t channels : {1, 2}) {
      for (int32_t rate : {11025, 22050, 44100}) {
        WavLayout layout;
        layout.sampleRate = rate;
        layout.channels = channels;
        layout.bitsPerSample = bits;
        const std::string path = Write(layout, Recording(layout, 2.0, 11u + round));
        for (int32_t ms : ticksMs) {
          const int32_t spt = ms * kAnalysisRate / 1000;
          const std::string what = std::to_string(bits) + "-bit, " + std::to_string(channels) +
                                   " channels, " + std::to_string(rate) + " Hz, " +
                                   std::to_string(ms) + " ms";
          const Observed want = Run({true}, path, spt, false);
          ASSERT_FALSE(want.frames.empty()) << what;
          for (SimdLevel level : RunnableLevels()) {
            const Computation fast{false, level, threadCounts[round++ % 4]};
            ExpectSame(Run(fast, path, spt, false), want, what + ", " + fast.Name());
          }
        }
      }
    }
  }
}

TEST_F(SpectrumFastTest, ManyBlocksOnManyThreadsInMemoryAndOnDisk) {
  // 20 s: seven blocks at each tick, so that three threads share them, and the disk store
  // reloads its window several times. 18.36 s: the last block is shorter than the lowest
  // note's window, so the frames before it take ticks of two later blocks.
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  for (double seconds : {20.0, 18.36}) {
    const std::string path = Write(layout, Recording(layout, seconds, 5));
    for (int32_t spt : {154, 441, 948}) {
      for (bool disk : {false, true}) {
        const std::string what = std::to_string(seconds) + " s, spt " + std::to_string(spt) +
                                 (disk ? " on disk" : " in memory");
        const Observed want = Run({true}, path, spt, disk);
        for (int32_t threads : {1, 2, 3, 64}) {
          const Computation fast{false, BestSimdLevel(), threads};
          ExpectSame(Run(fast, path, spt, disk), want, what + ", " + fast.Name());
        }
      }
    }
  }
}

TEST_F(SpectrumFastTest, AStoreOfManyLargePagesIsBackedAheadOfItsWriters) {
  // 32 s at 7 ms: 4582 records, enough for the store to be backed by a thread of its own while
  // the blocks write their frames.
  WavLayout layout;
  layout.sampleRate = 22050;
  const std::string path = Write(layout, Recording(layout, 32.0, 9));
  const int32_t spt = 154;
  const Observed want = Run({true}, path, spt, false);
  ASSERT_GT(static_cast<int64_t>(want.frames.size()) * FrameStore::kRecordBytes, 4 << 20);
  for (int32_t threads : {1, 3}) {
    const Computation fast{false, BestSimdLevel(), threads};
    ExpectSame(Run(fast, path, spt, false), want, fast.Name());
  }
}

TEST_F(SpectrumFastTest, CancelIsHonouredAtTheSameProgressPoint) {
  // 12 s at 20 ms: "+" at ticks 0, 50, ..., 550; the disk store pages in between.
  WavLayout layout;
  const std::string path = Write(layout, Recording(layout, 12.0, 9));
  for (bool disk : {false, true}) {
    for (int cancelAt : {1, 2, 7, 12}) {
      const std::string what =
          "cancel at \"+\" " + std::to_string(cancelAt) + (disk ? " on disk" : " in memory");
      const Observed want = Run({true}, path, 441, disk, cancelAt);
      ASSERT_TRUE(want.cancelled) << what;
      for (int32_t threads : {1, 4}) {
        const Computation fast{false, BestSimdLevel(), threads};
        ExpectSame(Run(fast, path, 441, disk, cancelAt), want, what + ", " + fast.Name());
      }
    }
  }
}

TEST_F(SpectrumFastTest, AFailedReadEndsTheJobAfterTheSameTicks) {
  // 10 s of 44100 Hz stereo are read through a moving window; the file loses its second half
  // after it was opened, so a window move in the middle of the pass finds it short.
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  const std::string path = Write(layout, Recording(layout, 10.0, 3));
  const auto cut = [&] {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  };
  const std::vector<uint8_t> whole = testing::ReadBytes(path);
  const Observed want = Run({true}, path, 441, false, -1, cut);
  ASSERT_EQ(want.failure, "Can't read WAV file " + path + ".");
  ASSERT_GT(want.progressDone, 1);
  for (int32_t threads : {1, 3}) {
    testing::WriteBytes(path, whole);
    const Computation fast{false, BestSimdLevel(), threads};
    ExpectSame(Run(fast, path, 441, false, -1, cut), want, fast.Name());
  }
}

// The words that one tick adds to its own frame (row 0) and to the frames before it (row j is
// j ticks earlier), written out from the turning rules with Correlate().
struct TickRows {
  std::vector<uint32_t> rows;  // (reach + 1) rows of kFrameSumWords, row reach = the tick's frame
  int beyond32Bits = 0;        // contributions whose value left the signed 32-bit range
};

TickRows ExpectedRows(const std::vector<int32_t>& tick, const NoteTables& t, int32_t reach) {
  TickRows out;
  out.rows.assign(static_cast<std::size_t>(reach + 1) * kFrameSumWords, 0);
  const auto add = [&](int32_t back, int note, double sinValue, double cosValue) {
    for (double v : {sinValue, cosValue}) {
      const double whole = std::trunc(v);
      if (whole > INT32_MAX || whole < INT32_MIN) ++out.beyond32Bits;
    }
    uint32_t* row = out.rows.data() + static_cast<std::size_t>(reach - back) * kFrameSumWords;
    row[note] += TurnedWord(sinValue);
    row[kNoteCount + note] += TurnedWord(cosValue);
  };
  const int32_t spt = t.samplesPerTick;
  ByteBuffer buffer(4 * spt);
  std::memcpy(buffer.Refill(4 * spt), tick.data(), 4 * static_cast<std::size_t>(spt));
  for (int i = 0; i < kNoteCount; ++i) {
    const int32_t n = t.windowTicks[i];
    const int32_t r = t.windowRest[i];
    int32_t s1, c1, s2, c2;
    Correlate(ByteReader(buffer), r, WindowLength(i), s1, c1);
    const double a = t.phaseSin[i][n + 1];
    const double b = t.phaseCos[i][n + 1];
    add(n, i, c1 * a + s1 * b, c1 * b - s1 * a);
    if (n == 0) continue;
    Correlate(ByteReader(buffer, 4 * r), spt - r, WindowLength(i), s2, c2);
    const double a0 = t.phaseSin[i][0];
    const double b0 = t.phaseCos[i][0];
    const auto ts = static_cast<int32_t>(static_cast<uint32_t>(s1) + TurnedWord(s2 * b0 + c2 * a0));
    const auto tc = static_cast<int32_t>(static_cast<uint32_t>(c1) + TurnedWord(c2 * b0 - s2 * a0));
    add(0, i, ts, tc);
    for (int32_t j = 1; j < n; ++j) {
      const double aj = t.phaseSin[i][j + 1];
      const double bj = t.phaseCos[i][j + 1];
      add(j, i, bj * ts + aj * tc, bj * tc - aj * ts);
    }
  }
  return out;
}

TEST_F(SpectrumFastTest, OneTickAddsTheTurnedWordsOfTheRulesAtEveryLevel) {
  struct Case {
    const char* what;
    int32_t spt;
    int32_t amplitude;  // of a square wave at C1, with noise
  };
  const Case cases[] = {
      {"full scale at 200 ms", 4410, 32767},  // tick sums near 2^32: turned words leave 32 bits
      {"full scale at 7 ms", 154, 32767},
      {"full scale at 43 ms", 948, 32767},
  };
  for (const Case& c : cases) {
    BuildNoteTables(tables, c.spt);
    uint32_t seed = 17;
    std::vector<int32_t> tick(static_cast<std::size_t>(c.spt));
    for (int32_t k = 0; k < c.spt; ++k) {
      const bool high = std::fmod(k * noteFrequency[0] / kAnalysisRate, 1.0) < 0.5;
      const int32_t noise = static_cast<int32_t>(NextRandom(seed) % 2001) - 1000;
      tick[k] =
          std::clamp((high ? c.amplitude : -c.amplitude) + noise, -c.amplitude - 1, c.amplitude);
    }
    // The tick as the last of a recording, every row at or after frame 0.
    const int32_t firstTick = 500;
    std::vector<int32_t> recording(static_cast<std::size_t>(firstTick) * c.spt, 0);
    recording.insert(recording.end(), tick.begin(), tick.end());
    const std::string path = Write(WavLayout{}, recording);
    WavSource source;
    ASSERT_EQ(source.WavOpen(path.c_str()), WavOpenResult::kOpened);
    const WavWindowMoves moves(source, c.spt, firstTick + 1);
    WavTickReader reader(source, moves, c.spt);
    for (SimdLevel level : RunnableLevels()) {
      const std::string what = std::string(c.what) + ", " + SimdLevelName(level);
      const SpectrumKernels kernels(tables, level);
      const TickRows want = ExpectedRows(tick, tables, kernels.reach());
      if (c.spt == 4410) {
        EXPECT_GT(want.beyond32Bits, 0) << what;
      }

      SpectrumBlock block(kernels, 1);
      block.Fetch(reader, firstTick, 1);
      ASSERT_EQ(block.tickCount, 1) << what;
      std::vector<uint32_t> scratch(SpectrumBlock::TurnWords(kernels, 1));
      block.Compute(kernels, scratch.data());
      for (std::size_t w = 0; w < want.rows.size(); ++w) {
        const auto row = static_cast<int32_t>(w / kFrameSumWords);
        const auto word = static_cast<int32_t>(w % kFrameSumWords);
        ASSERT_EQ(block.Word(firstTick - kernels.reach() + row, word), want.rows[w])
            << what << ": row " << row << " word " << word;
      }
    }
  }
}

// Levels applied as the frames are finished: in memory the frames come out as the plain
// computation's after ApplyLevels(), with the largest magnitude that LargestMagnitude() finds; a
// disk store leaves the frames unweighted and says so.
TEST_F(SpectrumFastTest, LevelsWhileFinishingGiveTheFramesOfTheLevelsPass) {
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  const std::string path = Write(layout, Recording(layout, 18.36, 21));
  int32_t levels[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i) levels[i] = (i * 389) % 1001;
  levels[0] = 1000;  // the loud C1 keeps the largest magnitude
  levels[5] = 0;
  for (int32_t spt : {154, 441, 948}) {
    for (bool disk : {false, true}) {
      const std::string what = "spt " + std::to_string(spt) + (disk ? " on disk" : " in memory");
      BuildNoteTables(tables, spt);
      SharedFlags flags;
      SilentReporter reporter;
      JobControl control{flags, reporter};
      const auto compute = [&](Spectrum& spectrum, bool reference, int32_t threads,
                               LevelsWhileFinishing* weights) {
        spectrum.useDiskStore = disk;
        spectrum.samplesPerTick = spt;
        WavSource source;
        ASSERT_EQ(source.WavOpen(path.c_str()), WavOpenResult::kOpened);
        if (reference) {
          ComputeSpectrumReference(spectrum, source, tables, control);
        } else {
          ComputeSpectrum(spectrum, source, tables, control, threads, weights);
        }
      };
      Spectrum plain;
      compute(plain, true, 1, nullptr);
      const std::vector<SpectrumFrame> unweighted = testing::ReadFrames(plain);
      ApplyLevels(plain, levels);
      const std::vector<SpectrumFrame> weighted = testing::ReadFrames(plain);
      const int32_t largest = LargestMagnitude(plain);
      for (int32_t threads : {1, 3}) {
        Spectrum fast;
        LevelsWhileFinishing weights{levels, false, -1};
        compute(fast, false, threads, &weights);
        EXPECT_EQ(weights.applied, !disk) << what;
        if (!disk) {
          EXPECT_EQ(weights.largest, largest) << what;
        }
        const std::vector<SpectrumFrame> got = testing::ReadFrames(fast);
        const std::vector<SpectrumFrame>& want = disk ? unweighted : weighted;
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t f = 0; f < got.size(); ++f) {
          ASSERT_EQ(std::memcmp(&got[f], &want[f], sizeof(SpectrumFrame)), 0)
              << what << ", " << threads << " threads: frame " << f;
        }
      }
    }
  }
}

TEST_F(SpectrumFastTest, ThereIsAlwaysAThreadToCompute) {
  EXPECT_GE(DefaultAnalysisThreads(), 1);
}

}  // namespace
}  // namespace tono
