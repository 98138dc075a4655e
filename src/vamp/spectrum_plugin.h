// SPDX-License-Identifier: GPL-3.0-or-later
// SpectrumPlugin: the Vamp plugin tonoscribe:spectrum, the 84-note spectrum that the notes come
// from. Its one output "spectrum" gives one row of 84 values per tick, bins C1 .. B7: the
// magnitudes after the corrections on the ASCII file's log scale, or with the refined analysis
// its levels in dB, a row per 10 ms frame.
#pragma once

#include "vamp/recording_plugin.h"

namespace tono::vamp {

class SpectrumPlugin : public RecordingPlugin {
 public:
  explicit SpectrumPlugin(float inputSampleRate) : RecordingPlugin(inputSampleRate) {}

  std::string getIdentifier() const override;
  std::string getName() const override;
  std::string getDescription() const override;

  // Depends on the time tick: the rows come at 22050 / samples-per-tick per second.
  OutputList getOutputDescriptors() const override;
  FeatureSet getRemainingFeatures() override;
};

}  // namespace tono::vamp
