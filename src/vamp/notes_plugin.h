// SPDX-License-Identifier: GPL-3.0-or-later
// NotesPlugin: the Vamp plugin tonoscribe:notes. It puts the notes and the 84-note spectrum of
// the conversion on a host's timeline: output "notes" (one feature per note: start, duration,
// MIDI key, a label such as "A4 v87") and output "spectrum" (one row of 84 values per tick, the
// magnitudes after the corrections on the ASCII file's log scale, bins C1 .. B7).
//
// Life in a host: constructed with the input rate, parameters set, initialise(), then
// process() for every block (nothing comes back from it: the analysis needs the whole
// recording, which the plugin spools to a temporary file), and getRemainingFeatures(), which
// runs the conversion job on the spool and returns every feature. reset() drops the spool.
#pragma once

#include <memory>
#include <string>

#include <vamp-sdk/Plugin.h>

#include "vamp/recording_spool.h"

namespace tono::vamp {

class NotesPlugin : public Vamp::Plugin {
 public:
  explicit NotesPlugin(float inputSampleRate);
  ~NotesPlugin() override;

  std::string getIdentifier() const override;
  std::string getName() const override;
  std::string getDescription() const override;
  std::string getMaker() const override;
  int getPluginVersion() const override;
  std::string getCopyright() const override;

  InputDomain getInputDomain() const override { return TimeDomain; }
  size_t getPreferredBlockSize() const override;
  size_t getMinChannelCount() const override { return 1; }
  size_t getMaxChannelCount() const override { return 2; }

  ParameterList getParameterDescriptors() const override;
  float getParameter(std::string identifier) const override;
  void setParameter(std::string identifier, float value) override;

  // Depends on the time tick: the spectrum's rows come at 22050 / samples-per-tick per second.
  OutputList getOutputDescriptors() const override;

  // Takes 1 or 2 channels at 11025, 22050 or 44100 Hz or any whole rate from 8000 to 384000 Hz,
  // and any step up to the block size (the first `stepSize` frames of each block are new).
  bool initialise(size_t channels, size_t stepSize, size_t blockSize) override;
  void reset() override;
  FeatureSet process(const float* const* inputBuffers, Vamp::RealTime timestamp) override;
  FeatureSet getRemainingFeatures() override;

 private:
  int32_t analysis_;  // index into kAnalysisNames
  int32_t tickMs_;
  int32_t minDurationTicks_;
  size_t channels_ = 0;
  size_t stepSize_ = 0;
  size_t blockSize_ = 0;
  bool started_ = false;
  Vamp::RealTime origin_;  // the timestamp of the first block
  std::unique_ptr<RecordingSpool> spool_;
  // The frames of the last block after its first step: the end of the recording, unless
  // another block brings them again.
  std::vector<std::vector<float>> tail_;
};

}  // namespace tono::vamp
