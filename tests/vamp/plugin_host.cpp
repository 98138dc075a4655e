// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vamp-hostsdk/PluginLoader.h>

#include "base/job_settings.h"
#include "base/note_vocabulary.h"
#include "midi/midi_tracks.h"

namespace tono::testing {

// Gives the caller sole ownership of a newly loaded plugin, or a null pointer when the loader
// returns none. The static runs its initialiser on the first call alone, so the search path is set
// before the loader is first fetched here, replacing any value already in the environment.
std::unique_ptr<Vamp::Plugin> LoadPlugin(const std::string& key, float sampleRate) {
  // Read by the loader when it first searches; the folder of the built library alone.
  static const bool pathSet = setenv("VAMP_PATH", TONOSCRIBE_VAMP_BUILD_DIR, 1) == 0;
  (void)pathSet;
  auto* loader = Vamp::HostExt::PluginLoader::getInstance();
  // With adapter flags of 0 the loader adds no channel, buffering or input-domain adapter, so the
  // plugin itself meets the channel count and block sizes that a test chooses.
  return std::unique_ptr<Vamp::Plugin>(loader->loadPlugin(key, sampleRate, 0));
}

// Plays a host's whole session with one plugin. A failed load or a refused initialise returns
// early with no features, so callers check `initialised` first. `channels` must not be zero, since
// the frame count is divided by it.
HostRun RunPlugin(const std::string& key, const std::vector<float>& interleaved, int channels,
                  float sampleRate, const HostSettings& settings, long given) {
  HostRun run;
  std::unique_ptr<Vamp::Plugin> plugin = LoadPlugin(key, sampleRate);
  if (!plugin) return run;
  // Parameters go in before initialise, as Vamp expects, and before the preferred block size is
  // asked for, which may depend on them.
  for (const auto& [id, value] : settings.parameters) plugin->setParameter(id, value);
  const size_t block =
      settings.blockSize != 0 ? settings.blockSize : plugin->getPreferredBlockSize();
  const size_t step = settings.stepSize != 0 ? settings.stepSize : block;
  run.initialised = plugin->initialise(static_cast<size_t>(channels), step, block);
  if (!run.initialised) return run;

  const auto once = static_cast<long>(interleaved.size() / static_cast<size_t>(channels));
  // A `given` of zero or more replaces the length; it may exceed the data, which then starts over.
  const long frames = given >= 0 ? given : once * settings.repeats;
  std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(block));
  std::vector<const float*> pointers;
  // These pointers stay valid for every block because the buffers are refilled in place and never
  // resized.
  for (const auto& b : buffers) pointers.push_back(b.data());
  auto& into = key == kSpectrumKey ? run.spectrum : key == kBeatsKey ? run.beats : run.notes;
  const auto keep = [&](const Vamp::Plugin::FeatureSet& set) {
    for (const auto& [output, list] : set) {
      if (output == 0) {
        into.insert(into.end(), list.begin(), list.end());
      } else {
        run.strayFeatures += list.size();
      }
    }
  };
  // Every block that starts inside the recording, and one more when the recording fills its
  // last block exactly (so the plugin always sees some filling).
  for (long first = 0; first <= frames; first += static_cast<long>(step)) {
    // 44100 frames in blocks of 1024 take 44 passes, the last with 68 frames and 956 zeros; in
    // blocks of 4410 they take 11, the last all zeros.
    for (int c = 0; c < channels; ++c) {
      for (size_t i = 0; i < block; ++i) {
        const long f = first + static_cast<long>(i);
        // The length test comes first, so an empty recording with no given length never reaches
        // the modulo by zero.
        buffers[c][i] =
            f < frames ? interleaved[static_cast<size_t>((f % once) * channels + c)] : 0.0f;
      }
    }
    const Vamp::RealTime at =
        settings.start + Vamp::RealTime::frame2RealTime(first, static_cast<unsigned>(sampleRate));
    const Vamp::Plugin::FeatureSet early = plugin->process(pointers.data(), at);
    for (const auto& [output, list] : early) run.processFeatures += list.size();
    keep(early);
  }
  // Must follow the last process call; these features are kept but not counted in
  // `processFeatures`.
  keep(plugin->getRemainingFeatures());
  return run;
}

std::string Describe(const TickNote& note) {
  return "key " + std::to_string(note.key) + " v" + std::to_string(note.velocity) + " ticks " +
         std::to_string(note.on) + ".." + std::to_string(note.off);
}

// Rounds to the nearest tick, so 0.05 s becomes 12, and sorts so that lists can be compared index
// by index.
std::vector<TickNote> TickNotesOf(const std::vector<MidiNote>& notes) {
  // The file's tempo plays 240 MIDI ticks a second.
  constexpr double kTicksPerSecond = 240;
  std::vector<TickNote> ticks;
  for (const MidiNote& n : notes) {
    ticks.push_back({n.key, static_cast<int>(std::lround(n.start * kTicksPerSecond)),
                     static_cast<int>(std::lround(n.end * kTicksPerSecond)), n.velocity});
  }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

std::vector<TickNote> TickNotesOf(const Vamp::Plugin::FeatureList& notes) {
  std::vector<TickNote> ticks;
  for (const auto& f : notes) {
    EXPECT_TRUE(f.hasTimestamp && f.hasDuration);
    const long start = Vamp::RealTime::realTime2Frame(f.timestamp, kAnalysisRate);
    // The end is exclusive: on 92-sample ticks, an end at 920 gives 919 / 92 = 9, not 10.
    const long end = start + Vamp::RealTime::realTime2Frame(f.duration, kAnalysisRate);
    EXPECT_EQ(f.values.size(), 2u);
    const int key = static_cast<int>(f.values.at(0));
    const std::string name = ScientificNoteName(key - kFirstMidiKey);
    int velocity = -1;
    // The label must start with the key's own name; otherwise the velocity stays -1.
    EXPECT_EQ(std::sscanf(f.label.c_str(), (name + " v%d").c_str(), &velocity), 1) << f.label;
    if (f.values.size() == 2) {
      EXPECT_EQ(f.values[1], velocity) << f.label;
    }
    // The note-off one sample before the tick at which the note was gone.
    ticks.push_back({key, static_cast<int>(start / kSamplesPerMidiTick),
                     static_cast<int>((end - 1) / kSamplesPerMidiTick), velocity});
  }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

// Dividing by a power of two is exact for 16-bit values: -32768 becomes -1.0.
std::vector<float> FromSixteenBit(const std::vector<int32_t>& samples) {
  std::vector<float> values;
  values.reserve(samples.size());
  for (const int32_t s : samples) values.push_back(static_cast<float>(s) / 32768.0f);
  return values;
}

}  // namespace tono::testing
