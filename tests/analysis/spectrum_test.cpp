// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/corrections.h"
#include "audio/wav_source.h"
#include "base/job_abort.h"
#include "failure_text.h"
#include "frame_reading.h"
#include "spectrum_reference.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::ReadFrames;
using testing::TempDir;

// Collects all logged text and calls the hook from inside LogDetail(), on the job's own call path.
// A hook can therefore set a flag at an exact point of the computation.
class RecordingReporter : public JobReporter {
 public:
  void JobFailed(const char*) override {}
  void JobFinished() override {}
  void LogDetail(const char* text) override {
    details += text;
    // The hook receives the whole log so far, not just the newest piece, so it can recognise the
    // second "+" by comparing with "++".
    if (onDetail) onDetail(details);
  }

  std::string details;
  std::function<void(const std::string&)> onDetail;
};

// Deterministic noise on the 16-bit scale.
std::vector<int32_t> Noise(std::size_t count, int32_t amplitude, uint32_t seed) {
  std::vector<int32_t> out(count);
  for (int32_t& x : out) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every run.
    seed = seed * 1664525u + 1013904223u;
    // An amplitude of 2000 gives remainders 0 to 4000 and so samples from -2000 to 2000. The cast
    // comes before the subtraction to keep negative results signed.
    x = static_cast<int32_t>((seed >> 8) % (2 * static_cast<uint32_t>(amplitude) + 1)) - amplitude;
  }
  return out;
}

std::vector<int32_t> Sine(double frequency, double amplitude, double seconds) {
  return testing::SynthesizeTones({{frequency, amplitude}}, kAnalysisRate, seconds, 1, 16);
}

// A spectrum computed independently of the scatter into frames: each frame gathers the
// correlations of the ticks in its window, turned by their distance from the frame's start.
// 16-bit mono at 22050 Hz, so the analysis samples are the file's samples.
struct Gathered {
  std::vector<SpectrumFrame> frames;
  // Shows that a test signal really reached the wrapping arithmetic; matching frames alone would
  // not prove it.
  int64_t turnsBeyond32Bits = 0;
};

// Truncates toward zero and keeps the low 32 bits: 4294967301.7 becomes 4294967301, is counted as
// beyond the range and returns 5. The step through 64 bits is needed because converting an
// out-of-range double straight to a 32-bit integer is undefined.
uint32_t Wrap(double turned, int64_t& beyond) {
  const int64_t whole = static_cast<int64_t>(turned);
  if (whole > INT32_MAX || whole < INT32_MIN) ++beyond;
  return static_cast<uint32_t>(whole);
}

Gathered Gather(const std::vector<int32_t>& samples, const NoteTables& t) {
  const int32_t spt = t.samplesPerTick;
  const int32_t frameCount = static_cast<int32_t>(samples.size()) / spt;
  struct TickSums {
    int32_t s1, c1, s2, c2;
  };
  // sums[tick][note]: head (first r samples) and rest of every tick.
  std::vector<std::vector<TickSums>> sums(frameCount, std::vector<TickSums>(kNoteCount));
  ByteBuffer tick(4 * spt);
  for (int32_t f = 0; f < frameCount; ++f) {
    std::memcpy(tick.Refill(4 * spt), &samples[static_cast<std::size_t>(f) * spt], 4 * spt);
    for (int i = 0; i < kNoteCount; ++i) {
      const int32_t r = t.windowRest[i];
      TickSums& s = sums[f][i];
      Correlate(ByteReader(tick), r, WindowLength(i), s.s1, s.c1);
      Correlate(ByteReader(tick, 4 * r), spt - r, WindowLength(i), s.s2, s.c2);
    }
  }

  Gathered out;
  out.frames.resize(frameCount);
  for (int32_t g = 0; g < frameCount; ++g) {
    SpectrumFrame& frame = out.frames[g];
    frame = SpectrumFrame{};
    frame.startSample = g * spt;
    frame.samplesPerTick = spt;
    for (int i = 0; i < kNoteCount; ++i) {
      const int32_t n = t.windowTicks[i];
      const double* ps = t.phaseSin[i];
      const double* pc = t.phaseCos[i];
      uint32_t s = 0;
      uint32_t c = 0;
      for (int32_t m = 0; m < n && g + m < frameCount; ++m) {
        const TickSums& k = sums[g + m][i];
        const auto ts = static_cast<int32_t>(
            static_cast<uint32_t>(k.s1) + Wrap(k.s2 * pc[0] + k.c2 * ps[0], out.turnsBeyond32Bits));
        const auto tc = static_cast<int32_t>(
            static_cast<uint32_t>(k.c1) + Wrap(k.c2 * pc[0] - k.s2 * ps[0], out.turnsBeyond32Bits));
        s += Wrap(pc[m + 1] * ts + ps[m + 1] * tc, out.turnsBeyond32Bits);
        c += Wrap(pc[m + 1] * tc - ps[m + 1] * ts, out.turnsBeyond32Bits);
      }
      if (g + n < frameCount) {
        const TickSums& k = sums[g + n][i];
        s += Wrap(k.c1 * ps[n + 1] + k.s1 * pc[n + 1], out.turnsBeyond32Bits);
        c += Wrap(k.c1 * pc[n + 1] - k.s1 * ps[n + 1], out.turnsBeyond32Bits);
      }
      frame.sinSum[i] = static_cast<int32_t>(s);
      frame.cosSum[i] = static_cast<int32_t>(c);
      const double sd = frame.sinSum[i];
      const double cd = frame.cosSum[i];
      frame.magnitude[i] = static_cast<int32_t>(std::sqrt(sd * sd + cd * cd) / WindowLength(i));
    }
    FindPeakNote(frame);
  }
  return out;
}

