// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/recording_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/job_reporter.h"
#include "base/licence.h"
#include "base/shared_flags.h"
#include "job/conversion_job.h"

namespace tono::vamp {
namespace {

constexpr size_t kPreferredBlock = 4096;
// More than any recording in use has; the host's loader mixes anything beyond this down.
constexpr size_t kMostChannels = 256;
// Beyond this many frames (11 minutes at a 20 ms tick) they are kept in a temporary file: the
// frames of an hour would take 180 MB beside the features that the host receives at the end.
constexpr int32_t kFramesInMemory = 32768;

// The analysis: a list from 1 (1 classic, 2 refined), since some hosts (Audacity) show a list
// of 0 and 1 as a bare checkbox without the names. Under a name of its own: the first version's
// "analysis" counted from 0, and a script that still sets it must not get the other analysis.
const char* const kMethodId = "method";
const char* const kTickId = "tick";
const char* const kMinDurationId = "minduration";

// "time tick" -> "Time tick": the table's names start in lower case, as sentences use them.
std::string Title(const char* name) {
  std::string title = name;
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = title[0] - 'a' + 'A';
  return title;
}

Vamp::Plugin::ParameterDescriptor RangeParameter(const char* id, const SettingRange& range,
                                                 const char* description) {
  Vamp::Plugin::ParameterDescriptor d;
  d.identifier = id;
  d.name = Title(range.name);
  d.description = description;
  d.unit = range.unit;
  d.minValue = static_cast<float>(range.minimum);
  d.maxValue = static_cast<float>(range.maximum);
  d.defaultValue = static_cast<float>(range.defaultValue);
  d.isQuantized = true;
  d.quantizeStep = 1;
  return d;
}

// A host's value as the descriptor allows it: within its range, on its steps from the minimum
// (the meaning the SDK gives the fields). Not a number: the default.
float HeldToDescriptor(const Vamp::Plugin::ParameterDescriptor& d, float value) {
  if (std::isnan(value)) return d.defaultValue;
  float held = std::clamp(value, d.minValue, d.maxValue);
  if (d.isQuantized && d.quantizeStep > 0) {
    held = d.minValue + d.quantizeStep * std::round((held - d.minValue) / d.quantizeStep);
  }
  return std::min(held, d.maxValue);
}

const SettingRange kMethodRange{"analysis", "", 1, kAnalysisCount, 1};

// Keeps the job's failure for the host's log; says nothing else (a host may print the features
// on standard output).
class FailureReporter : public SilentReporter {
 public:
  void JobFailed(const char* text) override { failure = text; }
  void WavInformation(const char*) override {}
  std::string failure;
};

}  // namespace

Vamp::RealTime AnalysisTime(int64_t samples) {
  return Vamp::RealTime::frame2RealTime(static_cast<long>(samples), kAnalysisRate);
}

RecordingPlugin::RecordingPlugin(float inputSampleRate)
    : Plugin(inputSampleRate),
      analysis_(kMethodRange.defaultValue - 1),
      tickMs_(kTickMs.defaultValue),
      minDurationTicks_(kMinDurationTicks.defaultValue) {}

RecordingPlugin::~RecordingPlugin() = default;

std::string RecordingPlugin::getMaker() const { return "Tonoscribe"; }
int RecordingPlugin::getPluginVersion() const { return 1; }
std::string RecordingPlugin::getCopyright() const {
  return std::string("Tonoscribe developers. ") + kLicenceLine;
}
size_t RecordingPlugin::getPreferredBlockSize() const { return kPreferredBlock; }
size_t RecordingPlugin::getMaxChannelCount() const { return kMostChannels; }

Vamp::Plugin::ParameterList RecordingPlugin::getParameterDescriptors() const {
  ParameterList list;
  ParameterDescriptor method = RangeParameter(
      kMethodId, kMethodRange, "The analysis that finds the notes in the recording");
  method.valueNames.assign(std::begin(kAnalysisNames), std::end(kAnalysisNames));
  list.push_back(method);
  list.push_back(RangeParameter(kTickId, kTickMs, "The step of the analysis"));
  list.push_back(RangeParameter(kMinDurationId, kMinDurationTicks,
                                "A note must last longer than this many ticks to be kept"));
  return list;
}

float RecordingPlugin::getParameter(std::string identifier) const {
  if (identifier == kMethodId) return static_cast<float>(analysis_ + 1);
  if (identifier == kTickId) return static_cast<float>(tickMs_);
  if (identifier == kMinDurationId) return static_cast<float>(minDurationTicks_);
  return 0;
}

void RecordingPlugin::setParameter(std::string identifier, float value) {
  // The SDK passes a host's value on as it is; the descriptors, made from the settings table,
  // say what it may be.
  for (const ParameterDescriptor& d : getParameterDescriptors()) {
    if (d.identifier != identifier) continue;
    const auto held = static_cast<int32_t>(HeldToDescriptor(d, value));
    if (identifier == kMethodId) analysis_ = held - 1;
    if (identifier == kTickId) tickMs_ = held;
    if (identifier == kMinDurationId) minDurationTicks_ = held;
  }
}

void RecordingPlugin::Complain(const std::string& text) const {
  std::fprintf(stderr, "ERROR: tonoscribe:%s: %s\n", getIdentifier().c_str(), text.c_str());
}

bool RecordingPlugin::initialise(size_t channels, size_t stepSize, size_t blockSize) {
  const std::string refusal =
      RecordingSpool::Refusal(m_inputSampleRate, static_cast<int64_t>(channels));
  if (!refusal.empty()) {
    Complain(refusal);
    return false;
  }
  if (stepSize == 0 || blockSize == 0 || stepSize > blockSize) {
    Complain("cannot take a step of " + std::to_string(stepSize) + " frames in blocks of " +
             std::to_string(blockSize) + ": the step must be from 1 frame to the block");
    return false;
  }
  channels_ = channels;
  stepSize_ = stepSize;
  blockSize_ = blockSize;
  reset();
  // Said now, while the host can still tell its user, rather than after the whole recording.
  if (!spool_->failure().empty()) {
    Complain(spool_->failure());
    spool_.reset();
    return false;
  }
  return true;
}

void RecordingPlugin::reset() {
  started_ = false;
  origin_ = Vamp::RealTime::zeroTime;
  recordingSamples_ = 0;
  tail_.assign(channels_, {});
  spool_ = std::make_unique<RecordingSpool>(static_cast<int32_t>(m_inputSampleRate),
                                            static_cast<int32_t>(channels_));
}

Vamp::Plugin::FeatureSet RecordingPlugin::process(const float* const* inputBuffers,
                                                  Vamp::RealTime timestamp) {
  if (spool_ == nullptr) return {};
  if (!started_) {
    started_ = true;
    origin_ = timestamp;
  }
  spool_->Push(inputBuffers, static_cast<int64_t>(stepSize_));
  for (size_t c = 0; c < channels_; ++c) {
    tail_[c].assign(inputBuffers[c] + stepSize_, inputBuffers[c] + blockSize_);
  }
  return {};
}

bool RecordingPlugin::Analyse(JobResultSink& sink, bool followBeats) {
  if (!started_ || spool_ == nullptr) return false;
  std::vector<const float*> tail;
  for (const std::vector<float>& channel : tail_) tail.push_back(channel.data());
  spool_->Push(tail.data(), static_cast<int64_t>(blockSize_ - stepSize_));
  const std::string path = spool_->Finish(static_cast<int64_t>(blockSize_));
  if (path.empty()) {
    Complain(spool_->failure());
    spool_.reset();
    return false;
  }
  recordingSamples_ = spool_->AnalysisSamples();
  if (recordingSamples_ == 0) {
    spool_.reset();
    return false;
  }

  SharedFlags flags;
  FailureReporter reporter;
  ConversionJob job(flags, reporter);
  JobParams params;
  params.outputs = {.midi = false, .notes = &sink};
  params.useDiskStore = recordingSamples_ / SamplesPerTick(tickMs_) > kFramesInMemory;
  std::snprintf(params.sourcePath, sizeof params.sourcePath, "%s", path.c_str());
  std::fill(std::begin(params.levels), std::end(params.levels), kLevel.defaultValue);
  params.tickMs = tickMs_;
  params.minDurationTicks = minDurationTicks_;
  params.analysis = static_cast<Analysis>(analysis_);
  params.score.followBeats = followBeats;
  const int failed = RunJob(job, params);
  spool_.reset();
  if (failed != 0) {
    Complain(reporter.failure);
    return false;
  }
  return true;
}

}  // namespace tono::vamp
