// SPDX-License-Identifier: GPL-3.0-or-later
// tonoscribe-make-example: synthesises the bundled example recording, a short melody followed by
// a few chords of sine tones, and writes it as a 22050 Hz 16-bit mono WAV file.
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "wav_writer.h"

namespace {

using tono::testing::Tone;

constexpr int32_t kRate = 22050;
constexpr int kA4 = 45;  // note index of 440 Hz
constexpr double kA4Frequency = 440.0;
constexpr double kMelodyStep = 0.35;  // seconds from one melody note to the next
constexpr double kChordStep = 0.8;    // seconds from one chord to the next
constexpr double kGap = 0.05;         // silence before the next note, so repeats stay apart
constexpr double kMelodyAmplitude = 9000;
constexpr double kChordAmplitude = 6000;  // four of them still fit in 16 bits

double Frequency(int note) {
  return kA4Frequency * std::pow(2.0, (note - kA4) / 12.0);
}

// Note indices: 36 is C4 (middle C), 40 E4, 43 G4.
const std::vector<int> kMelody = {40, 43, 45, 43, 40, 38, 36, 38, 40, 40, 38};
const std::vector<std::vector<int>> kChords = {
    {36, 40, 43}, {41, 45, 48}, {43, 47, 50}, {36, 40, 43, 48}};

std::vector<Tone> Score(double& seconds) {
  std::vector<Tone> tones;
  double t = 0;
  for (std::size_t i = 0; i < kMelody.size(); ++i) {
    const double step = i + 1 == kMelody.size() ? 2 * kMelodyStep : kMelodyStep;
    tones.push_back({Frequency(kMelody[i]), kMelodyAmplitude, t, step - kGap});
    t += step;
  }
  for (std::size_t c = 0; c < kChords.size(); ++c) {
    const double step = c + 1 == kChords.size() ? 1.5 * kChordStep : kChordStep;
    for (int note : kChords[c]) tones.push_back({Frequency(note), kChordAmplitude, t, step - kGap});
    t += step;
  }
  seconds = t + kGap;
  return tones;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tonoscribe-make-example OUTPUT.wav\n");
    return 2;
  }
  try {
    double seconds = 0;
    const std::vector<Tone> tones = Score(seconds);
    tono::testing::WavLayout layout;
    layout.sampleRate = kRate;
    const auto samples = tono::testing::SynthesizeTones(tones, kRate, seconds, 1, 16);
    tono::testing::WriteBytes(argv[1], tono::testing::MakeWav(layout, samples));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: %s\n", e.what());
    return 1;
  }
  return 0;
}