void ExpectSameFrames(const std::vector<SpectrumFrame>& got, const std::vector<SpectrumFrame>& want,
                      const std::string& what) {
  // Guards the indexing below. A failed ASSERT here leaves only this helper; the calling test
  // carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t f = 0; f < got.size(); ++f) {
    ASSERT_EQ(std::memcmp(&got[f], &want[f], sizeof(SpectrumFrame)), 0)
        << what << ": frame " << f << " differs";
  }
}

class SpectrumTest : public ::testing::Test {
 protected:

  // Writes `samples` as a 16-bit mono WAV file at `rate`.
  std::string Write(const std::vector<int32_t>& samples, int32_t rate = kAnalysisRate) {
    testing::WavLayout layout;
    layout.sampleRate = rate;
    // The counter gives each recording its own name, so a test can write several files without
    // overwriting one.
    const std::string path = dir.File("in" + std::to_string(files++) + ".wav");
    testing::WriteBytes(path, testing::MakeWav(layout, samples));
    return path;
  }

  // The spectrum of the file at `path` for ticks of `spt` samples, read back in order.
  std::vector<SpectrumFrame> Compute(const std::string& path, int32_t spt, bool disk) {
    WavSource source;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(source.WavOpen(path.c_str()), WavOpenResult::kOpened);
    // Tables and spectrum must agree on the tick length, or ComputeSpectrum() refuses the job. The
    // tables stay in the fixture, where Gather() can use them afterwards.
    BuildNoteTables(tables, spt);
    spectrum = std::make_unique<Spectrum>();
    spectrum->useDiskStore = disk;
    spectrum->samplesPerTick = spt;
    ComputeSpectrum(*spectrum, source, tables, control);
    return ReadFrames(*spectrum);
  }

  TempDir dir;
  int files = 0;
  NoteTables tables;
  SharedFlags flags;
  RecordingReporter reporter;
  // Declared after the flags and the reporter because members are constructed in order and this
  // one is built from both.
  JobControl control{flags, reporter};
  std::unique_ptr<Spectrum> spectrum;
};

TEST_F(SpectrumTest, EveryFrameHoldsTheTurnedSumsOfItsWindow) {
  struct Case {
    int32_t spt;
    double seconds;
    bool loud;  // a full-scale low square wave: the sums wrap around
  };
  const Case cases[] = {
      {154, 3.0, false}, {441, 3.0, false}, {4410, 6.0, false}, {4410, 6.0, true}};
  for (const Case& c : cases) {
    const auto count = static_cast<std::size_t>(c.seconds * kAnalysisRate);
    std::vector<int32_t> samples = Noise(count, c.loud ? 2000 : 20000, 7);
    if (c.loud) {
      for (std::size_t k = 0; k < count; ++k) {
        const bool high = std::fmod(k * noteFrequency[0] / kAnalysisRate, 1.0) < 0.5;
        // The two levels leave exact room for the noise: 30767 + 2000 = 32767 and -30768 - 2000 =
        // -32768.
        samples[k] = std::clamp(samples[k] + (high ? 30767 : -30768), -32768, 32767);
      }
    }
    const std::string what = "spt " + std::to_string(c.spt) + (c.loud ? " loud" : "");
    // Has to run before Gather(), which relies on the tables built here for this tick length.
    const std::vector<SpectrumFrame> got = Compute(Write(samples), c.spt, false);
    const Gathered want = Gather(samples, tables);
    // The division drops a partial tick: 3 s are 66150 samples, which at 154 per tick make 429
    // frames with 84 samples left over.
    EXPECT_EQ(static_cast<std::size_t>(spectrum->frameCount), count / c.spt) << what;
    ExpectSameFrames(got, want.frames, what);
    if (c.loud) {
      EXPECT_GT(want.turnsBeyond32Bits, 0) << "the loud case must leave 32 bits";
    }
  }
}

