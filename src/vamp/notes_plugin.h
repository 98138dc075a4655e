// SPDX-License-Identifier: GPL-3.0-or-later
// NotesPlugin: the Vamp plugin tonoscribe:notes, the notes of the conversion on a host's
// timeline. Its one output "notes" gives one feature per note: start, duration, the MIDI key
// (its one bin) followed by the velocity as a second value, and a label such as "A4 v87". No note reaches past the
// end of what the host gave: the analysis may hear a note on beyond it, the host has no sound
// there.
#pragma once

#include "vamp/recording_plugin.h"

namespace tono::vamp {

class NotesPlugin : public RecordingPlugin {
 public:
  explicit NotesPlugin(float inputSampleRate) : RecordingPlugin(inputSampleRate) {}

  std::string getIdentifier() const override;
  std::string getName() const override;
  std::string getDescription() const override;

  OutputList getOutputDescriptors() const override;
  FeatureSet getRemainingFeatures() override;
};

}  // namespace tono::vamp
