// SPDX-License-Identifier: GPL-3.0-or-later
// BeatsPlugin: the Vamp plugin tonoscribe:beats, the beats that `tonoscribe-cli --bpm auto`
// finds and follows, on a host's timeline. Its one output "beats" gives one feature per beat, an
// instant labelled with the beat's number; none past the end of what the host gave.
#pragma once

#include "vamp/recording_plugin.h"

namespace tono::vamp {

class BeatsPlugin : public RecordingPlugin {
 public:
  explicit BeatsPlugin(float inputSampleRate) : RecordingPlugin(inputSampleRate) {}

  std::string getIdentifier() const override;
  std::string getName() const override;
  std::string getDescription() const override;

  OutputList getOutputDescriptors() const override;
  FeatureSet getRemainingFeatures() override;
};

}  // namespace tono::vamp