TEST_F(SpectrumTest, DiskAndMemoryStoresGiveTheSameFrames) {
  // 1431 frames of 7 ms: the disk store reloads its window several times in every pass.
  const std::string longFile = Write(Noise(10 * kAnalysisRate, 12000, 3));
  const std::vector<SpectrumFrame> memory = Compute(longFile, 154, false);
  // Each Compute() replaces the spectrum, so its store has to be checked before the next call.
  EXPECT_EQ(spectrum->store->onDisk, 0);
  const std::vector<SpectrumFrame> disk = Compute(longFile, 154, true);
  EXPECT_EQ(spectrum->store->onDisk, 1);
  EXPECT_EQ(spectrum->store->backOff, 200);
  ASSERT_EQ(memory.size(), 1431u);
  ExpectSameFrames(disk, memory, "10 s at 7 ms");

  // Two seconds at 20 ms: 100 frames, a memory store smaller than the back-off.
  const std::string shortFile = Write(Noise(2 * kAnalysisRate, 12000, 4));
  const std::vector<SpectrumFrame> shortMemory = Compute(shortFile, 441, false);
  EXPECT_EQ(spectrum->store->backOff, 0);
  ExpectSameFrames(Compute(shortFile, 441, true), shortMemory, "2 s at 20 ms");
}

TEST_F(SpectrumTest, ASteadySineGivesTheSameMagnitudeInEveryInnerFrame) {
  const double amplitude = 1000;
  for (int32_t spt : {154, 441, 4410}) {
    for (int note : {12, 45, 69}) {
      const std::vector<SpectrumFrame> frames =
          Compute(Write(Sine(noteFrequency[note], amplitude, 8.0)), spt, false);
      // Frames whose window lies inside the recording: g * spt + W <= frameCount * spt.
      const int32_t frameCount = static_cast<int32_t>(frames.size());
      // The window length is rounded up to whole ticks. With 400 frames of 441 samples, a window
      // of 1000 needs 3 ticks, so frames 0 to 397 are inner and the last of them uses ticks 397 to
      // 399.
      const int32_t inner = frameCount - (WindowLength(note) + spt - 1) / spt + 1;
      ASSERT_GT(inner, 5);
      int32_t lowest = INT32_MAX;
      int32_t highest = 0;
      for (int32_t f = 0; f < inner; ++f) {
        lowest = std::min(lowest, frames[f].magnitude[note]);
        highest = std::max(highest, frames[f].magnitude[note]);
        ASSERT_EQ(frames[f].peakNote, note) << "spt " << spt << " note " << note << " frame " << f;
      }
      const std::string what = "spt " + std::to_string(spt) + " note " + std::to_string(note);
      // Half the table amplitude of 64, less the loss of the truncated table values.
      EXPECT_GE(lowest, 31.5 * amplitude) << what;
      EXPECT_LE(highest, 31.8 * amplitude) << what;
      // Allows little ripple between frames: a highest value of 31600 permits a spread of 47.
      EXPECT_LE(highest - lowest, 0.0015 * highest) << what;
      // Past the last inner frame the window reaches beyond the recording and the note fades.
      if (inner < frameCount) {
        // The sums shrink with the missing ticks, but are still divided by the full window length.
        EXPECT_LT(frames[frameCount - 1].magnitude[note], lowest) << what;
      }
    }
  }
}

TEST_F(SpectrumTest, DigitalSilenceGivesZeros) {
  const std::vector<SpectrumFrame> frames = Compute(Write(std::vector<int32_t>(44100)), 441, false);
  ASSERT_EQ(frames.size(), 100u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // Apart from these two fields a silent frame equals a default one, including its peak note.
    SpectrumFrame want{};
    want.startSample = static_cast<int32_t>(f) * 441;
    want.samplesPerTick = 441;
    ASSERT_EQ(std::memcmp(&frames[f], &want, sizeof want), 0) << f;
  }
}

