// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the correlation, the turning and the whole spectrum computation, plain and fast,
// on a fixed generated recording. x_realtime is seconds of sound analysed per second of time.
//
// The recordings last a minute (TONOSCRIBE_BENCH_SECONDS sets another length); "input" 0 is
// 44100 Hz 16-bit stereo, which the sample source halves and mixes, 1 is 22050 Hz 16-bit mono,
// the analysis stream itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/corrections.h"
#include "analysis/spectrum.h"
#include "analysis/spectrum_kernels.h"
#include "audio/wav_source.h"
#include "base/byte_order.h"
#include "base/byte_reader.h"
#include "base/job_reporter.h"
#include "bench_recording.h"
#include "spectrum_reference.h"
#include "midi/event_order.h"
#include "midi/midi_tracks.h"
#include "midi/note_extraction.h"

namespace tono {
namespace {

constexpr double kDefaultSeconds = 60.0;

// The length of the recordings: a minute, or the seconds that TONOSCRIBE_BENCH_SECONDS gives.
double RecordingSeconds() {
  static const double seconds = [] {
    const char* text = std::getenv("TONOSCRIBE_BENCH_SECONDS");
    const double value = text != nullptr ? std::atof(text) : 0.0;
    return value > 0.0 ? value : kDefaultSeconds;
  }();
  return seconds;
}
constexpr int32_t kKernelTicks = kMaxTurnTicks;  // ticks per kernel call, as the blocks do

struct Input {
  int32_t rate;
  int channels;
};
constexpr Input kInputs[] = {{44100, 2}, {22050, 1}};

// The recordings, written on first use to a folder of their own (so that runs side by side do
// not share them) and removed at exit.
class Recordings {
 public:
  ~Recordings() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  const std::string& Path(int input) {
    std::string& path = paths_[input];
    if (path.empty()) {
      if (folder_.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tonoscribe-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
          std::fprintf(stderr, "ERROR: cannot make a temporary folder\n");
          std::exit(1);
        }
        folder_ = pattern;
      }
      const Input& in = kInputs[input];
      path = folder_ + "/recording-" + std::to_string(in.rate) + "-" + std::to_string(in.channels) +
             ".wav";
      if (!bench::WriteBenchRecording(path, in.rate, in.channels, RecordingSeconds())) {
        std::fprintf(stderr, "ERROR: cannot write %s\n", path.c_str());
        std::exit(1);
      }
    }
    return path;
  }

