// SPDX-License-Identifier: GPL-3.0-or-later
// RecordingPlugin: what the library's plugins share. Each gives one output of the conversion
// (the notes, the spectrum), so that a host that asks for one gets that one alone: the features
// of one output come back together at the end, and an hour's spectrum is far more than a host
// takes in one message.
//
// Life in a host: constructed with the input rate, parameters set, initialise(), then
// process() for every block (nothing comes back from it: the analysis needs the whole
// recording, which the plugin spools to a temporary file), and getRemainingFeatures(), which
// runs the conversion job on the spool and returns the output's features. reset() drops the
// spool. What fails is said on standard error, which hosts keep in their log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vamp-sdk/Plugin.h>

#include "base/job_settings.h"
#include "job/job_results.h"
#include "vamp/recording_spool.h"

namespace tono::vamp {

class RecordingPlugin : public Vamp::Plugin {
 public:
  explicit RecordingPlugin(float inputSampleRate);
  ~RecordingPlugin() override;

  std::string getMaker() const override;
  int getPluginVersion() const override;
  std::string getCopyright() const override;

  InputDomain getInputDomain() const override { return TimeDomain; }
  size_t getPreferredBlockSize() const override;
  size_t getMinChannelCount() const override { return 1; }
  // Any number of channels: they are mixed by their mean, as the command line mixes them.
  size_t getMaxChannelCount() const override;

  ParameterList getParameterDescriptors() const override;
  float getParameter(std::string identifier) const override;
  void setParameter(std::string identifier, float value) override;

  // Takes any channel count at 11025, 22050 or 44100 Hz or any whole rate from 8000 to 384000
  // Hz, and any step up to the block size (the first `stepSize` frames of each block are new).
  // Refuses, with the reason on standard error, what it cannot take and a temporary folder in
  // which it cannot write.
  bool initialise(size_t channels, size_t stepSize, size_t blockSize) override;
  void reset() override;
  FeatureSet process(const float* const* inputBuffers, Vamp::RealTime timestamp) override;

 protected:
  // Ends the input and runs the conversion on it, handing what it finds to `sink` (with
  // `followBeats`, the beats too); false when there was nothing to analyse or the run failed
  // (the reason then on standard error).
  bool Analyse(JobResultSink& sink, bool followBeats = false);
  // Says `text` on standard error, naming the plugin.
  void Complain(const std::string& text) const;

  Analysis analysis() const { return static_cast<Analysis>(analysis_); }
  int32_t tickMs() const { return tickMs_; }
  // The timestamp of the first block: where the features start on the host's timeline.
  Vamp::RealTime origin() const { return origin_; }
  // Analysis samples (22050 per second) of what the host gave, its filling left out; known
  // once Analyse() has run.
  int64_t recordingSamples() const { return recordingSamples_; }

 private:
  int32_t analysis_;  // index into kAnalysisNames
  int32_t tickMs_;
  int32_t minDurationTicks_;
  size_t channels_ = 0;
  size_t stepSize_ = 0;
  size_t blockSize_ = 0;
  bool started_ = false;
  Vamp::RealTime origin_;
  int64_t recordingSamples_ = 0;
  std::unique_ptr<RecordingSpool> spool_;
  // The frames of the last block after its first step: the end of the recording, unless
  // another block brings them again.
  std::vector<std::vector<float>> tail_;
};

// A feature time from analysis samples.
Vamp::RealTime AnalysisTime(int64_t samples);

}  // namespace tono::vamp
