// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/bass_pitch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "parallel/parallel_parts.h"

namespace tono::refined {
namespace {


double Amplitude(const std::vector<double>& segment, double frequency, double rate) {
  // The phase turns by a fixed step: one rotation a sample instead of a sine and a cosine.
  const double omega = 2.0 * std::numbers::pi * frequency / rate;
  const double stepC = std::cos(omega);
  const double stepS = std::sin(omega);
  double pc = 1.0;  // cos and sin of the phase of sample j
  double ps = 0.0;
  double c = 0.0;
  double s = 0.0;
  for (const double v : segment) {
    c += v * pc;
    s += v * ps;
    const double nc = pc * stepC - ps * stepS;
    ps = ps * stepC + pc * stepS;
    pc = nc;
  }
  return std::sqrt(c * c + s * s);
}

// The Hann-windowed stream from bassDelay after the note's onset, min(bassPeriods of `key`,
// bassMax, max(duration, bassMin)) long; false when fewer than 17 samples remain.
bool LongWindow(const TimedNote& note, int32_t key, const std::vector<float>& stream, double rate,
                const RefinedTuning& tuning, std::vector<double>& segment) {
  const double seconds = std::min({tuning.bassPeriods / KeyFrequency(key), tuning.bassMaxSeconds,
                                   std::max(note.end - note.onset, tuning.bassMinSeconds)});
  const int64_t first = static_cast<int64_t>((note.onset + tuning.bassDelaySeconds) * rate);
  const int64_t end = std::min<int64_t>(first + static_cast<int64_t>(seconds * rate),
                                        static_cast<int64_t>(stream.size()));
  if (end - first <= 16) return false;
  segment.assign(stream.begin() + first, stream.begin() + end);
  // 0.5 - 0.5 cos(2 pi j / (n - 1)), the cosine turned by a fixed rotation.
  const double step = 2.0 * std::numbers::pi / static_cast<double>(segment.size() - 1);
  const double stepC = std::cos(step);
  const double stepS = std::sin(step);
  double pc = 1.0;
  double ps = 0.0;
  for (double& v : segment) {
    v *= 0.5 - 0.5 * pc;
    const double nc = pc * stepC - ps * stepS;
    ps = ps * stepC + pc * stepS;
    pc = nc;
  }
  return true;
}

// Whether the amplitude at `key` stands bassCheckDb over the mean of four frequencies just
// beside the window's main lobe (2 / T of a Hann window of T seconds), as a tone does.
bool StandsOut(const std::vector<double>& segment, int32_t key, double rate,
               const RefinedTuning& tuning) {
  const double f = KeyFrequency(key);
  const double t = static_cast<double>(segment.size()) / rate;
  double around = 0.0;
  for (double d : {-3.5, -2.5, 2.5, 3.5}) around += Amplitude(segment, f + d / t, rate) / 4.0;
  return Amplitude(segment, f, rate) > around * std::pow(10.0, tuning.bassCheckDb / 20.0);
}

// The note settled, or false when it is dropped as no tone.
bool Settle(TimedNote& note, const std::vector<float>& stream, double rate,
            const RefinedTuning& tuning, std::vector<double>& segment) {
  // Too high by an octave or a twelfth: the long window holds a tone there, no weaker than
  // bassOctaveDb below the note.
  for (const int32_t below : {12, 19}) {
    const int32_t low = note.key - below;
    if (low < kFirstKey || note.key >= tuning.bassOctaveKey) continue;
    if (!LongWindow(note, low, stream, rate, tuning, segment)) continue;
    if (StandsOut(segment, low, rate, tuning) &&
        Amplitude(segment, KeyFrequency(low), rate) >
            Amplitude(segment, KeyFrequency(note.key), rate) *
                std::pow(10.0, -tuning.bassOctaveDb / 20.0)) {
      note.key = low;
      break;
    }
  }
  const bool repick = note.key < tuning.bassKey;
  const bool check = note.key < tuning.bassCheckKey;
  if ((repick || check) && LongWindow(note, note.key, stream, rate, tuning, segment)) {
    if (repick) {
      int32_t best = note.key;
      double bestAmplitude = -1.0;
      for (int32_t key = std::max(note.key - 1, kFirstKey); key <= note.key + 1; ++key) {
        const double a = Amplitude(segment, KeyFrequency(key), rate);
        if (a > bestAmplitude) {
          bestAmplitude = a;
          best = key;
        }
      }
      note.key = best;
    }
    // Noise and drum remnants that the short windows took for a note do not stand out.
    if (check && !StandsOut(segment, note.key, rate, tuning)) return false;
  }
  return true;
}

}  // namespace

std::vector<TimedNote> SettleBassPitch(const std::vector<TimedNote>& notes,
                                       const std::vector<float>& stream, double rate,
                                       const RefinedTuning& tuning, WorkerTeam* team) {
  std::vector<TimedNote> settled = notes;
  std::vector<uint8_t> tone(notes.size(), 0);
  // In parts of a few notes, each taken by the next worker free: one that the system holds up
  // keeps the others waiting no longer than a part.
  constexpr int32_t kNotesPerPart = 16;
  const int32_t count = static_cast<int32_t>(settled.size());
  const auto settle = [&](int32_t part) {
    std::vector<double> segment;
    for (int32_t i = part * kNotesPerPart; i < std::min(count, (part + 1) * kNotesPerPart); ++i) {
      tone[static_cast<size_t>(i)] = Settle(settled[static_cast<size_t>(i)], stream, rate, tuning, segment) ? 1 : 0;
    }
  };
  const int32_t parts = (count + kNotesPerPart - 1) / kNotesPerPart;
  if (team != nullptr && team->size() > 1) {
    RunParts(*team, parts, settle);
  } else {
    for (int32_t part = 0; part < parts; ++part) settle(part);
  }
  std::vector<TimedNote> kept;
  std::set<std::pair<int32_t, int64_t>> seen;  // (key, onset in steps of bassSameOnset)
  for (size_t i = 0; i < settled.size(); ++i) {
    if (tone[i] == 0) continue;
    const TimedNote& note = settled[i];
    const auto tag = std::make_pair(
        note.key, static_cast<int64_t>(std::lround(note.onset / tuning.bassSameOnsetSeconds)));
    if (!seen.insert(tag).second) continue;
    kept.push_back(note);
  }
  return kept;
}

}  // namespace tono::refined
