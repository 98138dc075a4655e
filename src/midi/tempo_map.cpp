// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "midi/midi_timing.h"

namespace tono {
namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr int64_t kMaxTempoMicros = 0xFFFFFF;  // the tempo event's three bytes
// A beat of the lead-in is at least this long: a tempo event cannot stop the clock.
constexpr int64_t kShortestLeadBeat = 1000;

}  // namespace

TempoMap::TempoMap(std::vector<int64_t> beatMicros) : beats_(std::move(beatMicros)) {}

TempoMap TempoMap::FromBeats(const std::vector<double>& beatSeconds, int32_t downbeat,
                             int32_t barTicks) {
  std::vector<int64_t> found;
  for (double s : beatSeconds) found.push_back(std::llround(s * kMicrosPerSecond));
  // Beats per bar as the alignment needs them: a bar line every `period` beats of the file.
  const int32_t period = barTicks / std::gcd(barTicks, kTicksPerQuarter);
  for (;;) {
    const int64_t lead = found[0];
    const int64_t first = found[1] - found[0];
    int32_t padding = lead <= 0 ? 0 : std::max<int32_t>(1, static_cast<int32_t>(std::llround(
                                                               static_cast<double>(lead) / first)));
    while ((padding + downbeat) % period != 0) ++padding;
    if (padding == 0 || lead >= padding * kShortestLeadBeat || found.size() <= 2) {
      std::vector<int64_t> beats;
      for (int32_t i = 0; i < padding; ++i) beats.push_back(lead * i / padding);
      beats.insert(beats.end(), found.begin(), found.end());
      if (beats.size() < 2) beats.push_back(beats.back() + first);
      TempoMap map(std::move(beats));
      map.firstTracked_ = padding;
      return map;
    }
    // A beat at the very start with an upbeat before it: the first beat becomes lead-in.
    found.erase(found.begin());
    downbeat = (downbeat + period - 1) % period;
  }
}

int64_t TempoMap::TickAt(int64_t micros) const {
  const auto after = std::upper_bound(beats_.begin(), beats_.end(), micros);
  int64_t beat = std::max<int64_t>(0, (after - beats_.begin()) - 1);
  beat = std::min(beat, beatsWithTempo() - 1);
  const int64_t into = micros - beats_[beat];
  const int64_t length = beats_[beat + 1] - beats_[beat];
  return beat * kTicksPerQuarter + into * kTicksPerQuarter / length;
}

int64_t TempoMap::MicrosAt(int64_t tick) const {
  const int64_t beat = std::min(tick / kTicksPerQuarter, beatsWithTempo() - 1);
  const int64_t into = tick - beat * kTicksPerQuarter;
  return beats_[beat] + into * BeatMicros(beat) / kTicksPerQuarter;
}

int32_t TempoMap::BeatMicros(int64_t beat) const {
  beat = std::min(beat, beatsWithTempo() - 1);
  return static_cast<int32_t>(std::clamp<int64_t>(beats_[beat + 1] - beats_[beat], 1,
                                                  kMaxTempoMicros));
}

double TempoMap::MeanBpm() const {
  const int64_t last = beatsWithTempo();
  const int64_t first = std::min<int64_t>(firstTracked_, last - 1);
  return 60.0 * kMicrosPerSecond * static_cast<double>(last - first) /
         static_cast<double>(beats_[last] - beats_[first]);
}

}  // namespace tono
