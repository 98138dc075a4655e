// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of reading a recording's ticks as the spectrum step does: the source's own
// WavFetch() tick by tick against a WavTickReader taking blocks of ticks. x_realtime is seconds
// of sound read per second of time.
//
// "input" 0 is a minute of 44100 Hz 16-bit stereo, 1 a minute of 22050 Hz 16-bit mono, both read
// through windows; 2 is 44100 Hz 16-bit stereo short enough to be held whole in memory, which
// shows the conversion alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_source.h"
#include "audio/wav_tick_reader.h"
#include "base/job_settings.h"
#include "bench_recording.h"

namespace tono {
namespace {

using bench::kBlockTicks;
using bench::kTick;

struct Input {
  int32_t rate;
  int channels;
  double seconds;
};
constexpr Input kInputs[] = {{44100, 2, 60.0}, {22050, 1, 60.0}, {44100, 2, 2.9}};

// Arguments: reader (0 WavFetch, 1 WavTickReader), input.
void BM_FetchTicks(benchmark::State& state) {
  const bool tickReader = state.range(0) != 0;
  const Input& in = kInputs[state.range(1)];
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tonoscribe-fetch-bench-" + std::to_string(state.range(1)) + ".wav"))
                               .string();
  if (!bench::WriteBenchRecording(path, in.rate, in.channels, in.seconds)) {
    std::fprintf(stderr, "ERROR: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  WavSource source;
  if (source.WavOpen(path.c_str()) != WavOpenResult::kOpened) std::exit(1);
  const int32_t ticks = source.analysisCount / kTick;
  const WavWindowMoves moves(source, kTick, ticks);
  WavTickReader reader(source, moves, kTick);
  ByteBuffer buffer(4 * kTick);
  std::vector<int16_t> samples(static_cast<std::size_t>(kBlockTicks) * kTick);
  for (auto _ : state) {
    if (tickReader) {
      for (int32_t f = 0; f < ticks; f += kBlockTicks) {
        int32_t fetched = 0;
        reader.Fetch(f, std::min(kBlockTicks, ticks - f), samples.data(), kTick, fetched);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
      }
    } else {
      for (int32_t f = 0; f < ticks; ++f) {
        source.WavFetch(buffer, f * kTick, kTick);
        benchmark::DoNotOptimize(buffer.bytes());
        benchmark::ClobberMemory();
      }
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(ticks) * kTick / kAnalysisRate,
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns_per_tick"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  source.WavClose();
  std::filesystem::remove(path);
}
BENCHMARK(BM_FetchTicks)->ArgNames({"reader", "input"})->ArgsProduct({{0, 1}, {0, 1, 2}});

}  // namespace
}  // namespace tono

BENCHMARK_MAIN();
