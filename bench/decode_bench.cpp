// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the decoding input against the analysis it feeds: reading the ticks of a
// recording as the spectrum does (blocks of 144 ticks at 20 ms), through the classic reader or
// decoded (on the pass's own thread), mixed and resampled; the decoding alone on one thread; and
// the spectrum on one thread, its reading included.
// x_realtime is seconds of sound per second of time; the decoded pass and the spectrum are
// timed by the wall clock, as the pass decodes on a thread of its own.
//
// "input": 0 the classic reader on 44100 Hz 16-bit stereo; 1 the decoder on 48000 Hz 24-bit
// stereo; 2 on 96000 Hz 24-bit stereo; 3 on 44100 Hz 16-bit stereo, the classic file decoded.
// TONOSCRIBE_BENCH_SECONDS sets the length (default 60).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/note_tables.h"
#include "analysis/spectrum.h"
#include "audio/wav_source.h"
#include "base/job_reporter.h"
#include "base/job_settings.h"
#include "bench_recording.h"
#include "decode/analysis_stream.h"
#include "decode/decoded_source.h"
#include "decode/sound_file.h"

namespace tono {
namespace {

using bench::kBlockTicks;
using bench::kTick;

struct Input {
  int32_t rate;
  int bits;
  bool decoded;
};
constexpr Input kInputs[] = {
    {44100, 16, false}, {48000, 24, true}, {96000, 24, true}, {44100, 16, true}};

double Seconds() {
  const char* text = std::getenv("TONOSCRIBE_BENCH_SECONDS");
  return text != nullptr ? std::atof(text) : 60.0;
}

std::string RecordingOf(const Input& in) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("tonoscribe-decode-bench-" + std::to_string(in.rate) + "-" + std::to_string(in.bits) +
        ".wav"))
          .string();
  if (!bench::WriteBenchRecording(path, in.rate, 2, Seconds(), in.bits)) {
    std::fprintf(stderr, "ERROR: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

std::unique_ptr<AnalysisSource> Open(const Input& in, const std::string& path) {
  if (in.decoded) return OpenDecodedSource(path.c_str());
  auto wav = std::make_unique<WavSource>();
  if (wav->WavOpen(path.c_str()) != WavOpenResult::kOpened) std::exit(1);
  return wav;
}

void Report(benchmark::State& state, int32_t samples) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / kAnalysisRate,
                         benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: input. Every tick, in blocks as the spectrum's threads fetch them.
void BM_ReadTicks(benchmark::State& state) {
  const Input& in = kInputs[state.range(0)];
  const std::string path = RecordingOf(in);
  const std::unique_ptr<AnalysisSource> source = Open(in, path);
  const int32_t ticks = source->AnalysisSamples() / kTick;
  std::vector<int16_t> samples(static_cast<std::size_t>(kBlockTicks) * kTick);
  for (auto _ : state) {
    const std::unique_ptr<TickPass> pass = source->BeginPass(kTick, ticks, 2 * kBlockTicks);
    const std::unique_ptr<TickReader> reader = pass->NewReader();
    for (int32_t f = 0; f < ticks; f += kBlockTicks) {
      int32_t fetched = 0;
      reader->Fetch(f, std::min(kBlockTicks, ticks - f), samples.data(), kTick, fetched);
      benchmark::DoNotOptimize(samples.data());
      benchmark::ClobberMemory();
    }
  }
  Report(state, ticks * kTick);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadTicks)->ArgName("input")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: input (1 to 3). The decoding alone, on the calling thread: the file read in blocks
// of floats, mixed, resampled and scaled, without the pass and its thread around it.
void BM_DecodeAndResample(benchmark::State& state) {
  const Input& in = kInputs[state.range(0)];
  const std::string path = RecordingOf(in);
  int64_t samples = 0;
  std::vector<float> block(16384);
  std::vector<int16_t> out;
  for (auto _ : state) {
    SoundFile file;
    std::string problem;
    if (!file.Open(path.c_str(), problem)) std::exit(1);
    AnalysisStream stream(file.sampleRate(), file.channels());
    out.clear();
    for (int64_t got = 1; got > 0;) {
      got = file.Read(block.data(), static_cast<int64_t>(block.size()) / file.channels());
      stream.PushInterleaved(block.data(), got, out);
    }
    stream.Finish(out);
    samples = static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, static_cast<int32_t>(samples));
  std::filesystem::remove(path);
}
BENCHMARK(BM_DecodeAndResample)->ArgName("input")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Argument: input. The spectrum on one thread, reading included: the difference between inputs
// is what their reading costs inside the analysis.
void BM_SpectrumOneThread(benchmark::State& state) {
  const Input& in = kInputs[state.range(0)];
  const std::string path = RecordingOf(in);
  const std::unique_ptr<AnalysisSource> source = Open(in, path);
  NoteTables tables;
  BuildNoteTables(tables, kTick);
  SharedFlags flags;
  SilentReporter reporter;
  JobControl control{flags, reporter};
  for (auto _ : state) {
    Spectrum spectrum;
    spectrum.samplesPerTick = kTick;
    ComputeSpectrum(spectrum, *source, tables, control, 1);
    benchmark::DoNotOptimize(spectrum.store.get());
  }
  Report(state, source->AnalysisSamples());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SpectrumOneThread)
    ->ArgName("input")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tono

BENCHMARK_MAIN();
