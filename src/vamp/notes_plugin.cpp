// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/notes_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/corrections.h"
#include "analysis/level_map.h"
#include "base/job_reporter.h"
#include "base/job_settings.h"
#include "base/note_vocabulary.h"
#include "base/shared_flags.h"
#include "job/conversion_job.h"
#include "refined/refined_tuning.h"

namespace tono::vamp {
namespace {

constexpr size_t kPreferredBlock = 4096;
// Beyond this many frames (11 minutes at a 20 ms tick) they are kept in a temporary file: the
// frames of an hour would take 180 MB beside the features that the host receives at the end.
constexpr int32_t kFramesInMemory = 32768;

const char* const kAnalysisId = "analysis";
const char* const kTickId = "tick";
const char* const kMinDurationId = "minduration";

enum Output : int { kNotesOutput = 0, kSpectrumOutput = 1 };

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

const SettingRange kAnalysisRange{"analysis", "", 0, kAnalysisCount - 1, 0};

Vamp::RealTime AnalysisTime(int64_t samples) {
  return Vamp::RealTime::frame2RealTime(static_cast<long>(samples), kAnalysisRate);
}

// Turns what the job finds into the host's features.
class FeatureSink : public JobResultSink {
 public:
  explicit FeatureSink(Vamp::RealTime origin) : origin_(origin) {}

  // Every frame a row of its own (no spectrum has 2^30 frames): the host merges them as it draws.
  int32_t MaxLevelFrames() const override { return int32_t{1} << 30; }

  void TakeResults(const JobResults& results) override {
    Vamp::Plugin::FeatureList& notes = features_[kNotesOutput];
    for (const NoteSpan& note : results.notes) {
      Vamp::Plugin::Feature f;
      f.hasTimestamp = true;
      f.timestamp = origin_ + AnalysisTime(note.onset);
      f.hasDuration = true;
      // The note-off lies one sample before the tick at which the note was gone.
      f.duration = AnalysisTime(note.offset + 1 - note.onset);
      f.values.push_back(note.key);
      f.label = ScientificNoteName(note.key - kFirstMidiKey) + " v" + std::to_string(note.velocity);
      notes.push_back(std::move(f));
    }
    Vamp::Plugin::FeatureList& rows = features_[kSpectrumOutput];
    const LevelMap& levels = results.levels;
    for (int32_t frame = 0; frame < levels.frameCount; ++frame) {
      Vamp::Plugin::Feature row;
      row.hasTimestamp = true;
      row.timestamp = origin_ + Vamp::RealTime::fromSeconds(frame * levels.frameSeconds);
      const auto first = levels.levels.begin() + int64_t{frame} * kNoteCount;
      row.values.assign(first, first + kNoteCount);
      rows.push_back(std::move(row));
    }
  }

  Vamp::Plugin::FeatureSet Take() { return std::move(features_); }

