// SPDX-License-Identifier: GPL-3.0-or-later
// A small Vamp host for the tests: loads the library's plugins from the build folder through the
// host SDK and feeds them a recording in blocks, the last one filled up with silence, as hosts
// do.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <vamp-hostsdk/Plugin.h>

#include "midi_notes.h"

namespace tono::testing {

inline constexpr char kNotesKey[] = "tonoscribe:notes";
inline constexpr char kSpectrumKey[] = "tonoscribe:spectrum";
inline constexpr char kBeatsKey[] = "tonoscribe:beats";

// A plugin as a host gets it: through the SDK's loader, searching only the build folder.
std::unique_ptr<Vamp::Plugin> LoadPlugin(const std::string& key, float sampleRate);
inline std::unique_ptr<Vamp::Plugin> LoadNotesPlugin(float sampleRate) {
  return LoadPlugin(kNotesKey, sampleRate);
}

struct HostRun {
  bool initialised = false;
  Vamp::Plugin::FeatureList notes;     // tonoscribe:notes, its output
  Vamp::Plugin::FeatureList spectrum;  // tonoscribe:spectrum, its output
  Vamp::Plugin::FeatureList beats;     // tonoscribe:beats, its output
  size_t strayFeatures = 0;            // features of an output that the plugin does not have
  size_t processFeatures = 0;          // features that came back from process()
};

struct HostSettings {
  std::map<std::string, float> parameters;
  size_t blockSize = 0;  // 0: the plugin's preferred size
  size_t stepSize = 0;   // 0: the block size
  Vamp::RealTime start = Vamp::RealTime::zeroTime;  // timestamp of the first block
  int repeats = 1;  // the recording so many times in a row: a long one without its memory
};

// Runs the plugin `key` on `interleaved` samples (full scale +-1.0) of `channels` channels;
// `frames` of them when given, else all (a host hands over a selection so: the blocks after its
// end are filled up with silence).
HostRun RunPlugin(const std::string& key, const std::vector<float>& interleaved, int channels,
                  float sampleRate, const HostSettings& settings = {}, long frames = -1);
inline HostRun RunNotesPlugin(const std::vector<float>& interleaved, int channels,
                              float sampleRate, const HostSettings& settings = {}) {
  return RunPlugin(kNotesKey, interleaved, channels, sampleRate, settings);
}
inline HostRun RunSpectrumPlugin(const std::vector<float>& interleaved, int channels,
                                 float sampleRate, const HostSettings& settings = {}) {
  return RunPlugin(kSpectrumKey, interleaved, channels, sampleRate, settings);
}

// A note as tonoscribe-cli's MIDI file holds it, in whole MIDI ticks of 92 analysis samples.
struct TickNote {
  int key = 0;
  int on = 0;
  int off = 0;  // the tick of the note-off
  int velocity = 0;

  auto Tied() const { return std::tie(on, key, off, velocity); }
  bool operator==(const TickNote& other) const { return Tied() == other.Tied(); }
  bool operator<(const TickNote& other) const { return Tied() < other.Tied(); }
};
std::string Describe(const TickNote& note);

// The notes of a MIDI file (ReadMidiNotes, in seconds), sorted.
std::vector<TickNote> TickNotesOf(const std::vector<MidiNote>& notes);
// The features of the plugin's notes output, sorted; a label that does not name the key and the
// velocity ("A4 v87"), or values other than the key and the velocity, fail the calling test.
std::vector<TickNote> TickNotesOf(const Vamp::Plugin::FeatureList& notes);

// 16-bit samples as a host hands them over: each value / 32768.
std::vector<float> FromSixteenBit(const std::vector<int32_t>& samples);

}  // namespace tono::testing
