// The note vocabulary that every layer shares: the 84 notes' frequencies and names, and the
// integer sine and cosine tables the correlations read.
#pragma once

#include <cstdint>

#include "base/job_settings.h"

namespace tono {

inline constexpr int kSineTableSize = 512;

// Hz, 440 * 2^((i - 45) / 12) rounded to two decimals; index 0 = C1, 45 = A4, 83 = B7.
extern const double noteFrequency[kNoteCount];
// By semitone: "B" is B-flat, "H" is B natural.
extern const char* const noteNames[12];

// One period of sine and cosine with amplitude 64, built once by BuildSineTables().
extern int32_t sineTable[kSineTableSize];
extern int32_t cosineTable[kSineTableSize];
// Idempotent and thread-safe: the tables are built once.
void BuildSineTables();

}  // namespace tono
