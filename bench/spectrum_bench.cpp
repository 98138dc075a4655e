// Benchmarks of the correlation and of the whole spectrum computation, plain and fast, on a
// fixed generated recording. x_realtime is seconds of sound analysed per second of time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/spectrum.h"
#include "analysis/spectrum_kernels.h"
#include "bench_recording.h"
#include "job/job_reporter.h"

namespace tono {
namespace {

constexpr int32_t kRate = 44100;
constexpr double kSeconds = 60.0;
constexpr int32_t kKernelTicks = kMaxTurnTicks;  // ticks per kernel call, as the blocks do

// The recording, written once to a temporary file for the whole run.
const std::string& RecordingPath() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "tonoscribe-bench-recording-60s.wav").string();
    if (!bench::WriteBenchRecording(p, kRate, kSeconds)) {
      std::fprintf(stderr, "ERROR: cannot write %s\n", p.c_str());
      std::exit(1);
    }
    return p;
  }();
  return path;
}

// The first ticks of the recording as analysis samples, one tick after the other.
std::vector<int32_t> AnalysisSamples(int32_t spt, int32_t ticks) {
  WavSource source;
  if (source.WavOpen(RecordingPath().c_str()) != 0) std::exit(1);
  std::vector<int32_t> out;
  ByteBuffer buffer(4 * spt);
  for (int32_t f = 0; f < ticks; ++f) {
    source.WavFetch(buffer, f * spt, spt);
    const auto* x = reinterpret_cast<const int32_t*>(buffer.data);
    out.insert(out.end(), x, x + spt);
  }
  return out;
}

double TickSeconds(int32_t spt) {
  return static_cast<double>(spt) / kAnalysisRate;
}

