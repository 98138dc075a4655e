// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/beats_plugin.h"

#include <cmath>

namespace tono::vamp {
namespace {

// Keeps the beats that the job finds.
class BeatSink : public JobResultSink {
 public:
  int32_t MaxLevelFrames() const override { return 1; }
  // Copies the times, as the sink outlives the job that Analyse runs.
  void TakeResults(const JobResults& results) override { beats = results.beatSeconds; }
  std::vector<double> beats;
};

}  // namespace

std::string BeatsPlugin::getIdentifier() const { return "beats"; }
std::string BeatsPlugin::getName() const { return "Tonoscribe Beats"; }
std::string BeatsPlugin::getDescription() const {
  return "Finds the beats of a recording, as Tonoscribe follows them in a MIDI file's tempo map";
}

Vamp::Plugin::OutputList BeatsPlugin::getOutputDescriptors() const {
  OutputDescriptor beats;
  beats.identifier = "beats";
  beats.name = "Beats";
  beats.description = "One feature per beat, labelled with its number";
  beats.hasFixedBinCount = true;
  // No bins: a beat carries a time and a label but no values.
  beats.binCount = 0;
  beats.sampleType = OutputDescriptor::VariableSampleRate;
  beats.sampleRate = kAnalysisRate;  // times are whole analysis samples
  beats.hasDuration = false;
  return {beats};
}

Vamp::Plugin::FeatureSet BeatsPlugin::getRemainingFeatures() {
  BeatSink sink;
  // The second argument turns beat following on. A false return covers an empty recording as well
  // as a failed run, and both give no features.
  if (!Analyse(sink, true)) return {};
  FeatureSet set;
  Vamp::Plugin::FeatureList& features = set[0];
  for (double seconds : sink.beats) {
    // Rounds to the nearest analysis sample: 1.2345 s times 22050 is 27220.725, so sample 27221.
    const auto sample = static_cast<int64_t>(std::llround(seconds * kAnalysisRate));
    // Stopping here instead of skipping relies on the beats being in ascending order.
    if (sample >= recordingSamples()) break;
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = origin() + AnalysisTime(sample);
    // The size is read before the push, so the first beat is labelled 1.
    f.label = std::to_string(features.size() + 1);
    features.push_back(std::move(f));
  }
  return set;
}

}  // namespace tono::vamp
