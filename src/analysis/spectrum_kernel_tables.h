// SPDX-License-Identifier: GPL-3.0-or-later
// What the spectrum kernels of every instruction level share: the weights and phases built for
// one tick length, the sizes they are laid out by, and the table of one level's functions.
// Internal to the kernels (spectrum_kernels*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/spectrum_frame.h"
#include "analysis/spectrum_kernels.h"

namespace tono {

using KernelTables = SpectrumKernels::Tables;

// The kernels of one instruction level, the functions behind SpectrumKernels' operations of
// the same names. The level is chosen once, when the kernels are built.
struct KernelFunctions {
  void (*correlate)(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums);
  void (*turn)(const KernelTables& t, const NoteSums* sums, int32_t count, uint32_t* words,
               int32_t rowLength, int32_t frame);
  void (*gatherRows)(const uint32_t* words, int32_t rowLength, int32_t frames, uint32_t* rows,
                     int32_t rowStride);
  void (*magnitudes)(const KernelTables& t, SpectrumFrame& frame);
};

// A zeroed block of bytes that starts on a cache line, so that vector loads never straddle one.
class AlignedBytes {
 public:
  static constexpr std::size_t kAlignment = 64;

  void Assign(std::size_t bytes) {
    storage_.assign(bytes + kAlignment, 0);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.data());
    offset_ = (kAlignment - at % kAlignment) % kAlignment;
  }
  int8_t* data() { return storage_.data() + offset_; }
  const int8_t* data() const { return storage_.data() + offset_; }

 private:
  std::vector<int8_t> storage_;
  std::size_t offset_ = 0;
};

struct SpectrumKernels::Tables {
  const KernelFunctions* functions = nullptr;  // the kernels of `level`
  struct Note {
    int32_t headVectors;  // vectors of the head: from the tick's start over windowRest samples
    int32_t restFirst;    // the tick's vector where the rest begins (windowRest / 16)
    int32_t restVectors;  // vectors of the rest, to the end of the tick (0 without a rest)
    int32_t row;          // first byte of the note's weights
    int32_t ticks;        // windowTicks: the head ends the window of the frame this many back
    int32_t turns;        // frames before the tick's own that take the whole tick: ticks - 1, or 0
    int32_t turnRow;      // entry 0 of the note's row in turnSin and turnCos
  };

  SimdLevel level = SimdLevel::kPortable;
  int32_t samplesPerTick = 0;
  int32_t tickStride = 0;
  int32_t reach = 0;
  Note note[kNoteCount] = {};
  // The notes in the order the correlation takes them: by the lengths of their head and rest,
  // so that loops of the same length follow each other and their ends are well predicted.
  int32_t order[kNoteCount] = {};
  // Per note, the table values that multiply the tick's samples, as 8-bit numbers (they lie in
  // -63..64), in blocks of one vector: 16 sine values, then the 16 cosine values. First the
  // head's blocks, lane k of block v for sample 16 v + k (0 from windowRest on); then the
  // rest's, lane k of block m for sample 16 (restFirst + m) + k, whose offset in the rest is
  // that sample's less windowRest (0 before windowRest and after the tick).
  AlignedBytes weights;
  // For the plain C++ kernels only: the same values as 16-bit numbers, the sine and the cosine
  // apart, at half the byte offsets of the blocks (16 values per block in each).
  std::vector<int16_t> plainSine;
  std::vector<int16_t> plainCosine;
  // The phase of the window's whole ticks, which turns the head to the frame it ends, and the
  // phase of windowRest samples, which turns the rest to the start of the tick.
  alignas(32) double headSin[kNoteCount] = {};
  alignas(32) double headCos[kNoteCount] = {};
  alignas(32) double restSin[kNoteCount] = {};
  alignas(32) double restCos[kNoteCount] = {};
  // The window lengths, which the magnitudes are divided by.
  alignas(32) double windowLength[kNoteCount] = {};
  // All ones for the notes whose window spans a whole tick: only they add the whole tick.
  alignas(32) int32_t wholeTick[kNoteCount] = {};
  // Per note, the phases of the frames that take the whole tick, earliest first: entry q is
  // the phase of ticks - 1 - q ticks, for q = 0 .. turns - 1, so entry q goes to the frame
  // ticks - 1 - q ticks before the tick's own. Zeros before and after the entries let the
  // kernels run over whole vectors for any of the ticks of a call.
  std::vector<double> turnSin;
  std::vector<double> turnCos;
};

// The widest vector holds 16 samples; ticks are padded to whole vectors of it.
inline constexpr int32_t kVectorSamples = 16;
// A block of weights: 16 sine values and 16 cosine values, a byte each.
inline constexpr int32_t kBlockBytes = 2 * kVectorSamples;
// Four doubles to a vector: the turns take four notes, frames or ticks at a time.
inline constexpr int32_t kTurnLanes = 4;
// Zeros before each note's row of turn phases: a tick after the first reads the row from up to
// kMaxTurnTicks - 1 entries before its start.
inline constexpr int32_t kTurnFront = kMaxTurnTicks - 1;
static_assert(kTurnPadding == kTurnLanes - 1, "a vector of turns reaches 3 frames past its last");

inline int32_t RoundUp(int32_t value, int32_t step) {
  return (value + step - 1) / step * step;
}

// Calls correlate(x, note, sums) for every tick and note, x being the tick's samples and sums
// the NoteSums to fill.
template <typename NoteCorrelation>
void EachTickAndNote(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums,
                     NoteCorrelation correlate) {
  for (int32_t u = 0; u < count; ++u) {
    const int16_t* x = ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride;
    for (int i = 0; i < kNoteCount; ++i) correlate(x, t.note[i], sums[i * kMaxTurnTicks + u]);
  }
}

// The plain C++ kernels (spectrum_kernels_portable.cpp), which the vector levels fall back on
// for what they do not do faster.
void CorrelatePortable(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums);
void TurnPortable(const KernelTables& t, const NoteSums* sums, int32_t count, uint32_t* words,
                  int32_t rowLength, int32_t frame);
void GatherRowsPortable(const uint32_t* words, int32_t rowLength, int32_t frames, uint32_t* rows,
                        int32_t rowStride);
void MagnitudesPortable(const KernelTables& t, SpectrumFrame& frame);
bool NarrowSamplesPortable(const int32_t* in, int32_t count, int16_t* out);
extern const KernelFunctions kPortableKernels;

#if defined(__x86_64__)
// The x86 kernels (spectrum_kernels_x86.cpp): SSE2, which every x86-64 processor runs, and AVX2.
bool NarrowSamplesSse2(const int32_t* in, int32_t count, int16_t* out);
extern const KernelFunctions kSse2Kernels;
extern const KernelFunctions kAvx2Kernels;
#endif

}  // namespace tono
