// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets into OUTDIR/<target>/: WAV files of every format
// the reader knows and of each kind it refuses, built by the test fixtures' WAV writer, and GS
// files written by the engine itself from such recordings.
//
//   make_seeds OUTDIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "job/conversion_job.h"
#include "wav_writer.h"

namespace {

namespace fs = std::filesystem;
using tono::fuzz::JobControls;
using tono::testing::MakeWav;
using tono::testing::SynthesizeTones;
using tono::testing::WavLayout;

using Bytes = std::vector<uint8_t>;

// Short, so that the pipeline targets stay fast; long enough for several ticks and notes.
constexpr double kReaderSeconds = 0.05;
constexpr double kPipelineSeconds = 0.25;
// Recordings for the GS seeds: at a tick of 7 ms their files still fit the GS pipeline
// target's inputs of at most 8 KiB.
constexpr double kGsSeedSeconds = 0.1;
// The WAV pipeline target's inputs are at most this long (fuzz/run-fuzz): its seeds fit.
constexpr double kPipelineInputBytes = 4096 - 4 - 44;  // control bytes, header

const std::vector<tono::testing::Tone> kTones = {{440.0, 9000, 0.0, 0.3}, {261.63, 7000, 0.1, 1.0}};

Bytes Wav(const WavLayout& layout, double seconds) {
  return MakeWav(layout, SynthesizeTones(kTones, layout.sampleRate, seconds, layout.channels,
                                         layout.bitsPerSample));
}

// As much of kPipelineSeconds as fits in a pipeline input.
double PipelineSeconds(const WavLayout& layout) {
  const double bytesPerSecond = layout.sampleRate * layout.channels * (layout.bitsPerSample / 8);
  return std::min(kPipelineSeconds, kPipelineInputBytes / bytesPerSecond);
}

Bytes Prefixed(const Bytes& prefix, const Bytes& body) {
  Bytes out = prefix;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class Corpus {
 public:
  Corpus(const fs::path& root, const char* target) : folder_(root / target) {
    fs::create_directories(folder_);
  }
  void Add(const Bytes& bytes) {
    tono::testing::WriteBytes((folder_ / ("seed-" + std::to_string(count_++))).string(), bytes);
  }

 private:
  fs::path folder_;
  int count_ = 0;
};

// Every accepted format, and the layouts that the reader must handle or refuse.
std::vector<WavLayout> ReaderLayouts() {
  std::vector<WavLayout> layouts;
  for (int32_t rate : {11025, 22050, 44100, 48000}) {
    for (int16_t bits : {8, 16, 24, 32}) {
      for (int16_t channels : {1, 2}) {
        WavLayout l;
        l.sampleRate = rate;
        l.bitsPerSample = bits;
        l.channels = channels;
        layouts.push_back(l);
      }
    }
  }
  WavLayout l;
  l.factSize = 4;
  layouts.push_back(l);
  l = {};
  l.fmtSize = 18;
  layouts.push_back(l);
  l = {};
  l.dataSizeField = 0xFFFFFFFFu;  // as streaming recorders write it
  layouts.push_back(l);
  l = {};
  l.trailingBytes = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  layouts.push_back(l);
  l = {};
  l.bitsPerSample = 12;
  layouts.push_back(l);
  l = {};
  l.channels = 3;
  layouts.push_back(l);
  l = {};
  l.formatTag = 3;
  layouts.push_back(l);
  return layouts;
}

// The window target's length byte and spans: ticks read in order from the start, a step back
// and on, a jump near the end and past it, a span before the start, and the last one longer
// than a window holds or a tick.
Bytes WindowControls(uint8_t length, bool longSpan) {
  struct Span {
    uint16_t where;
    uint8_t nudge;
    uint16_t code;
  };
  constexpr uint16_t kAfterLast = 0xFFFF;
  const Span spans[] = {
      {0, 128, 440},         {kAfterLast, 128, 440},
      {kAfterLast, 60, 440}, {0x8000, 128, 4409},
      {0xFFF0, 128, 4409},   {kAfterLast, 200, 100},
      {0, 0, 300},           {0x1000, 128, static_cast<uint16_t>(longSpan ? 0xFC00 + 600 : 441)}};
  Bytes bytes = {length};
  for (const Span& s : spans) {
    for (uint8_t b : {static_cast<uint8_t>(s.where), static_cast<uint8_t>(s.where >> 8), s.nudge,
                      static_cast<uint8_t>(s.code), static_cast<uint8_t>(s.code >> 8)}) {
      bytes.push_back(b);
    }
  }
  return bytes;
}

// GS files of recordings at a few ticks, written by mode 2 of the engine.
std::vector<Bytes> GsFiles(const fs::path& scratch) {
  std::vector<Bytes> files;
  const std::string wav = (scratch / "seed.wav").string();
  const std::string gs = (scratch / "seed.gs").string();
  const std::string mid = (scratch / "seed.mid").string();
  for (int32_t tickMs : {7, 20, 200}) {
    for (double seconds : {0.0, kGsSeedSeconds}) {
      WavLayout layout;
      tono::testing::WriteBytes(wav, Wav(layout, seconds));
      tono::SharedFlags flags;
      tono::SilentReporter reporter;
      tono::ConversionJob job(flags, reporter);
      tono::JobParams params;
      std::snprintf(params.sourcePath, tono::kPathCapacity, "%s", wav.c_str());
      std::snprintf(params.targetPath, tono::kPathCapacity, "%s", mid.c_str());
      std::snprintf(params.gsPath, tono::kPathCapacity, "%s", gs.c_str());
      params.outputs.gs = true;
      for (int32_t& level : params.levels) level = tono::kLevel.maximum;
      params.tickMs = tickMs;
      if (tono::RunJob(job, params) != 0) {
        std::fprintf(stderr, "make_seeds: the engine did not convert its own recording\n");
        std::exit(1);
      }
      files.push_back(tono::testing::ReadBytes(gs));
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  // The pipeline prints the WAV information line of each recording.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  const fs::path root = argv[1];
  fs::create_directories(root);

  Corpus reader(root, "wav_fuzzer");
  Corpus window(root, "wav_window_fuzzer");
  for (WavLayout layout : ReaderLayouts()) {
    reader.Add(Prefixed({10}, Wav(layout, kReaderSeconds)));
    // Repeated past the whole-file limit, with a data size that takes it all.
    layout.dataSizeField = 0xFFFFFFFFu;
    for (uint8_t length : {0, 40, 255}) {
      window.Add(Prefixed(WindowControls(length, length == 255), Wav(layout, kReaderSeconds)));
    }
  }
  reader.Add(Prefixed({0}, {}));

  Corpus pipeline(root, "wav_to_midi_fuzzer");
  Corpus refined(root, "refined_fuzzer");
  const auto controls = [](int32_t tickMs, int32_t minTicks, bool disk, bool more, bool vary,
                           int32_t threads) {
    JobControls c;
    c.threads = threads;
    c.tickMs = tickMs;
    c.minDurationTicks = minTicks;
    c.diskStore = disk;
    c.moreOutputs = more;
    c.varyLevels = vary;
    c.levelSeed = 77;
    return c.Encode();
  };
  for (int32_t rate : {11025, 22050, 44100}) {
    for (int16_t bits : {8, 16, 24}) {
      WavLayout layout;
      layout.sampleRate = rate;
      layout.bitsPerSample = bits;
      layout.channels = bits == 16 ? 2 : 1;
      const Bytes wav = Wav(layout, PipelineSeconds(layout));
      pipeline.Add(Prefixed(controls(20, 2, false, false, false, bits == 24 ? 4 : bits / 8), wav));
      refined.Add(Prefixed(controls(20, 2, false, false, bits == 8, 1), wav));
    }
  }
  const WavLayout plain;
  pipeline.Add(Prefixed(controls(7, 0, true, true, true, 1), Wav(plain, PipelineSeconds(plain))));
  pipeline.Add(
      Prefixed(controls(200, 1, false, true, false, 4), Wav(plain, PipelineSeconds(plain))));

  Corpus spectra(root, "gs_fuzzer");
  Corpus gsPipeline(root, "gs_to_midi_fuzzer");
  const fs::path scratch = root / "scratch";
  fs::create_directories(scratch);
  for (const Bytes& gs : GsFiles(scratch)) {
    spectra.Add(gs);
    gsPipeline.Add(Prefixed(controls(20, 2, false, false, false, 1), gs));
    gsPipeline.Add(Prefixed(controls(7, 0, true, true, true, 2), gs));
  }
  fs::remove_all(scratch);
  return 0;
}
