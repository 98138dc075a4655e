// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of a job's user settings: the dialog, the command line and their checks all
// read their ranges and defaults from here.
#pragma once

#include <cstdint>

namespace tono {

inline constexpr int32_t kAnalysisRate = 22050;  // samples per second of every analysis stream
inline constexpr int kNoteCount = 84;            // C1 (index 0) to B7 (index 83)
// Paths hold at most kPathCharacters characters. In UTF-8 a character takes up to four bytes,
// so the path fields hold that many and a zero.
inline constexpr int kPathCharacters = 255;
inline constexpr int kPathCapacity = 4 * kPathCharacters + 1;  // bytes of a path field
// The job's path fields: any path the system takes (PATH_MAX, 4096 bytes with the zero), so that
// the command line can hand the job every path it is given.
inline constexpr int kJobPathCapacity = 4096;

// The analysis that turns a recording into notes: the classic per-tick correlation, or the
// refined one (onsets per note, harmonics and drums set apart), chosen explicitly.
enum class Analysis { kClassic, kRefined };
// Their names, by Analysis, the default first: what the command line and the plugin offer.
inline constexpr const char* kAnalysisNames[] = {"classic", "refined"};
inline constexpr int32_t kAnalysisCount = sizeof kAnalysisNames / sizeof kAnalysisNames[0];
constexpr const char* AnalysisName(Analysis analysis) {
  return kAnalysisNames[static_cast<int>(analysis)];
}

struct SettingRange {
  const char* name;
  const char* unit;
  int32_t minimum;
  int32_t maximum;
  int32_t defaultValue;

  constexpr bool Contains(int32_t value) const { return value >= minimum && value <= maximum; }
};

// Time tick: the analysis step, in milliseconds; SamplesPerTick() gives it in samples.
inline constexpr SettingRange kTickMs{"time tick", "ms", 7, 200, 20};

// A tick of `tickMs` milliseconds in analysis samples, truncated: 154 to 4410 over kTickMs.
constexpr int32_t SamplesPerTick(int32_t tickMs) { return tickMs * kAnalysisRate / 1000; }
// The longest tick in samples (200 ms).
inline constexpr int32_t kMaxSamplesPerTick = SamplesPerTick(kTickMs.maximum);
// Minimal note duration: a note must last longer than this many ticks to be written.
inline constexpr SettingRange kMinDurationTicks{"minimal note duration", "ticks", 0, 10000, 2};
// Sensitivity level per note: 1000 leaves the note as it is, 0 removes it.
inline constexpr SettingRange kLevel{"sensitivity level", "per mille", 0, 1000, 1000};
// Tempo of the MIDI file: one beat lasts 60 / bpm seconds of the recording.
inline constexpr SettingRange kBpm{"tempo", "beats per minute", 20, 400, 120};

}  // namespace tono
