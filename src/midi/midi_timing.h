// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI file's clock: its tempo, how the analysis samples of an event become MIDI ticks, and
// the grids that note times may be snapped to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/job_settings.h"
#include "midi/tempo_map.h"

namespace tono {

inline constexpr int32_t kTicksPerQuarter = 120;  // the file's division
// At the default tempo one MIDI tick is 92 analysis samples: 91.875 (a 240th of a second)
// rounded, as the files have always been written.
inline constexpr int32_t kSamplesPerMidiTick = 92;

struct MidiTiming {
  int32_t bpm = kBpm.defaultValue;  // beats (quarter notes) per minute, within kBpm
  int32_t gridTicks = 0;            // MIDI ticks between grid lines; 0: times are not snapped
  // The beats of the recording, when the tempo follows them: then `bpm` is unused, and the
  // ticks and seconds are the map's.
  const TempoMap* tempoMap = nullptr;  // owned by whoever fills it in, for as long as it is used
};

// A grid that --quantize names: "1/16" is a sixteenth note, "1/8t" an eighth-note triplet.
struct QuantizeGrid {
  const char* name;
  int32_t ticks;  // at kTicksPerQuarter ticks per quarter note
};
inline constexpr QuantizeGrid kQuantizeGrids[] = {
    {"1/4", 120}, {"1/8", 60}, {"1/16", 30}, {"1/32", 15}, {"1/8t", 40}, {"1/16t", 20}};

// The grid's step in ticks, or nothing for a name of no grid.
std::optional<int32_t> GridTicksFromName(std::string_view name);

// Microseconds per quarter note, as the tempo event gives them: 60000000 / bpm, rounded.
int32_t TempoMicroseconds(const MidiTiming& timing);

// The MIDI tick of analysis sample `time` (22050 per second). At the default tempo time / 92;
// at any other, the last tick at or before `time` on the file's own clock, so that a beat lasts
// 60 / bpm seconds of the recording; with a tempo map, the map's tick of that moment.
int32_t MidiTickOf(int32_t time, const MidiTiming& timing);

// Microseconds of `samples` analysis samples, truncated.
int64_t MicrosOfSamples(int64_t samples);

// Seconds from the start of the MIDI file to `tick`, as a MIDI player counts them.
double SecondsOfTick(int64_t tick, const MidiTiming& timing);

// The event time at which an event at analysis sample `samples` plays at that moment of the
// recording. At the default tempo the 92-sample tick is 0.14 % longer than the file's clock
// (91.875), so the time is stretched by 736 / 735, to the nearest sample; at any other tempo
// MidiTickOf() is exact (so is a tempo map's) and the time is `samples` itself. The classic analysis writes its
// events unstretched, as it always has.
int32_t PlayedTime(int64_t samples, const MidiTiming& timing);
// The analysis sample of an event time that PlayedTime() gave.
int32_t RecordingTime(int32_t playedTime, const MidiTiming& timing);

}  // namespace tono
