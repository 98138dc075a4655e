// SPDX-License-Identifier: GPL-3.0-or-later
// The note vocabulary that every layer shares: the 84 notes' frequencies and names, and the
// integer sine and cosine tables the correlations read.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/job_settings.h"

namespace tono {

inline constexpr int kSineTableSize = 512;
inline constexpr int kSemitones = 12;  // notes to an octave

// Hz, 440 * 2^((i - 45) / 12) rounded to two decimals; index 0 = C1, 45 = A4, 83 = B7.
extern const double noteFrequency[kNoteCount];
// By semitone: "B" is B-flat, "H" is B natural. The desktop program's equalizer captions.
extern const char* const noteNames[kSemitones];

inline constexpr int kFirstMidiKey = 24;  // MIDI key of note index 0 (C1): A4 = 45 = key 69

// Hz, the equal-tempered frequency of MIDI key `key` unrounded: 440 * 2^((key - 69) / 12).
inline double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// Scientific pitch names, as musicians and MIDI tools name the notes: a letter, perhaps '#' or
// 'b', and the octave, from "C1" (index 0) to "B7" (index 83); A4 = 440 Hz.
// The name of note `index` (0 to 83), with sharps for the black keys: "C1", "C#1", ... "B7".
std::string ScientificNoteName(int index);
// The note index that `text` gives: a scientific name (the letter in either case, "a4", "Bb2",
// "C#3") or a MIDI key from 24 to 107. Nothing for anything else, also a name outside C1..B7.
std::optional<int> NoteIndexFromName(std::string_view text);

// One period of sine and cosine with amplitude 64, truncated toward zero.
struct SineTables {
  int32_t sine[kSineTableSize];
  int32_t cosine[kSineTableSize];
};
// The tables, built on first use (by whichever thread comes first; the others wait for it).
const SineTables& Sines();

}  // namespace tono
