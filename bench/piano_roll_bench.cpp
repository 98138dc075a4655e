// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the piano roll of a conversion: drawing and writing the picture of a recording's
// results, and whole conversions with and without a picture.
//
// The recording lasts ten minutes (TONOSCRIBE_BENCH_SECONDS sets another length), 22050 Hz
// 16-bit mono, 20 ms ticks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/job_reporter.h"
#include "bench_recording.h"
#include "job/conversion_job.h"
#include "piano_roll/piano_roll.h"
#include "piano_roll/piano_roll_file.h"
#include "piano_roll/picture_file.h"
#include "piano_roll/roll_layout.h"

namespace tono {
namespace {

constexpr double kDefaultSeconds = 600.0;

double RecordingSeconds() {
  const char* text = std::getenv("TONOSCRIBE_BENCH_SECONDS");
  const double value = text != nullptr ? std::atof(text) : 0.0;
  return value > 0.0 ? value : kDefaultSeconds;
}

// Keeps the results of a job, as the picture receives them.
class KeepingSink : public JobResultSink {
 public:
  int32_t MaxLevelFrames() const override { return roll::kMaxWidth; }
  void TakeResults(const JobResults& handed) override { results = handed; }
  JobResults results;
};

// The recording, its results and a folder for the outputs; made once, removed at exit.
class Fixture {
 public:
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tonoscribe-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    folder_ = pattern;
    wav_ = folder_ + "/recording.wav";
    if (!bench::WriteBenchRecording(wav_, 22050, 1, RecordingSeconds()))
      Fail("cannot write " + wav_);
    KeepingSink sink;
    if (Convert(&sink) != 0) Fail("the conversion failed");
    results_ = std::move(sink.results);
  }
  ~Fixture() { std::filesystem::remove_all(folder_); }

  int Convert(JobResultSink* sink) const {
    SilentReporter reporter;
    SharedFlags flags;
    auto job = std::make_unique<ConversionJob>(flags, reporter);
    JobParams params;
    for (int32_t& level : params.levels) level = kLevel.defaultValue;
    std::snprintf(params.sourcePath, kPathCapacity, "%s", wav_.c_str());
    std::snprintf(params.targetPath, kPathCapacity, "%s", File("out.mid").c_str());
    params.analysisThreads = 1;
    params.outputs.notes = sink;
    return RunJob(*job, params);
  }
  const JobResults& results() const { return results_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

 private:
  [[noreturn]] static void Fail(const std::string& text) {
    std::fprintf(stderr, "ERROR: %s\n", text.c_str());
    std::exit(1);
  }

  std::string folder_;
  std::string wav_;
  JobResults results_;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

const char* const kExtensions[] = {"png", "svg"};

// Arg: 0 PNG, 1 SVG.
void BM_WritePicture(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  const std::string path = fixture.File(std::string("roll.") + kExtensions[state.range(0)]);
  for (auto _ : state) roll::WritePicture(fixture.results(), "recording.wav", path);
  state.counters["notes"] = static_cast<double>(fixture.results().notes.size());
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["width"] = roll::LayoutOf(fixture.results()).width;
}
BENCHMARK(BM_WritePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg: -1 no picture, 0 a PNG, 1 an SVG; one analysis thread.
void BM_Conversion(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  std::unique_ptr<roll::PianoRollFile> plot;
  if (state.range(0) >= 0) {
    plot = std::make_unique<roll::PianoRollFile>(
        fixture.File(std::string("roll.") + kExtensions[state.range(0)]), "recording.wav");
  }
  for (auto _ : state) {
    if (fixture.Convert(plot.get()) != 0) state.SkipWithError("the conversion failed");
  }
}
BENCHMARK(BM_Conversion)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tono

BENCHMARK_MAIN();
