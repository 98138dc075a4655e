// SPDX-License-Identifier: GPL-3.0-or-later
#include "vamp/notes_plugin.h"

#include <algorithm>

#include "base/note_vocabulary.h"

namespace tono::vamp {
namespace {

// Keeps the notes that the job finds.
class NoteSink : public JobResultSink {
 public:
  // The notes need no spectrum: one merged row is the least the job can hand over.
  int32_t MaxLevelFrames() const override { return 1; }
  void TakeResults(const JobResults& results) override { notes = results.notes; }
  std::vector<NoteSpan> notes;
};

// The host's features of `notes`, none past `end` (analysis samples of the recording).
Vamp::Plugin::FeatureList FeaturesOf(const std::vector<NoteSpan>& notes, Vamp::RealTime origin,
                                     int64_t end) {
  Vamp::Plugin::FeatureList features;
  for (const NoteSpan& note : notes) {
    if (note.onset >= end) continue;
    // The note-off lies one sample before the tick at which the note was gone.
    const int64_t off = std::min<int64_t>(note.offset, end - 1);
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = origin + AnalysisTime(note.onset);
    f.hasDuration = true;
    f.duration = AnalysisTime(off + 1 - note.onset);
    f.values = {static_cast<float>(note.key), static_cast<float>(note.velocity)};
    f.label = ScientificNoteName(note.key - kFirstMidiKey) + " v" + std::to_string(note.velocity);
    features.push_back(std::move(f));
  }
  return features;
}

}  // namespace

std::string NotesPlugin::getIdentifier() const { return "notes"; }
std::string NotesPlugin::getName() const { return "Tonoscribe Notes"; }
std::string NotesPlugin::getDescription() const {
  return "Finds which of 84 notes (C1 to B7) sound and when, as Tonoscribe writes them to a "
         "MIDI file";
}

Vamp::Plugin::OutputList NotesPlugin::getOutputDescriptors() const {
  OutputDescriptor notes;
  notes.identifier = "notes";
  notes.name = "Notes";
  notes.description = "One feature per note: its start, duration, MIDI key and velocity, "
                      "labelled with the note's name and velocity";
  notes.unit = "MIDI key";
  // One bin, the key, followed by the velocity as a second value, as note plugins give it and
  // hosts that draw notes read it. Hosts that make labels (Audacity) offer only outputs of at
  // most one bin.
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
  return {notes};
}

Vamp::Plugin::FeatureSet NotesPlugin::getRemainingFeatures() {
  NoteSink sink;
  if (!Analyse(sink)) return {};
  FeatureSet set;
  set[0] = FeaturesOf(sink.notes, origin(), recordingSamples());
  return set;
}

}  // namespace tono::vamp
