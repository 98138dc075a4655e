// SPDX-License-Identifier: GPL-3.0-or-later
// Generated sounds for the refined analysis: tones of several partials, chords, noise, clicks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "wav_writer.h"

namespace tono::testing {

inline double KeyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// A tone of `key` with partials of the given amplitudes (the first is the fundamental).
inline std::vector<Tone> Partials(int key, double start, double length,
                                  const std::vector<double>& amplitudes) {
  std::vector<Tone> tones;
  for (size_t h = 0; h < amplitudes.size(); ++h) {
    const double f = KeyHz(key) * static_cast<double>(h + 1);
    if (f < 10000.0) tones.push_back({f, amplitudes[h], start, length});
  }
  return tones;
}

// A sawtooth-like tone: six partials falling as 1/h, `peak` the fundamental's amplitude.
inline std::vector<Tone> SixPartials(int key, double start, double length, double peak = 6000) {
  return Partials(key, start, length,
                  {peak, peak / 2, peak / 3, peak / 4, peak / 5, peak / 6});
}

inline std::vector<Tone> Joined(std::vector<std::vector<Tone>> parts) {
  std::vector<Tone> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The analysis stream of `tones` (22050 per second, 16-bit scale) as floats.
inline std::vector<float> Stream(const std::vector<Tone>& tones, double seconds) {
  const std::vector<int32_t> s = SynthesizeTones(tones, 22050, seconds, 1, 16);
  return std::vector<float>(s.begin(), s.end());
}

// A struck tone: partials that decay with time constant `decay` seconds from each strike.
inline void AddStruck(std::vector<float>& x, int key, double start, double length,
                      const std::vector<double>& amplitudes, double decay) {
  const size_t first = static_cast<size_t>(start * 22050);
  const size_t end = std::min(x.size(), static_cast<size_t>((start + length) * 22050));
  for (size_t i = first; i < end; ++i) {
    const double t = static_cast<double>(i - first) / 22050.0;
    double v = 0.0;
    for (size_t h = 0; h < amplitudes.size(); ++h) {
      v += amplitudes[h] * std::sin(2.0 * M_PI * KeyHz(key) * static_cast<double>(h + 1) * t);
    }
    x[i] += static_cast<float>(v * std::exp(-t / decay));
  }
}

// Deterministic white noise of the given peak (a linear congruential generator).
inline void AddNoise(std::vector<float>& x, double start, double length, double peak,
                     uint32_t seed = 12345) {
  const size_t first = static_cast<size_t>(start * 22050);
  const size_t end = std::min(x.size(), static_cast<size_t>((start + length) * 22050));
  for (size_t i = first; i < end; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] += static_cast<float>(peak * ((seed >> 8) / 8388608.0 - 1.0));
  }
}

}  // namespace tono::testing

namespace tono::testing {

// A played note: partials with an envelope (a linear attack, an exponential decay while held,
// an exponential release after) and vibrato, the phase carried on from the previous note of
// the same line (a legato line changes pitch without a break).
struct PlayedNote {
  int key;
  double start;   // seconds
  double length;  // seconds held, the release after
  std::vector<double> partials = {6000, 3000, 2000, 1500, 1200, 1000};
  double attack = 0.002;   // seconds of the linear rise
  double decay = 0.0;      // time constant while held, seconds (0: steady)
  double release = 0.01;   // time constant after the release, seconds
  double vibratoCents = 0.0;
  double vibratoHz = 6.0;
};

// Adds `notes`, played one after another as a line (each continuing the phase of the one
// before), to `x` (22050 per second).
inline void AddLine(std::vector<float>& x, const std::vector<PlayedNote>& notes) {
  constexpr double kRate = 22050.0;
  double phase = 0.0;  // in periods of the fundamental
  for (const PlayedNote& n : notes) {
    const size_t first = static_cast<size_t>(std::lround(n.start * kRate));
    const double tail = n.release * 8.0;
    const size_t end = std::min(x.size(), static_cast<size_t>((n.start + n.length + tail) * kRate));
    double p = phase;
    for (size_t i = first; i < end; ++i) {
      const double t = static_cast<double>(i - first) / kRate;
      double envelope = t < n.attack ? t / n.attack : 1.0;
      if (n.decay > 0.0) envelope *= std::exp(-std::min(t, n.length) / n.decay);
      if (t > n.length) envelope *= std::exp(-(t - n.length) / n.release);
      const double cents = n.vibratoCents * std::sin(2.0 * M_PI * n.vibratoHz * t);
      const double f = KeyHz(n.key) * std::pow(2.0, cents / 1200.0);
      double v = 0.0;
      for (size_t h = 0; h < n.partials.size(); ++h) {
        if (f * static_cast<double>(h + 1) < 10000.0) {
          v += n.partials[h] * std::sin(2.0 * M_PI * p * static_cast<double>(h + 1));
        }
      }
      x[i] += static_cast<float>(v * envelope);
      p += f / kRate;
      if (t < n.length) phase = p;
    }
  }
}

}  // namespace tono::testing
