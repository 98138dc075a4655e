// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_timing.h"

namespace tono {
namespace {

constexpr int64_t kMicrosecondsPerMinute = 60000000;
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// 92 / 91.875 in whole numbers: the default tick over the file's clock.
constexpr int64_t kStretchedSamples = 736;
constexpr int64_t kRecordedSamples = 735;

}  // namespace

std::optional<int32_t> GridTicksFromName(std::string_view name) {
  for (const QuantizeGrid& grid : kQuantizeGrids) {
    if (name == grid.name) return grid.ticks;
  }
  return std::nullopt;
}

int32_t TempoMicroseconds(const MidiTiming& timing) {
  // Adding half the divisor rounds to nearest: 110 bpm gives 545455, where plain division would
  // give 545454.
  return static_cast<int32_t>((kMicrosecondsPerMinute + timing.bpm / 2) / timing.bpm);
}

int64_t MicrosOfSamples(int64_t samples) { return samples * kMicrosecondsPerSecond / kAnalysisRate; }

int32_t MidiTickOf(int32_t time, const MidiTiming& timing) {
  // The map is asked first because `bpm` keeps its default value when nobody sets it.
  if (timing.tempoMap) return static_cast<int32_t>(timing.tempoMap->TickAt(MicrosOfSamples(time)));
  if (timing.bpm == kBpm.defaultValue) return time / kSamplesPerMidiTick;
  // ticks = seconds * 1000000 * division / tempo, in integers: exact for any recording.
  const int64_t scaled = static_cast<int64_t>(time) * kMicrosecondsPerSecond * kTicksPerQuarter;
  // Both products need 64 bits. The divisor uses the rounded tempo that SecondsOfTick() also uses,
  // so the two agree: at 60 bpm, sample 22050 is tick 120.
  return static_cast<int32_t>(scaled / (static_cast<int64_t>(kAnalysisRate) * TempoMicroseconds(timing)));
}

int32_t PlayedTime(int64_t samples, const MidiTiming& timing) {
  if (timing.tempoMap || timing.bpm != kBpm.defaultValue) return static_cast<int32_t>(samples);
  // Sample 22050, one second, becomes 22080, which MidiTickOf() divides by 92 to get tick 240;
  // unstretched it would give 239.
  return static_cast<int32_t>((samples * kStretchedSamples + kRecordedSamples / 2) /
                              kRecordedSamples);
}

int32_t RecordingTime(int32_t playedTime, const MidiTiming& timing) {
  // This condition must stay the same as in PlayedTime(), or times would be shrunk that were never
  // stretched.
  if (timing.tempoMap || timing.bpm != kBpm.defaultValue) return playedTime;
  // Rounding to nearest recovers the exact sample for non-negative times: 22080 gives 22050 again.
  return static_cast<int32_t>((int64_t{playedTime} * kRecordedSamples + kStretchedSamples / 2) /
                              kStretchedSamples);
}

double SecondsOfTick(int64_t tick, const MidiTiming& timing) {
  if (timing.tempoMap) {
    return static_cast<double>(timing.tempoMap->MicrosAt(tick)) / kMicrosecondsPerSecond;
  }
  // The tick becomes a double before the multiplication, so the product can't overflow an integer.
  return static_cast<double>(tick) * TempoMicroseconds(timing) /
         (static_cast<double>(kTicksPerQuarter) * kMicrosecondsPerSecond);
}

}  // namespace tono
