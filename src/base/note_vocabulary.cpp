// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/note_vocabulary.h"

#include <charconv>
#include <cmath>

namespace tono {
namespace {

// The sine tables use their own approximation of 2 pi (the phase rows another); both are part
// of the results, so neither may be replaced by the exact value.
constexpr double kSineTableTwoPi = 6.283184;
constexpr double kTableAmplitude = 64.0;

constexpr int kFirstOctave = 1;  // scientific octave of note index 0
constexpr const char* kSharpNames[kSemitones] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};
// Semitones above C of the letters A to G.
constexpr int kLetterSemitone[] = {9, 11, 0, 2, 4, 5, 7};

bool ParseDigits(std::string_view text, int& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end;
}

}  // namespace

// Stored as rounded constants: every table and result downstream depends on these exact values.
const double noteFrequency[kNoteCount] = {
    // C1 .. H1
    32.70,
    34.65,
    36.71,
    38.89,
    41.20,
    43.65,
    46.25,
    49.00,
    51.91,
    55.00,
    58.27,
    61.74,
    // C2 .. H2
    65.41,
    69.30,
    73.42,
    77.78,
    82.41,
    87.31,
    92.50,
    98.00,
    103.83,
    110.00,
    116.54,
    123.47,
    // C3 .. H3
    130.81,
    138.59,
    146.83,
    155.56,
    164.81,
    174.61,
    185.00,
    196.00,
    207.65,
    220.00,
    233.08,
    246.94,
    // C4 .. H4
    261.63,
    277.18,
    293.66,
    311.13,
    329.63,
    349.23,
    369.99,
    392.00,
    415.30,
    440.00,
    466.16,
    493.88,
    // C5 .. H5
    523.25,
    554.37,
    587.33,
    622.25,
    659.26,
    698.46,
    739.99,
    783.99,
    830.61,
    880.00,
    932.33,
    987.77,
    // C6 .. H6
    1046.50,
    1108.73,
    1174.66,
    1244.51,
    1318.51,
    1396.91,
    1479.98,
    1567.98,
    1661.22,
    1760.00,
    1864.66,
    1975.53,
    // C7 .. H7
    2093.00,
    2217.46,
    2349.32,
    2489.02,
    2637.02,
    2793.83,
    2959.96,
    3135.96,
    3322.44,
    3520.00,
    3729.31,
    3951.07,
};

const char* const noteNames[kSemitones] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"};

std::string ScientificNoteName(int index) {
  return std::string(kSharpNames[index % kSemitones]) +
         std::to_string(index / kSemitones + kFirstOctave);
}

std::optional<int> NoteIndexFromName(std::string_view text) {
  int value = 0;
  if (ParseDigits(text, value)) {
    if (value < kFirstMidiKey || value >= kFirstMidiKey + kNoteCount) return std::nullopt;
    return value - kFirstMidiKey;
  }
  if (text.size() < 2) return std::nullopt;
  const char letter = static_cast<char>(text.front() | 0x20);  // lower case
  if (letter < 'a' || letter > 'g') return std::nullopt;
  int semitone = kLetterSemitone[letter - 'a'];
  text.remove_prefix(1);
  if (text.front() == '#' || text.front() == 'b') {
    semitone += text.front() == '#' ? 1 : -1;
    text.remove_prefix(1);
  }
  int octave = 0;
  if (!ParseDigits(text, octave) || octave > kFirstOctave + kNoteCount / kSemitones) {
    return std::nullopt;
  }
  const int index = (octave - kFirstOctave) * kSemitones + semitone;
  if (index < 0 || index >= kNoteCount) return std::nullopt;
  return index;
}

const SineTables& Sines() {
  static const SineTables tables = [] {
    SineTables built{};
    for (int k = 0; k < kSineTableSize; ++k) {
      const double angle = k * kSineTableTwoPi * (1.0 / kSineTableSize);
      built.sine[k] = static_cast<int32_t>(kTableAmplitude * std::sin(angle));
      built.cosine[k] = static_cast<int32_t>(kTableAmplitude * std::cos(angle));
    }
    return built;
  }();
  return tables;
}

}  // namespace tono
