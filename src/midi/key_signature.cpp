// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/key_signature.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "midi/midi_timing.h"

namespace tono {
namespace {

constexpr int kPitchClasses = 12;
constexpr int kMostAccidentals = 7;
constexpr int kFifthsFromMajorToMinor = 3;  // A minor has the signature of C major: 3 fifths up
constexpr const char kLettersByFifths[] = "FCGDAEB";  // F is -1 fifths from C, B is 5

// Ratings of each pitch class above the tonic (Krumhansl and Kessler 1982).
constexpr double kMajorProfile[kPitchClasses] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr double kMinorProfile[kPitchClasses] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The signature of a major key on pitch class `tonic`: C 0, G 1 sharp, F 1 flat; the tritone
// (F# or Gb) is written with six sharps.
int MajorSharps(int tonic) {
  const int fifths = tonic * 7 % kPitchClasses;  // C G D A E B F# C# G# D# A# F: 0..11 fifths up
  return fifths <= 6 ? fifths : fifths - kPitchClasses;
}

double Correlation(const double (&histogram)[kPitchClasses], const double (&profile)[kPitchClasses],
                   int tonic) {
  double meanH = 0, meanP = 0;
  for (int i = 0; i < kPitchClasses; ++i) {
    meanH += histogram[i] / kPitchClasses;
    meanP += profile[i] / kPitchClasses;
  }
  double cross = 0, powerH = 0, powerP = 0;
  for (int i = 0; i < kPitchClasses; ++i) {
    const double h = histogram[(tonic + i) % kPitchClasses] - meanH;
    const double p = profile[i] - meanP;
    cross += h * p;
    powerH += h * h;
    powerP += p * p;
  }
  return powerH > 0 ? cross / std::sqrt(powerH * powerP) : 0.0;
}

}  // namespace

std::optional<KeySignature> KeyFromName(std::string_view name) {
  KeySignature key;
  if (!name.empty() && name.back() == 'm') {
    key.minor = true;
    name.remove_suffix(1);
  }
  if (name.empty() || name.size() > 2) return std::nullopt;
  const char* letter = std::strchr(kLettersByFifths, name[0]);
  if (letter == nullptr || name[0] == '\0') return std::nullopt;
  int fifths = static_cast<int>(letter - kLettersByFifths) - 1;
  if (name.size() == 2) {
    if (name[1] == '#') {
      fifths += kMostAccidentals;
    } else if (name[1] == 'b') {
      fifths -= kMostAccidentals;
    } else {
      return std::nullopt;
    }
  }
  if (key.minor) fifths -= kFifthsFromMajorToMinor;
  if (std::abs(fifths) > kMostAccidentals) return std::nullopt;
  key.sharps = static_cast<int8_t>(fifths);
  return key;
}

std::string KeyName(const KeySignature& key) {
  const int fifths = key.sharps + (key.minor ? kFifthsFromMajorToMinor : 0);
  const int letter = ((fifths + 1) % 7 + 7) % 7;
  const int accidentals = FloorDiv(fifths + 1, 7);
  std::string name(1, kLettersByFifths[letter]);
  if (accidentals > 0) name += "-sharp";  // a signature names at most one accidental
  if (accidentals < 0) name += "-flat";
  return name + (key.minor ? " minor" : " major");
}

KeySignature FindKey(const std::vector<MidiNote>& notes) {
  double histogram[kPitchClasses] = {};
  for (const MidiNote& note : notes) {
    // Each note counts once, and once more per beat it is held: the ends that an analysis finds
    // vary more than the starts.
    histogram[note.key % kPitchClasses] +=
        1.0 + static_cast<double>(note.offTick - note.onTick) / kTicksPerQuarter;
  }
  KeySignature best;
  double bestScore = -2.0;
  for (int tonic = 0; tonic < kPitchClasses; ++tonic) {
    for (const bool minor : {false, true}) {
      const double score =
          Correlation(histogram, minor ? kMinorProfile : kMajorProfile, tonic);
      if (score > bestScore) {
        bestScore = score;
        const int relativeMajor = minor ? (tonic + kFifthsFromMajorToMinor) % kPitchClasses : tonic;
        best = {static_cast<int8_t>(MajorSharps(relativeMajor)), minor};
      }
    }
  }
  return best;
}

}  // namespace tono
