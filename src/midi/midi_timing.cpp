#include "midi/midi_timing.h"

namespace tono {
namespace {

constexpr int64_t kMicrosecondsPerMinute = 60000000;
constexpr int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

std::optional<int32_t> GridTicksFromName(std::string_view name) {
  for (const QuantizeGrid& grid : kQuantizeGrids) {
    if (name == grid.name) return grid.ticks;
  }
  return std::nullopt;
}

int32_t TempoMicroseconds(const MidiTiming& timing) {
  return static_cast<int32_t>((kMicrosecondsPerMinute + timing.bpm / 2) / timing.bpm);
}

int32_t MidiTickOf(int32_t time, const MidiTiming& timing) {
  if (timing.bpm == kBpm.defaultValue) return time / kSamplesPerMidiTick;
  // ticks = seconds * 1000000 * division / tempo, in integers: exact for any recording.
  const int64_t scaled = static_cast<int64_t>(time) * kMicrosecondsPerSecond * kTicksPerQuarter;
  return static_cast<int32_t>(scaled / (static_cast<int64_t>(kAnalysisRate) * TempoMicroseconds(timing)));
}

double SecondsOfTick(int64_t tick, const MidiTiming& timing) {
  return static_cast<double>(tick) * TempoMicroseconds(timing) /
         (static_cast<double>(kTicksPerQuarter) * kMicrosecondsPerSecond);
}

}  // namespace tono
