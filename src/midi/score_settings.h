// SPDX-License-Identifier: GPL-3.0-or-later
// What makes a MIDI file read as a score: how the notes are laid out on tracks, the instrument,
// the metre, the key, and whether the tempo follows the beats found in the recording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tono {

// voices: the ten voice tracks of the classic layout (the k-th strongest note); single: every
// note on one track and channel; piano: a grand staff, the keys from middle C up on the right
// hand's track, those below on the left hand's, both on channel 1 (one instrument).
enum class TrackLayout { kVoices, kSingle, kPiano };
inline constexpr const char* kTrackLayoutNames[] = {"voices", "single", "piano"};
std::optional<TrackLayout> TrackLayoutFromName(std::string_view name);

inline constexpr uint8_t kMiddleC = 60;  // the piano layout's split: this key is the right hand's

// A time signature: `beats` notes of 1/`unit` per bar.
struct Meter {
  uint8_t beats = 4;
  uint8_t unit = 4;  // 1, 2, 4, 8, 16 or 32

  // The bar's length in MIDI ticks of `ticksPerQuarter`.
  int32_t BarTicks(int32_t ticksPerQuarter) const { return beats * ticksPerQuarter * 4 / unit; }
  bool operator==(const Meter&) const = default;
};
// "3/4", "6/8": 1 to 32 beats of a unit 1 to 32 that is a power of two; nothing otherwise.
std::optional<Meter> MeterFromName(std::string_view name);

// A key signature: sharps (negative: flats), major or minor.
struct KeySignature {
  int8_t sharps = 0;
  bool minor = false;
  bool operator==(const KeySignature&) const = default;
};

struct ScoreSettings {
  std::optional<TrackLayout> tracks;  // none: the analysis' own (classic voices, refined single)
  int32_t program = 0;                // General MIDI program 1..128; 0: no program change
  Meter meter;
  KeySignature key;     // C major unless given
  bool findKey = false;  // --key auto: the key of the notes replaces `key`
  bool followBeats = false;  // --bpm auto: the tempo map follows the beats of the recording
};

}  // namespace tono
