// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/spectrum_plugin.h"

#include "analysis/corrections.h"
#include "analysis/level_map.h"
#include "base/note_vocabulary.h"
#include "refined/refined_tuning.h"

namespace tono::vamp {
namespace {

// Turns the levels that the job finds into the host's rows.
class RowSink : public JobResultSink {
 public:
  explicit RowSink(Vamp::RealTime origin) : origin_(origin) {}

  // Every frame a row of its own (no spectrum has 2^30 frames): the host merges them as it draws.
  int32_t MaxLevelFrames() const override { return int32_t{1} << 30; }

  // Appends to rows_, so rows from several calls would follow one another. Each time is the
  // frame's own offset plus the origin: at 0.01 s a frame, frame 3 lies 0.03 s after it.
  void TakeResults(const JobResults& results) override {
    const LevelMap& levels = results.levels;
    for (int32_t frame = 0; frame < levels.frameCount; ++frame) {
      Vamp::Plugin::Feature row;
      row.hasTimestamp = true;
      row.timestamp = origin_ + Vamp::RealTime::fromSeconds(frame * levels.frameSeconds);
      // The levels lie in one flat array, 84 to a frame, so frame 2 starts at 168. The product is
      // taken in 64 bits because a 32-bit one would overflow from frame 25565282 on.
      const auto first = levels.levels.begin() + int64_t{frame} * kNoteCount;
      row.values.assign(first, first + kNoteCount);
      rows_.push_back(std::move(row));
    }
  }

  // Moves the rows out, so it is meant to be called once, after the analysis has delivered them.
  Vamp::Plugin::FeatureList Take() { return std::move(rows_); }

 private:
  Vamp::RealTime origin_;
  Vamp::Plugin::FeatureList rows_;
};

}  // namespace

std::string SpectrumPlugin::getIdentifier() const { return "spectrum"; }
std::string SpectrumPlugin::getName() const { return "Tonoscribe Spectrum"; }
std::string SpectrumPlugin::getDescription() const {
  return "The strength of each of 84 notes (C1 to B7) tick by tick, which Tonoscribe finds the "
         "notes in";
}

// Fills in the description for the tick-based analysis first and then overwrites what differs for
// the refined one, so a field added above applies to both unless it is changed there too.
Vamp::Plugin::OutputList SpectrumPlugin::getOutputDescriptors() const {
  OutputDescriptor spectrum;
  spectrum.identifier = "spectrum";
  spectrum.name = "Spectrum";
  spectrum.description = "One row per tick: the strength of each of the 84 notes after the "
                         "corrections, as log2(magnitude + 1) - 12";
  spectrum.unit = "log2";
  spectrum.hasFixedBinCount = true;
  spectrum.binCount = kNoteCount;
  // The names follow the same note index as the values in a row, so bin i is note i in both.
  for (int i = 0; i < kNoteCount; ++i) spectrum.binNames.push_back(ScientificNoteName(i));
  spectrum.hasKnownExtents = true;
  // By the formula in the description, silence gives log2(1) - 12 = -12, and the peak of
  // 2000000000 about 18.9.
  spectrum.minValue = static_cast<float>(MagnitudeLevel(0));
  spectrum.maxValue = static_cast<float>(MagnitudeLevel(kNormalPeak));
  spectrum.isQuantized = false;
  spectrum.sampleType = OutputDescriptor::FixedSampleRate;
  // Divided as floats, since the row rate is seldom whole: 220 samples per tick would give 100.23
  // rows per second, and an integer division 100.
  spectrum.sampleRate =
      static_cast<float>(kAnalysisRate) / static_cast<float>(SamplesPerTick(tickMs()));
  spectrum.hasDuration = false;
  if (analysis() == Analysis::kRefined) {
    // The refined analysis has no ticks of its own: it hears the notes in frames of 10 ms.
    spectrum.description = "One row per 10 ms frame: the level of each of the 84 notes in dB, "
                           "as the refined analysis hears them";
    spectrum.unit = "dB";
    // The extents set above belong to the log2 scale; with this flag off a host disregards them
    // and finds the range itself.
    spectrum.hasKnownExtents = false;
    spectrum.sampleRate = static_cast<float>(1.0 / refined::kFrameSeconds);
  }
  return {spectrum};
}

Vamp::Plugin::FeatureSet SpectrumPlugin::getRemainingFeatures() {
  RowSink sink(origin());
  // The rows exist once the whole input has been analysed, so they are all returned here; a failed
  // analysis gives an empty set.
  if (!Analyse(sink)) return {};
  FeatureSet set;
  // The key is the output's position in the list from getOutputDescriptors(), which has one entry.
  set[0] = sink.Take();
  return set;
}

}  // namespace tono::vamp
