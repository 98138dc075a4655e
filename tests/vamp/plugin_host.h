// SPDX-License-Identifier: GPL-3.0-or-later
// A small Vamp host for the tests: loads tonoscribe:notes from the build folder through the host
// SDK and feeds it a recording in blocks, the last one filled up with silence, as hosts do.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <vamp-hostsdk/Plugin.h>

#include "midi_notes.h"

namespace tono::testing {

// The plugin as a host gets it: through the SDK's loader, searching only the build folder.
std::unique_ptr<Vamp::Plugin> LoadNotesPlugin(float sampleRate);

struct HostRun {
  bool initialised = false;
  Vamp::Plugin::FeatureList notes;     // output 0
  Vamp::Plugin::FeatureList spectrum;  // output 1
};

struct HostSettings {
  std::map<std::string, float> parameters;
  size_t blockSize = 0;  // 0: the plugin's preferred size
  size_t stepSize = 0;   // 0: the block size
  Vamp::RealTime start = Vamp::RealTime::zeroTime;  // timestamp of the first block
};

// Runs the plugin on `interleaved` samples (full scale +-1.0) of `channels` channels.
HostRun RunNotesPlugin(const std::vector<float>& interleaved, int channels, float sampleRate,
                       const HostSettings& settings = {});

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
// velocity ("A4 v87") fails the calling test.
std::vector<TickNote> TickNotesOf(const Vamp::Plugin::FeatureList& notes);

// 16-bit samples as a host hands them over: each value / 32768.
std::vector<float> FromSixteenBit(const std::vector<int32_t>& samples);

}  // namespace tono::testing
