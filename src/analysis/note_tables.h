// The fixed vocabulary of the analysis (84 notes, their frequencies and names, the integer sine
// and cosine tables) and the tables that depend on the tick length: per note, how many whole
// ticks and remaining samples its window of 40 periods spans, and the phase of each offset.
#pragma once

#include <cstdint>

#include "job/byte_buffer.h"
#include "job/job_settings.h"

namespace tono {

inline constexpr int kSineTableSize = 512;
inline constexpr int kPhaseRowSize = 200;
inline constexpr int32_t kWindowSpan = 882000;  // 40 periods at 22050 samples per second

// Hz, 440 * 2^((i - 45) / 12) rounded to two decimals; index 0 = C1, 45 = A4, 83 = B7.
extern const double noteFrequency[kNoteCount];
// By semitone: "B" is B-flat, "H" is B natural.
extern const char* const noteNames[12];

// One period of sine and cosine with amplitude 64, built once by BuildSineTables().
extern int32_t sineTable[kSineTableSize];
extern int32_t cosineTable[kSineTableSize];
// Idempotent and thread-safe: the tables are built once.
void BuildSineTables();

// Window length of note i in samples: floor(882000 / noteFrequency[i]).
int32_t WindowLength(int note);

struct NoteTables {
  int32_t samplesPerTick = 0;                  // the tick length the tables were built for
  int32_t windowTicks[kNoteCount] = {};        // whole ticks in each note's window
  int32_t windowRest[kNoteCount] = {};         // samples of the window beyond those ticks
  // Entry 0: phase of windowRest samples; entry k (1..windowTicks + 1): phase of k - 1 ticks.
  double phaseSin[kNoteCount][kPhaseRowSize] = {};
  double phaseCos[kNoteCount][kPhaseRowSize] = {};
};

// Fills `tables` for ticks of `samplesPerTick` samples. Ends the job with
// "Incorrect block size & time resolution.\n" when the tick is 135 samples or shorter.
void BuildNoteTables(NoteTables& tables, int32_t samplesPerTick);

// Correlates `count` samples (cut to `windowLength`) of `samples`, starting at the byte offset
// that its `length` gives, with the note whose window is `windowLength` samples long. Both
// sums are 32-bit and wrap around.
void Correlate(const ByteBuffer& samples, int32_t count, int32_t windowLength, int32_t& sinSum,
               int32_t& cosSum);

}  // namespace tono