TEST_F(SpectrumTest, ProgressCountsSecondsOfSound) {
  struct Case {
    int32_t spt, frames;
    int32_t total, done;
  };
  const Case cases[] = {
      {441, 500, 12, 10},  // 50 ticks per second: "+" at frames 0, 50, ..., 450
      {441, 451, 11, 10},  // the last frame, 450, still counts
      {441, 1, 1, 1},      // frame 0 counts
      {154, 1000, 7, 7},   // 143 ticks per second
  };
  for (const Case& c : cases) {
    reporter.details.clear();
    // The 17 extra samples are less than a tick and must not add a frame.
    Compute(Write(std::vector<int32_t>(c.frames * c.spt + 17)), c.spt, false);
    const std::string what = std::to_string(c.frames) + " frames of " + std::to_string(c.spt);
    EXPECT_EQ(spectrum->frameCount, c.frames) << what;
    // The inner division is a whole-number one: 1000 / 143 gives 6, and 1.1 * 7 truncates to 7.
    EXPECT_EQ(flags.progressTotal.load(), c.total) << what;  // trunc(1.1 * (frames / tps + 1))
    // The flags are not reset between cases, so this also shows that every run starts its count
    // afresh. With 143 ticks per second, frames 0, 143, ..., 858 make 7.
    EXPECT_EQ(flags.progressDone.load(), c.done) << what;
    EXPECT_EQ(reporter.details, std::string(c.done, '+') + "\n") << what;
  }
}

TEST_F(SpectrumTest, CancelIsHonouredAtTheNextSecondOfSound) {
  const std::string path = Write(std::vector<int32_t>(5 * kAnalysisRate));
  flags.cancelRequested.store(1);
  try {
    Compute(path, 441, false);
    FAIL() << "the job went on";
  } catch (const JobAbort& abort) {
    EXPECT_TRUE(abort.cancelled);
    EXPECT_EQ(abort.text, "");
  }
  EXPECT_EQ(flags.progressDone.load(), 1);  // frame 0 is the first test

  // Pressed while the second test's "+" is logged: the job ends at that test, frame 50.
  flags.cancelRequested.store(0);
  reporter.details.clear();
  reporter.onDetail = [&](const std::string& details) {
    if (details == "++") flags.cancelRequested.store(1);
  };
  EXPECT_THROW(Compute(path, 441, false), JobAbort);
  EXPECT_EQ(flags.progressDone.load(), 2);
  // The closing newline of a completed run is absent, because the abort comes first.
  EXPECT_EQ(reporter.details, "++");
}

TEST_F(SpectrumTest, ShortRecordingsConvertInMemory) {
  // Fewer than 199 frames: a memory store smaller than the back-off of the disk store.
  const std::string path = Write(Sine(440.0, 8000, 2.0));
  const std::vector<SpectrumFrame> frames = Compute(path, 441, false);
  EXPECT_EQ(frames.size(), 100u);
  // Equal levels for all notes keep the balance between them, so note 45 must remain the peak.
  std::vector<int32_t> levels(kNoteCount, 1000);
  ApplyLevels(*spectrum, levels.data());
  Normalize(*spectrum);
  const std::vector<SpectrumFrame> corrected = ReadFrames(*spectrum);
  int32_t peak = 0;
  for (const SpectrumFrame& frame : corrected) peak = std::max(peak, frame.magnitude[45]);
  EXPECT_EQ(peak, kNormalPeak);
  EXPECT_EQ(corrected[10].peakNote, 45);

  // Shorter than one tick: no frame at all, and no failure.
  EXPECT_TRUE(Compute(Write(Sine(440.0, 8000, 0.01)), 441, false).empty());
  EXPECT_EQ(spectrum->frameCount, 0);
}

// The frames are computed at the tick of the tables, whatever the spectrum held before; tables
// never built have no tick to give.
TEST_F(SpectrumTest, TheSpectrumTakesTheTickOfItsTables) {
  const std::string path = Write(std::vector<int32_t>(22050));
  WavSource source;
  ASSERT_EQ(source.WavOpen(path.c_str()), WavOpenResult::kOpened);
  BuildNoteTables(tables, 441);
  Spectrum other;
  other.samplesPerTick = 882;
  ComputeSpectrum(other, source, tables, control);
  EXPECT_EQ(other.samplesPerTick, 441);
  EXPECT_EQ(other.frameCount, 50);
  const auto unbuilt = std::make_unique<NoteTables>();
  EXPECT_EQ(testing::FailureText([&] { ComputeSpectrum(other, source, *unbuilt, control); }),
            "Incorrect block size & time resolution.\n");
}

}  // namespace
}  // namespace tono
