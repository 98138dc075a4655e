// SPDX-License-Identifier: GPL-3.0-or-later
// The inner loops of the fast spectrum computation, over 16-bit samples.
//
// Every analysis sample lies on the 16-bit scale (8-bit input in -4096..4064, wider input in
// -32768..32767), and every table value in -63..64, so a product fits in 22 bits and pairs of
// products can be summed in 32-bit lanes; the sums wrap modulo 2^32 like those of the plain
// correlation, one sample after the other, that the tests hold the kernels against.
// The table index of sample k depends only on k and the note, so each note gets its own row of
// sine and cosine values for the offsets of a tick instead of a division per sample.
//
// The kernels come in variants for the vector units of the processor, chosen at run time; every
// variant gives the same words as the plain correlation and turning arithmetic.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/note_tables.h"
#include "analysis/simd_level.h"
#include "analysis/spectrum_frame.h"

namespace tono {

// One note's sums over one tick, as the plain correlation gives them: s1 and c1 over the tick's first
// windowRest samples, s2 and c2 over the rest of the tick, phase counted from sample
// windowRest (both 0 when the window is shorter than a tick).
struct alignas(16) NoteSums {
  int32_t s1;
  int32_t c1;
  int32_t s2;
  int32_t c2;
};

// The words of a frame that the turned sums go to: sinSum[84], then cosSum[84].
inline constexpr int32_t kFrameSumWords = 2 * kNoteCount;
// Frames after a tick's own that Turn() may add zeros to, a vector's worth of padding.
inline constexpr int32_t kTurnPadding = 3;
// The most ticks that one call of Turn() takes.
inline constexpr int32_t kMaxTurnTicks = 12;

class SpectrumKernels {
 public:
  // The weights and phases for the tick length of `tables`, for kernels of `level`; a level
  // that this processor does not run is lowered to BestSimdLevel(). Throws std::bad_alloc.
  SpectrumKernels(const NoteTables& tables, SimdLevel level);
  ~SpectrumKernels();
  SpectrumKernels(const SpectrumKernels&) = delete;
  SpectrumKernels& operator=(const SpectrumKernels&) = delete;

  SimdLevel level() const;
  int32_t samplesPerTick() const;
  // Samples held per tick: samplesPerTick, then zeros to a whole number of vectors and one more.
  int32_t tickStride() const;
  // The most whole ticks a window spans: a tick adds to its own frame and up to this many before.
  int32_t reach() const;

  // Correlates `count` ticks (at most kMaxTurnTicks) with every note. Tick u starts at
  // ticks + u * tickStride and holds zeros after samplesPerTick; its sums go to
  // sums[note * kMaxTurnTicks + u].
  void Correlate(const int16_t* ticks, int32_t count, NoteSums* sums) const;
  // Turns the sums of `count` consecutive ticks (at most kMaxTurnTicks, laid out as Correlate()
  // writes them, the places of the ticks from `count` to the next multiple of 4 holding zeros)
  // by the phase distance to each frame whose window holds the tick and adds the contributions.
  // `words` holds a row of `rowLength` words, one per frame, for each of the kFrameSumWords sums
  // (sinSum[0..83], then cosSum[0..83]); `frame` is the index of the first tick's own frame in
  // the rows, tick u's is frame + u, and the frame j ticks before it has index frame + u - j.
  // Indices frame - reach() .. frame + count - 1 + kTurnPadding are written (the padding with
  // zeros added).
  void Turn(const NoteSums* sums, int32_t count, uint32_t* words, int32_t rowLength,
            int32_t frame) const;

  // From the words that Turn() adds to, the first `frames` frames as rows of kFrameSumWords
  // words, `rowStride` words apart: rows[g * rowStride + w] = words[w * rowLength + g]. With a
  // stride of a whole frame record the rows are the sums of consecutive SpectrumFrames.
  void GatherRows(const uint32_t* words, int32_t rowLength, int32_t frames, uint32_t* rows,
                  int32_t rowStride = kFrameSumWords) const;

  // Sets the frame's magnitudes from its sums: magnitude[i] = trunc(sqrt(sinSum[i]^2 +
  // cosSum[i]^2) / W) in double, W being the note's window length.
  void Magnitudes(SpectrumFrame& frame) const;

  // The size of the weights for ticks of `samplesPerTick` samples, as an allocation failure
  // reports it: two bytes per note and sample of a tick, and a block of weights more.
  static int64_t WeightBytes(int32_t samplesPerTick);

  // Writes `count` samples as 16-bit numbers; false (and `out` unusable) when one does not fit.
  static bool NarrowSamples(const int32_t* in, int32_t count, int16_t* out);

  // The weight rows and phases, read by the kernels of every level.
  struct Tables;

 private:
  std::unique_ptr<const Tables> tables_;
};

}  // namespace tono
