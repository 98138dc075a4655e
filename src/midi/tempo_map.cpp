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
// How far a beat of the file may lie from the beat found, for the tempo to stay the same.
constexpr int64_t kSteadyMicros = 12000;
constexpr std::size_t kLongestRun = 256;  // beats; bounds the work of a steady hour

// The beats with runs of nearly even beats made even: a run keeps one beat length (in whole
// microseconds) as long as every beat of it stays within kSteadyMicros of where it was found.
// A sequencer then shows a tempo change only where the playing changes, not at every beat that
// the tracking placed a frame early or late.
std::vector<int64_t> Steadied(const std::vector<int64_t>& found) {
  std::vector<int64_t> out{found[0]};
  std::size_t start = 0;
  int64_t origin = found[0];
  while (start + 1 < found.size()) {
    std::size_t end = start + 1;
    int64_t length = found[end] - origin;
    for (std::size_t next = end + 1; next < found.size() && next - start <= kLongestRun; ++next) {
      const int64_t candidate =
          std::llround(static_cast<double>(found[next] - origin) / static_cast<double>(next - start));
      bool steady = true;
      for (std::size_t k = start + 1; k <= next && steady; ++k) {
        steady = std::llabs(origin + candidate * static_cast<int64_t>(k - start) - found[k]) <=
                 kSteadyMicros;
      }
      if (!steady) break;
      end = next;
      length = candidate;
    }
    for (std::size_t k = start + 1; k <= end; ++k) {
      out.push_back(origin + length * static_cast<int64_t>(k - start));
    }
    origin = out.back();
    start = end;
  }
  return out;
}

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
      for (int32_t i = 0; i < padding; ++i) beats.push_back(lead / padding * i);
      const std::vector<int64_t> steady = Steadied(found);
      beats.insert(beats.end(), steady.begin(), steady.end());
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
