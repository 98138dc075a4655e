// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe-dump-features: the learned stage's features of one recording, with its labels, for
// training. The features come from the engine's own code, so training sees what the analysis
// will.
//
//   tonoscribe-dump-features IN.wav IN.notes.tsv OUT.bin
//
// OUT.bin holds rows of float32: kFeatureCount features, then the key index, the frames to the
// nearest labelled onset of that key (at most 127), whether a labelled note sounds there (0 or
// 1) and the row's weight (the inverse of its sampling rate). Kept: every judged cell within
// three frames of an onset, every other sounding cell with weight 2 and one in eight of the
// silent ones with weight 8, chosen by a hash of key and frame.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/wav_source.h"
#include "base/job_reporter.h"
#include "refined/key_activations.h"
#include "refined/key_features.h"
#include "refined/recording_notes.h"

using namespace tono;
using namespace tono::refined;

namespace {

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tonoscribe-dump-features IN.wav IN.notes.tsv OUT.bin\n");
    return 2;
  }
  WavSource wav;
  if (wav.WavOpen(argv[1]) != WavOpenResult::kOpened) {
    std::fprintf(stderr, "%s: not a WAV file the analysis reads\n", argv[1]);
    return 1;
  }
  SharedFlags flags;
  SilentReporter reporter;
  JobControl control{flags, reporter};
  int32_t levels[kNoteCount];
  for (int32_t& l : levels) l = 1000;
  RefinedTuning tuning;
  tuning.learned = false;  // only the levels are wanted
  LevelMap heard;
  RecordingNotes(wav, wav.bytesPerSample == 1 ? 8.0f : 1.0f, levels, control, &heard, 1 << 30, tuning);
  const int64_t frames = heard.frameCount;

  // Labels: per key, onset frames and sounding spans.
  std::vector<std::vector<int64_t>> onsets(kKeyCount);
  std::vector<uint8_t> sounding(static_cast<size_t>(frames) * kKeyCount, 0);
  std::ifstream labels(argv[2]);
  std::string line;
  while (std::getline(labels, line)) {
    std::istringstream in(line);
    double on = 0, off = 0, key = 0;
    if (!(in >> on >> off >> key)) continue;
    const int k = static_cast<int>(std::lround(key)) - kFirstKey;
    if (k < 0 || k >= kKeyCount) continue;
    const int64_t a = std::lround(on / kFrameSeconds);
    const int64_t b = std::max<int64_t>(a + 1, std::lround(off / kFrameSeconds));
    onsets[k].push_back(a);
    for (int64_t t = std::max<int64_t>(a, 0); t < std::min(b, frames); ++t) sounding[t * kKeyCount + k] = 1;
  }

  const KeyWindows windows(tuning);
  FeatureCells cells;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  constexpr int64_t kBlock = 1024;
  std::vector<float> row(kFeatureCount + 4);
  for (int64_t from = 0; from < frames; from += kBlock) {
    cells = FeatureCells{};
    KeyFeatures(heard.levels.data(), frames, from, std::min(from + kBlock, frames), windows.lead.data(), cells);
    for (size_t c = 0; c < cells.key.size(); ++c) {
      const int32_t k = cells.key[c];
      const int64_t t = cells.frame[c];
      int64_t distance = 127;
      for (int64_t o : onsets[k]) distance = std::min<int64_t>(distance, std::llabs(o - t));
      const bool sounds = sounding[t * kKeyCount + k] != 0;
      const uint32_t h = Hash(static_cast<uint32_t>(t * kKeyCount + k) * 2654435761U);
      float weight = 0.0f;
      if (distance <= 3) {
        weight = 1.0f;
      } else if (sounds) {
        weight = h % 2 == 0 ? 2.0f : 0.0f;
      } else {
        weight = h % 8 == 0 ? 8.0f : 0.0f;
      }
      if (weight == 0.0f) continue;
      std::copy(&cells.values[c * kFeatureCount], &cells.values[(c + 1) * kFeatureCount], row.begin());
      row[kFeatureCount] = static_cast<float>(k);
      row[kFeatureCount + 1] = static_cast<float>(distance);
      row[kFeatureCount + 2] = sounds ? 1.0f : 0.0f;
      row[kFeatureCount + 3] = weight;
      std::fwrite(row.data(), sizeof(float), row.size(), out);
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