// Correlate() for every note's head and rest of one tick, as the plain computation calls it.
void BM_CorrelateReference(benchmark::State& state) {
  BuildSineTables();
  const auto spt = static_cast<int32_t>(state.range(0));
  NoteTables tables;
  BuildNoteTables(tables, spt);
  const std::vector<int32_t> tick = AnalysisSamples(spt, 1);
  ByteBuffer buffer(4 * spt);
  std::memcpy(buffer.data, tick.data(), 4 * static_cast<std::size_t>(spt));
  for (auto _ : state) {
    for (int i = 0; i < kNoteCount; ++i) {
      int32_t s = 0;
      int32_t c = 0;
      const int32_t r = tables.windowRest[i];
      buffer.length = 0;
      Correlate(buffer, r, WindowLength(i), s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
      if (tables.windowTicks[i] == 0) continue;
      buffer.length = 4 * r;
      Correlate(buffer, spt - r, WindowLength(i), s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(TickSeconds(spt), benchmark::Counter::kIsIterationInvariantRate);
}

// The fast kernels on the same tick, kKernelTicks copies of it per call.
void BM_CorrelateKernels(benchmark::State& state) {
  BuildSineTables();
  const auto level = static_cast<SimdLevel>(state.range(0));
  const auto spt = static_cast<int32_t>(state.range(1));
  if (!SimdLevelRuns(level)) {
    state.SkipWithError("this processor does not run the level");
    return;
  }
  NoteTables tables;
  BuildNoteTables(tables, spt);
  const SpectrumKernels kernels(tables, level);
  const std::vector<int32_t> tick = AnalysisSamples(spt, 1);
  std::vector<int16_t> ticks(static_cast<std::size_t>(kKernelTicks) * kernels.tickStride(), 0);
  for (int32_t u = 0; u < kKernelTicks; ++u) {
    for (int32_t k = 0; k < spt; ++k) {
      ticks[static_cast<std::size_t>(u) * kernels.tickStride() + k] = static_cast<int16_t>(tick[k]);
    }
  }
  std::vector<NoteSums> sums(static_cast<std::size_t>(kKernelTicks) * kNoteCount);
  for (auto _ : state) {
    kernels.Correlate(ticks.data(), kKernelTicks, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(SimdLevelName(level));
  state.counters["x_realtime"] = benchmark::Counter(kKernelTicks * TickSeconds(spt),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The turning of one tick's sums into the frames before it, as the blocks do per tick.
void BM_TurnKernels(benchmark::State& state) {
  BuildSineTables();
  const auto level = static_cast<SimdLevel>(state.range(0));
  const auto spt = static_cast<int32_t>(state.range(1));
  if (!SimdLevelRuns(level)) {
    state.SkipWithError("this processor does not run the level");
    return;
  }
  NoteTables tables;
  BuildNoteTables(tables, spt);
  const SpectrumKernels kernels(tables, level);
  const std::vector<int32_t> tick = AnalysisSamples(spt, 1);
  std::vector<int16_t> x(static_cast<std::size_t>(kernels.tickStride()), 0);
  for (int32_t k = 0; k < spt; ++k) x[k] = static_cast<int16_t>(tick[k]);
  std::vector<NoteSums> sums(static_cast<std::size_t>(kMaxTurnTicks) * kNoteCount);
  kernels.Correlate(x.data(), 1, sums.data());
  for (int i = 0; i < kNoteCount; ++i) {
    std::fill_n(sums.data() + i * kMaxTurnTicks + 1, kMaxTurnTicks - 1, sums[i * kMaxTurnTicks]);
  }
  constexpr int32_t kTicks = 64;  // consecutive ticks, each turned into the rows before it
  const int32_t rowLength = kernels.reach() + kTicks + kTurnPadding;
  std::vector<uint32_t> words(static_cast<std::size_t>(rowLength) * kFrameSumWords);
  for (auto _ : state) {
    for (int32_t t = 0; t < kTicks; t += kMaxTurnTicks) {
      kernels.Turn(sums.data(), kMaxTurnTicks, words.data(), rowLength, kernels.reach() + t);
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(SimdLevelName(level));
  state.counters["x_realtime"] =
      benchmark::Counter(kTicks * TickSeconds(spt), benchmark::Counter::kIsIterationInvariantRate);
}

// A whole spectrum of the recording; threads 0 stands for the plain computation.
void RunSpectrum(benchmark::State& state, int32_t spt, int32_t threads, SimdLevel level) {
  BuildSineTables();
  NoteTables tables;
  BuildNoteTables(tables, spt);
  SharedFlags flags;
  SilentReporter reporter;
  JobControl control{flags, reporter};
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_unique<WavSource>();
    if (source->WavOpen(RecordingPath().c_str()) != 0) std::exit(1);
    auto spectrum = std::make_unique<Spectrum>();
    spectrum->samplesPerTick = spt;
    state.ResumeTiming();
    if (threads == 0) {
      ComputeSpectrumReference(*spectrum, *source, tables, control);
    } else {
      ComputeSpectrumWithKernels(level, *spectrum, *source, tables, control, threads);
    }
    benchmark::DoNotOptimize(spectrum->store.get());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComputeSpectrumReference(benchmark::State& state) {
  RunSpectrum(state, static_cast<int32_t>(state.range(0)), 0, SimdLevel::kPortable);
}

void BM_ComputeSpectrum(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(1));
  RunSpectrum(state, static_cast<int32_t>(state.range(0)), threads, BestSimdLevel());
  state.SetLabel(std::string(SimdLevelName(BestSimdLevel())) + ", " + std::to_string(threads) +
                 " threads");
}

void BM_ComputeSpectrumAtLevel(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!SimdLevelRuns(level)) {
    state.SkipWithError("this processor does not run the level");
    return;
  }
  RunSpectrum(state, 441, 1, level);
  state.SetLabel(std::string(SimdLevelName(level)) + ", 1 thread");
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

void TickThreadArgs(benchmark::internal::Benchmark* b) {
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  for (int64_t spt : kTicks) {
    for (int64_t threads : {int64_t{1}, int64_t{2}, int64_t{4}, int64_t{8}, cores}) {
      if (threads <= cores) b->Args({spt, threads});
    }
  }
}

BENCHMARK(BM_CorrelateReference)->Apply(TickArgs);
BENCHMARK(BM_CorrelateKernels)->Apply(LevelTickArgs);
BENCHMARK(BM_TurnKernels)->Apply(LevelTickArgs);
BENCHMARK(BM_ComputeSpectrumReference)->Apply(TickArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeSpectrum)->Apply(TickThreadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComputeSpectrumAtLevel)
    ->DenseRange(0, static_cast<int>(SimdLevel::kAvx2))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tono

BENCHMARK_MAIN();