 private:
  Vamp::RealTime origin_;
  Vamp::Plugin::FeatureSet features_;
};

// Keeps the job's failure for the host's log; says nothing else (a host may print the features
// on standard output).
class FailureReporter : public SilentReporter {
 public:
  void JobFailed(const char* text) override { failure = text; }
  void WavInformation(const char*) override {}
  std::string failure;
};

}  // namespace

NotesPlugin::NotesPlugin(float inputSampleRate)
    : Plugin(inputSampleRate),
      analysis_(kAnalysisRange.defaultValue),
      tickMs_(kTickMs.defaultValue),
      minDurationTicks_(kMinDurationTicks.defaultValue) {}

NotesPlugin::~NotesPlugin() = default;

std::string NotesPlugin::getIdentifier() const { return "notes"; }
std::string NotesPlugin::getName() const { return "Tonoscribe Notes"; }
std::string NotesPlugin::getDescription() const {
  return "Finds which of 84 notes (C1 to B7) sound and when, as Tonoscribe writes them to a "
         "MIDI file, and the 84-note spectrum they come from";
}
std::string NotesPlugin::getMaker() const { return "Tonoscribe"; }
int NotesPlugin::getPluginVersion() const { return 1; }
std::string NotesPlugin::getCopyright() const { return "Tonoscribe developers"; }
size_t NotesPlugin::getPreferredBlockSize() const { return kPreferredBlock; }

Vamp::Plugin::ParameterList NotesPlugin::getParameterDescriptors() const {
  ParameterList list;
  ParameterDescriptor analysis = RangeParameter(
      kAnalysisId, kAnalysisRange, "The analysis that finds the notes in the recording");
  analysis.isQuantized = true;
  analysis.valueNames.assign(std::begin(kAnalysisNames), std::end(kAnalysisNames));
  list.push_back(analysis);
  list.push_back(RangeParameter(kTickId, kTickMs, "The step of the analysis"));
  list.push_back(RangeParameter(kMinDurationId, kMinDurationTicks,
                                "A note must last longer than this many ticks to be kept"));
  return list;
}

float NotesPlugin::getParameter(std::string identifier) const {
  if (identifier == kAnalysisId) return static_cast<float>(analysis_);
  if (identifier == kTickId) return static_cast<float>(tickMs_);
  if (identifier == kMinDurationId) return static_cast<float>(minDurationTicks_);
  return 0;
}

void NotesPlugin::setParameter(std::string identifier, float value) {
  // The SDK passes a host's value on as it is; the descriptors, made from the settings table,
  // say what it may be.
  for (const ParameterDescriptor& d : getParameterDescriptors()) {
    if (d.identifier != identifier) continue;
    const auto held = static_cast<int32_t>(HeldToDescriptor(d, value));
    if (identifier == kAnalysisId) analysis_ = held;
    if (identifier == kTickId) tickMs_ = held;
    if (identifier == kMinDurationId) minDurationTicks_ = held;
  }
}

Vamp::Plugin::OutputList NotesPlugin::getOutputDescriptors() const {
  OutputList list;

  OutputDescriptor notes;
  notes.identifier = "notes";
  notes.name = "Notes";
  notes.description = "One feature per note: its start, duration and MIDI key, labelled with "
                      "the note's name and velocity";
  notes.unit = "MIDI key";
  notes.hasFixedBinCount = true;
  notes.binCount = 1;
  notes.hasKnownExtents = true;
  notes.minValue = kFirstMidiKey;
  notes.maxValue = kFirstMidiKey + kNoteCount - 1;
  notes.isQuantized = true;
  notes.quantizeStep = 1;
  notes.sampleType = OutputDescriptor::VariableSampleRate;
  notes.sampleRate = kAnalysisRate;  // times are whole analysis samples
  notes.hasDuration = true;
  list.push_back(notes);

  OutputDescriptor spectrum;
  spectrum.identifier = "spectrum";
  spectrum.name = "Spectrum";
  spectrum.description = "One row per tick: the strength of each of the 84 notes after the "
                         "corrections, as log2(magnitude + 1) - 12";
  spectrum.unit = "log2";
  spectrum.hasFixedBinCount = true;
  spectrum.binCount = kNoteCount;
  for (int i = 0; i < kNoteCount; ++i) spectrum.binNames.push_back(ScientificNoteName(i));
  spectrum.hasKnownExtents = true;
  spectrum.minValue = static_cast<float>(MagnitudeLevel(0));
  spectrum.maxValue = static_cast<float>(MagnitudeLevel(kNormalPeak));
  spectrum.isQuantized = false;
  spectrum.sampleType = OutputDescriptor::FixedSampleRate;
  spectrum.sampleRate =
      static_cast<float>(kAnalysisRate) / static_cast<float>(SamplesPerTick(tickMs_));
  spectrum.hasDuration = false;
  if (static_cast<Analysis>(analysis_) == Analysis::kRefined) {
    // The refined analysis has no ticks of its own: it hears the notes in frames of 10 ms.
    spectrum.description = "One row per 10 ms frame: the level of each of the 84 notes in dB, "
                           "as the refined analysis hears them";
    spectrum.unit = "dB";
    spectrum.hasKnownExtents = false;
    spectrum.sampleRate = static_cast<float>(1.0 / refined::kFrameSeconds);
  }
  list.push_back(spectrum);
  return list;
}

bool NotesPlugin::initialise(size_t channels, size_t stepSize, size_t blockSize) {
  if (!RecordingSpool::Accepts(m_inputSampleRate, static_cast<int64_t>(channels))) return false;
  if (stepSize == 0 || blockSize == 0 || stepSize > blockSize) return false;
  channels_ = channels;
  stepSize_ = stepSize;
  blockSize_ = blockSize;
  reset();
  return true;
}

void NotesPlugin::reset() {
  started_ = false;
  origin_ = Vamp::RealTime::zeroTime;
  tail_.assign(channels_, {});
  spool_ = std::make_unique<RecordingSpool>(static_cast<int32_t>(m_inputSampleRate),
                                            static_cast<int32_t>(channels_));
}

Vamp::Plugin::FeatureSet NotesPlugin::process(const float* const* inputBuffers,
                                              Vamp::RealTime timestamp) {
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

Vamp::Plugin::FeatureSet NotesPlugin::getRemainingFeatures() {
  if (!started_ || spool_ == nullptr) return {};
  std::vector<const float*> tail;
  for (const std::vector<float>& channel : tail_) tail.push_back(channel.data());
  spool_->Push(tail.data(), static_cast<int64_t>(blockSize_ - stepSize_));
  const std::string path = spool_->Finish(static_cast<int64_t>(blockSize_));
  if (path.empty()) {
    std::fprintf(stderr, "ERROR: tonoscribe:notes: %s\n", spool_->failure().c_str());
    return {};
  }
  const int64_t analysisSamples = spool_->AnalysisSamples();
  if (analysisSamples == 0) return {};

  SharedFlags flags;
  FailureReporter reporter;
  FeatureSink sink(origin_);
  ConversionJob job(flags, reporter);
  JobParams params;
  params.outputs = {.midi = false, .notes = &sink};
  params.useDiskStore = analysisSamples / SamplesPerTick(tickMs_) > kFramesInMemory;
  std::snprintf(params.sourcePath, sizeof params.sourcePath, "%s", path.c_str());
  std::fill(std::begin(params.levels), std::end(params.levels), kLevel.defaultValue);
  params.tickMs = tickMs_;
  params.minDurationTicks = minDurationTicks_;
  params.analysis = static_cast<Analysis>(analysis_);
  const int failed = RunJob(job, params);
  spool_.reset();
  if (failed != 0) {
    std::fprintf(stderr, "ERROR: tonoscribe:notes: %s\n", reporter.failure.c_str());
    return {};
  }
  return sink.Take();
}

}  // namespace tono::vamp
