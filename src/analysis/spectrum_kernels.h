// The inner loops of the fast spectrum computation, over 16-bit samples.
//
// Every analysis sample lies on the 16-bit scale (8-bit input in -4096..4064, wider input in
// -32768..32767), and every table value in -63..64, so a product fits in 22 bits and pairs of
// products can be summed in 32-bit lanes; the sums wrap modulo 2^32 like those of Correlate().
// The table index of sample k depends only on k and the note, so each note gets its own row of
// sine and cosine values for the offsets of a tick instead of a division per sample.
//
// The kernels come in variants for the vector units of the processor, chosen at run time; every
// variant gives the same words as Correlate() and the turning arithmetic of the plain
// computation.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/note_tables.h"

namespace tono {

enum class SimdLevel : int32_t {
  kPortable = 0,  // plain C++
  kSse2 = 1,      // 128-bit integer multiply-adds (every x86-64 processor)
  kAvx2 = 2,      // 256-bit multiply-adds, and the turns four doubles at a time
};

// The widest level this processor runs.
SimdLevel BestSimdLevel();
bool SimdLevelRuns(SimdLevel level);
const char* SimdLevelName(SimdLevel level);

// One note's sums over one tick, as Correlate() gives them: s1 and c1 over the tick's first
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

  // Correlates `count` ticks with every note. Tick u starts at ticks + u * tickStride and holds
  // zeros after samplesPerTick; its sums go to sums[u * kNoteCount + note].
  void Correlate(const int16_t* ticks, int32_t count, NoteSums* sums) const;
  // Turns one tick's sums by the phase distance to each frame whose window holds the tick and
  // adds the contributions. `frame` holds the kFrameSumWords words of the tick's own frame; the
  // frame j ticks earlier lies j * kFrameSumWords words before it.
  void Turn(const NoteSums sums[kNoteCount], uint32_t* frame) const;

  // The weight rows and phases, read by the kernels of every level.
  struct Tables;

 private:
  std::unique_ptr<const Tables> tables_;
};

}  // namespace tono