 private:
  std::string folder_;
  std::string paths_[std::size(kInputs)];
};

Recordings& TheRecordings() {
  static Recordings recordings;
  return recordings;
}

double TickSeconds(int32_t spt) {
  return static_cast<double>(spt) / kAnalysisRate;
}

void SetRate(benchmark::State& state, double seconds) {
  state.counters["x_realtime"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The tables for one tick length and its first ticks as analysis samples, one after the other.
struct TickFixture {
  explicit TickFixture(int32_t samplesPerTick, int32_t ticks = 1) : spt(samplesPerTick) {
    BuildNoteTables(tables, spt);
    WavSource source;
    if (source.WavOpen(TheRecordings().Path(0).c_str()) != WavOpenResult::kOpened) std::exit(1);
    ByteBuffer buffer(4 * spt);
    for (int32_t f = 0; f < ticks; ++f) {
      source.WavFetch(buffer, f * spt, spt);
      const auto* x = reinterpret_cast<const int32_t*>(buffer.bytes());
      samples.insert(samples.end(), x, x + spt);
    }
  }
  // kKernelTicks copies of the first tick as the kernels take them.
  std::vector<int16_t> KernelTicks(const SpectrumKernels& kernels) const {
    std::vector<int16_t> ticks(static_cast<std::size_t>(kKernelTicks) * kernels.tickStride(), 0);
    for (int32_t u = 0; u < kKernelTicks; ++u) {
      for (int32_t k = 0; k < spt; ++k) {
        ticks[static_cast<std::size_t>(u) * kernels.tickStride() + k] =
            static_cast<int16_t>(samples[k]);
      }
    }
    return ticks;
  }

  int32_t spt;
  NoteTables tables;
  std::vector<int32_t> samples;
};

// The kernels of a level for one tick length, kKernelTicks copies of its first tick and room for
// their sums.
struct KernelFixture {
  KernelFixture(int32_t spt, SimdLevel level)
      : tick(spt),
        kernels(tick.tables, level),
        ticks(tick.KernelTicks(kernels)),
        sums(static_cast<std::size_t>(kKernelTicks) * kNoteCount) {}

  TickFixture tick;
  SpectrumKernels kernels;
  std::vector<int16_t> ticks;
  std::vector<NoteSums> sums;
};

bool LevelRuns(benchmark::State& state, SimdLevel level) {
  if (SimdLevelRuns(level)) return true;
  state.SkipWithError("this processor does not run the level");
  return false;
}

// Correlate() for every note's head and rest of one tick, as the plain computation calls it.
void BM_CorrelateReference(benchmark::State& state) {
  const TickFixture fixture(static_cast<int32_t>(state.range(0)));
  const int32_t spt = fixture.spt;
  ByteBuffer buffer(4 * spt);
  std::memcpy(buffer.Refill(4 * spt), fixture.samples.data(), 4 * static_cast<std::size_t>(spt));
  for (auto _ : state) {
    for (int i = 0; i < kNoteCount; ++i) {
      int32_t s = 0;
      int32_t c = 0;
      const int32_t r = fixture.tables.windowRest[i];
      Correlate(ByteReader(buffer), r, WindowLength(i), s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
      if (fixture.tables.windowTicks[i] == 0) continue;
      Correlate(ByteReader(buffer, 4 * r), spt - r, WindowLength(i), s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  SetRate(state, TickSeconds(spt));
}

// The fast correlation of kKernelTicks ticks with every note.
void BM_CorrelateKernels(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!LevelRuns(state, level)) return;
  KernelFixture f(static_cast<int32_t>(state.range(1)), level);
  for (auto _ : state) {
    f.kernels.Correlate(f.ticks.data(), kKernelTicks, f.sums.data());
    benchmark::DoNotOptimize(f.sums.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(SimdLevelName(level));
  SetRate(state, kKernelTicks * TickSeconds(f.tick.spt));
}

// The turning of consecutive ticks into the frames before them, kKernelTicks per call.
void BM_TurnKernels(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!LevelRuns(state, level)) return;
  KernelFixture f(static_cast<int32_t>(state.range(1)), level);
  f.kernels.Correlate(f.ticks.data(), kKernelTicks, f.sums.data());
  constexpr int32_t kTicks = 8 * kKernelTicks;
  const int32_t reach = f.kernels.reach();
  const int32_t rowLength = reach + kTicks + kTurnPadding;
  std::vector<uint32_t> words(static_cast<std::size_t>(rowLength) * kFrameSumWords);
  for (auto _ : state) {
    for (int32_t t = 0; t < kTicks; t += kKernelTicks) {
      f.kernels.Turn(f.sums.data(), kKernelTicks, words.data(), rowLength, reach + t);
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(SimdLevelName(level));
  SetRate(state, kTicks * TickSeconds(f.tick.spt));
}

// A whole spectrum of a recording; threads 0 stands for the plain computation.
void RunSpectrum(benchmark::State& state, int input, int32_t spt, int32_t threads,
                 SimdLevel level) {
  NoteTables tables;
  BuildNoteTables(tables, spt);
  SharedFlags flags;
  SilentReporter reporter;
  JobControl control{flags, reporter};
  const std::string& path = TheRecordings().Path(input);
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_unique<WavSource>();
    if (source->WavOpen(path.c_str()) != WavOpenResult::kOpened) std::exit(1);
    auto spectrum = std::make_unique<Spectrum>();
    spectrum->samplesPerTick = spt;
    state.ResumeTiming();
    if (threads == 0) {
      ComputeSpectrumReference(*spectrum, *source, tables, control);
    } else {
      ComputeSpectrum(*spectrum, *source, tables, control, threads, nullptr, level);
    }
    benchmark::DoNotOptimize(spectrum->store.get());
    state.PauseTiming();
    spectrum.reset();
    source.reset();
    state.ResumeTiming();
  }
  SetRate(state, RecordingSeconds());
}

// Arguments: ticks (samples per tick), input.
void BM_ComputeSpectrumReference(benchmark::State& state) {
  RunSpectrum(state, static_cast<int>(state.range(1)), static_cast<int32_t>(state.range(0)), 0,
              SimdLevel::kPortable);
}

// Arguments: ticks, threads, input.
void BM_ComputeSpectrum(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(1));
  RunSpectrum(state, static_cast<int>(state.range(2)), static_cast<int32_t>(state.range(0)),
              threads, BestSimdLevel());
  state.SetLabel(std::string(SimdLevelName(BestSimdLevel())) + ", " + std::to_string(threads) +
                 " threads");
}

// Argument: the kernel level; one thread, 20 ms ticks, input 0.
void BM_ComputeSpectrumAtLevel(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!LevelRuns(state, level)) return;
  RunSpectrum(state, 0, 441, 1, level);
  state.SetLabel(std::string(SimdLevelName(level)) + ", 1 thread");
}

// The steps after the spectrum, on the corrected spectrum of input 0 at 20 ms, computed once.
class NotesFixture {
 public:
  NotesFixture() : control_{flags_, reporter_} {
    NoteTables tables;
    BuildNoteTables(tables, kSpt);
    WavSource source;
    if (source.WavOpen(TheRecordings().Path(0).c_str()) != WavOpenResult::kOpened) std::exit(1);
    spectrum.samplesPerTick = kSpt;
    ComputeSpectrum(spectrum, source, tables, control_, 1);
    std::vector<int32_t> levels(kNoteCount, 1000);
    ApplyLevels(spectrum, levels.data());
    peak = LargestMagnitude(spectrum);
    computed.assign(spectrum.store->buffer.get(),
                    spectrum.store->buffer.get() + spectrum.frameCount);
  }
  // The frames as the corrections leave them before the scaling.
  void Restore() { std::copy(computed.begin(), computed.end(), spectrum.store->buffer.get()); }
  // The frames scaled, as the extraction reads them.
  void RestoreScaled() {
    Restore();
    ScaleToPeak(spectrum, peak);
  }

  static constexpr int32_t kSpt = 441;
  static constexpr int32_t kMinDurationSamples = 2 * kSpt;
  Spectrum spectrum;
  int32_t peak = 0;
  std::vector<SpectrumFrame> computed;

 private:
  SharedFlags flags_;
  SilentReporter reporter_;
  JobControl control_;
};

NotesFixture& TheNotesFixture() {
  static NotesFixture fixture;
  return fixture;
}

// Argument: threads. The extraction scales the frames as it goes, as in a conversion.
void BM_ScaleAndExtractNotes(benchmark::State& state) {
  NotesFixture& f = TheNotesFixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    auto lists = std::make_unique<MidiEventLists>();
    state.ResumeTiming();
    ExtractNotes(f.spectrum, *lists, NotesFixture::kMinDurationSamples,
                 static_cast<int32_t>(state.range(0)), f.peak);
    benchmark::DoNotOptimize(lists.get());
  }
  SetRate(state, RecordingSeconds());
}

// The extraction alone, on frames scaled already.
void BM_ExtractNotes(benchmark::State& state) {
  NotesFixture& f = TheNotesFixture();
  f.RestoreScaled();
  for (auto _ : state) {
    state.PauseTiming();
    auto lists = std::make_unique<MidiEventLists>();
    state.ResumeTiming();
    ExtractNotes(f.spectrum, *lists, NotesFixture::kMinDurationSamples);
    benchmark::DoNotOptimize(lists.get());
  }
  SetRate(state, RecordingSeconds());
}

// Ordering the extracted events and encoding the tracks.
void BM_SortAndEncode(benchmark::State& state) {
  NotesFixture& f = TheNotesFixture();
  f.RestoreScaled();
  MidiEventLists extracted;
  ExtractNotes(f.spectrum, extracted, NotesFixture::kMinDurationSamples);
  for (auto _ : state) {
    state.PauseTiming();
    auto lists = std::make_unique<MidiEventLists>();
    for (int i = 0; i < kListCount; ++i) {
      lists->lists[i].Append(extracted.lists[i]);
    }
    lists->lastVoice = extracted.lastVoice;
    auto tracks = std::make_unique<MidiTracks>();
    state.ResumeTiming();
    SortEvents(*lists);
    EncodeTracks(*lists, *tracks);
    benchmark::DoNotOptimize(tracks.get());
  }
  SetRate(state, RecordingSeconds());
}

// Ticks of 7, 20 and 200 ms.
constexpr int64_t kTicks[] = {154, 441, 4410};

void TickArgs(benchmark::internal::Benchmark* b) {
  for (int64_t spt : kTicks) b->Arg(spt);
}

void LevelTickArgs(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= static_cast<int>(SimdLevel::kAvx2); ++level) {
    for (int64_t spt : kTicks) b->Args({level, spt});
  }
}

void TickInputArgs(benchmark::internal::Benchmark* b) {
  for (int64_t input = 0; input < static_cast<int64_t>(std::size(kInputs)); ++input) {
    for (int64_t spt : kTicks) b->Args({spt, input});
  }
}

void TickThreadInputArgs(benchmark::internal::Benchmark* b) {
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  for (int64_t input = 0; input < static_cast<int64_t>(std::size(kInputs)); ++input) {
    for (int64_t spt : kTicks) {
      for (int64_t threads : {int64_t{1}, int64_t{2}, int64_t{4}, int64_t{8}, cores}) {
        if (threads <= cores) b->Args({spt, threads, input});
      }
    }
  }
}

BENCHMARK(BM_CorrelateReference)->Apply(TickArgs);
BENCHMARK(BM_CorrelateKernels)->Apply(LevelTickArgs);
BENCHMARK(BM_TurnKernels)->Apply(LevelTickArgs);
BENCHMARK(BM_ComputeSpectrumReference)->Apply(TickInputArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeSpectrum)
    ->Apply(TickThreadInputArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ComputeSpectrumAtLevel)
    ->DenseRange(0, static_cast<int>(SimdLevel::kAvx2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleAndExtractNotes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExtractNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAndEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tono

BENCHMARK_MAIN();
