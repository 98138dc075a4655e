// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/job_reporter.h"
#include "decode/decoded_source.h"
#include "midi_notes.h"

namespace tono::testing {

// Helpers for tests that convert recordings and compare the resulting notes. WriteWavOriginal
// renders tones such as Tune's to a WAV file, MakeWithTools turns that into another format, and
// ConvertDecoded runs the engine on a recording. The two Expect functions then read the MIDI files
// back and report through gtest.
int ConvertDecoded(const std::string& source, const std::string& midi, EngineJob job) {
  job.source = source;
  job.midi = midi;
  job.decoder = OpenDecodedSource;
  SilentReporter reporter;
  return RunEngineJob(job, reporter);
}

std::vector<Tone> Tune() {
  const double keys[] = {57, 60, 64, 69, 67, 64, 62, 65, 69, 72, 71, 67, 48, 55, 52, 59};
  std::vector<Tone> tones;
  for (int i = 0; i < 16; ++i) {
    const double frequency = 440.0 * std::pow(2.0, (keys[i] - 69) / 12);
    // Lengths cycle through 0.2, 0.25, 0.3 and 0.35 s while notes start 0.25 s apart, so the two
    // longer ones overlap the next note. The last ends at 3.75 + 0.35 = 4.1 s.
    tones.push_back({frequency, 5000, 0.25 * i, 0.2 + 0.05 * (i % 4)});
  }
  tones.push_back({110.0, 4000, 1.0, 2.0});  // a held bass note under them
  return tones;
}

void WriteWavOriginal(const std::string& path, const std::vector<Tone>& tones, double seconds) {
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  WriteBytes(path, MakeWav(layout, SynthesizeTones(tones, 44100, seconds, 2, 16)));
}

bool MakeWithTools(std::string command, const std::string& in, const std::string& out) {
  for (const auto& [field, path] :
       {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    // Searches again after each replacement, so a field may occur more than once.
    for (std::size_t at; (at = command.find(field)) != std::string::npos;) {
      command.replace(at, field.size(), "'" + path + "'");
    }
  }
  // For a pipeline the shell returns the status of its last command.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void ExpectOnlyA4(const std::string& midi, double least) {
  const std::vector<MidiNote> notes = ReadMidiNotes(midi);
  ASSERT_FALSE(notes.empty());
  double sounding = 0;
  for (const MidiNote& n : notes) {
    EXPECT_EQ(n.key, kA4Key) << "at " << n.start << " s";
    sounding += n.end - n.start;
  }
  EXPECT_GT(sounding, least);
}

void ExpectNotesWithinATick(const std::string& original, const std::string& decoded,
                            double share) {
  const std::vector<MidiNote> a = ReadMidiNotes(original);
  const std::vector<MidiNote> b = ReadMidiNotes(decoded);
  // Without a minimum, two empty files would match perfectly.
  ASSERT_GE(a.size(), 16u);
  // The small extra keeps floating-point rounding from rejecting a difference of exactly one tick.
  const int matched = MatchingNotes(a, b, kTickSeconds + 1e-6);
  // Dividing by the larger count penalizes extra notes as well as missing ones: 17 matches against
  // 20 decoded notes fail a share of 0.9, which needs 18.
  const std::size_t most = std::max(a.size(), b.size());
  EXPECT_GE(matched, share * static_cast<double>(most))
      << matched << " of " << a.size() << " original and " << b.size() << " decoded notes";
}

}  // namespace tono::testing
