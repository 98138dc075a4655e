// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum kernels' tables for one tick length, and the choice of the instruction level:
// made once, when the kernels are built, into the table of that level's functions.
#include "analysis/spectrum_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/spectrum_kernel_tables.h"

namespace tono {
namespace {

// Builds the per-note weight and phase tables for one tick length and runs the kernels of one
// instruction level over them. The constructor settles the level first, then gives each note its
// place in the shared arrays, and only then fills the weights and phases, since the filling
// depends on those places. Afterwards the tables are const, and the member functions pass them to
// the functions of the chosen level. Data goes from Correlate(), which makes sums per tick and
// note, to Turn(), which adds them into the frames' words, then through GatherRows() into frame
// rows, whose magnitudes Magnitudes() sets.
const KernelFunctions& FunctionsOf(SimdLevel level) {
  switch (level) {
#if defined(__x86_64__)
    case SimdLevel::kAvx2:
      return kAvx2Kernels;
    case SimdLevel::kSse2:
      return kSse2Kernels;
#endif
    default:
      return kPortableKernels;
  }
}

}  // namespace

bool SimdLevelRuns(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPortable:
      return true;
#if defined(__x86_64__)
    case SimdLevel::kSse2:
      return true;
    case SimdLevel::kAvx2:
      // Asked at run time, because the AVX2 functions are built into every x86-64 binary and would
      // stop a processor without AVX2 with an illegal instruction.
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

SimdLevel BestSimdLevel() {
  // The list runs from the most to the least preferred level and the first that runs wins, so a
  // new level has to be put in at its rank.
  for (SimdLevel level : {SimdLevel::kAvx2, SimdLevel::kSse2}) {
    if (SimdLevelRuns(level)) return level;
  }
  return SimdLevel::kPortable;
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kSse2:
      return "sse2";
    case SimdLevel::kAvx2:
      return "avx2";
    default:
      return "portable";
  }
}

SpectrumKernels::SpectrumKernels(const NoteTables& noteTables, SimdLevel level) {
  auto t = std::make_unique<KernelTables>();
  // Set before anything that depends on it: both the function table and the portable copies of the
  // weights follow this stored level, not the requested one.
  t->level = SimdLevelRuns(level) ? level : BestSimdLevel();
  t->functions = &FunctionsOf(t->level);
  const int32_t spt = noteTables.samplesPerTick;
  t->samplesPerTick = spt;
  // The kernels read whole vectors, so the last one may run past the tick into the zeros. A tick
  // of 441 samples gets 448 + 16 = 464.
  t->tickStride = RoundUp(spt, kVectorSamples) + kVectorSamples;
  t->reach = *std::max_element(noteTables.windowTicks, noteTables.windowTicks + kNoteCount);

  int32_t turnEntries = 0;
  for (int i = 0; i < kNoteCount; ++i) {
    const int32_t n = noteTables.windowTicks[i];
    const int32_t r = noteTables.windowRest[i];
    KernelTables::Note& note = t->note[i];
    // Head and rest may share a vector. With r = 100 and spt = 441 the head takes 7 vectors
    // (samples 0 to 111) and the rest starts at vector 6 and takes 28 - 6 = 22. In the shared
    // vector 6, lanes 0 to 3 have weights only in the head's block and the others only in the
    // rest's.
    note.headVectors = (r + kVectorSamples - 1) / kVectorSamples;
    note.restFirst = r / kVectorSamples;
    note.restVectors = n > 0 ? (spt + kVectorSamples - 1) / kVectorSamples - note.restFirst : 0;
    note.ticks = n;
    // A window of n whole ticks needs n - 1 stored turns: the tick's own frame takes the sums
    // unturned, and the frame n back takes only the head, with its own phase.
    note.turns = std::max(n - 1, 0);
    // Each row has zero entries before and after it, because TurnAvx2() reads the phases shifted
    // by up to three ticks and in whole vectors. Four turns take 4 + 12 - 1 = 15 entries, rounded
    // up to 16, behind the front.
    note.turnRow = turnEntries + kTurnFront;
    turnEntries += kTurnFront + RoundUp(note.turns + kMaxTurnTicks - 1, kTurnLanes);

    // The head goes n ticks back, hence entry n + 1; entry 0 turns the rest back to the start of
    // the tick.
    t->headSin[i] = noteTables.phaseSin[i][n + 1];
    t->headCos[i] = noteTables.phaseCos[i][n + 1];
    t->restSin[i] = noteTables.phaseSin[i][0];
    t->restCos[i] = noteTables.phaseCos[i][0];
    t->wholeTick[i] = n > 0 ? -1 : 0;
    t->windowLength[i] = n * spt + r;
  }

  for (int i = 0; i < kNoteCount; ++i) t->order[i] = i;
  // Only the place of the rows and the order of the work follow this sort; sums and words stay
  // indexed by note number.
  std::stable_sort(t->order, t->order + kNoteCount, [&](int32_t x, int32_t y) {
    const KernelTables::Note& a = t->note[x];
    const KernelTables::Note& b = t->note[y];
    return a.headVectors != b.headVectors ? a.headVectors < b.headVectors
                                          : a.restVectors < b.restVectors;
  });
  // The rows lie in that order too, so that the correlation reads them front to back.
  int32_t blocks = 0;
  for (const int32_t i : t->order) {
    KernelTables::Note& note = t->note[i];
    // A byte offset. The rest's blocks follow the head's directly, and the kernels find them by
    // skipping headVectors blocks.
    note.row = blocks * kBlockBytes;
    blocks += note.headVectors + note.restVectors;
  }

  // Whole blocks get multiplied, so the lanes that put() leaves alone must hold zero.
  t->weights.Assign(static_cast<std::size_t>(blocks) * kBlockBytes);
  std::vector<int32_t> index(static_cast<std::size_t>(spt));
  const SineTables& sines = Sines();
  for (int i = 0; i < kNoteCount; ++i) {
    const KernelTables::Note& note = t->note[i];
    const int32_t r = noteTables.windowRest[i];
    // The table index of each offset k of a part, (k * 20480 / W) mod 512, with the quotient
    // carried from one offset to the next rather than divided anew.
    const int32_t w = WindowLength(i);
    // For w = 3000, step is 6 and stepRest 2480. Offset 2 reaches quotient 12 and remainder 4960,
    // which carries to 13 and 1960, just as 40960 / 3000 gives 13. Both addends stay below w, so
    // one subtraction is enough.
    const int32_t step = kIndexSpan / w;
    const int32_t stepRest = kIndexSpan % w;
    // Head and rest both count their offsets from 0, so one index list as long as the longer part
    // serves both.
    const int32_t offsets = std::max(r, note.restVectors > 0 ? spt - r : 0);
    int32_t quotient = 0;
    int32_t remainder = 0;
    for (int32_t k = 0; k < offsets; ++k) {
      index[k] = quotient % kSineTableSize;
      quotient += step;
      remainder += stepRest;
      if (remainder >= w) {
        remainder -= w;
        ++quotient;
      }
    }
    // Lane `lane` of block `block` takes the weights of the offset k from the part's start.
    const auto put = [&](int32_t block, int32_t lane, int32_t k) {
      int8_t* to = t->weights.data() + note.row + block * kBlockBytes + lane;
      to[0] = static_cast<int8_t>(sines.sine[index[k]]);
      to[kVectorSamples] = static_cast<int8_t>(sines.cosine[index[k]]);
    };
    for (int32_t k = 0; k < r; ++k) put(k / kVectorSamples, k % kVectorSamples, k);
    // The lane follows the sample's place in the tick, while the phase counts from r. With r =
    // 100, sample 100 goes to lane 4 of the first rest block with offset 0.
    for (int32_t at = std::max(r, note.restFirst * kVectorSamples);
         at < spt && note.restVectors > 0; ++at) {
      put(note.headVectors + at / kVectorSamples - note.restFirst, at % kVectorSamples, at - r);
    }
  }

  // Only CorrelatePortable() reads these widened copies, so it must not be given tables built for
  // another level, where they stay empty.
  if (t->level == SimdLevel::kPortable) {
    t->plainSine.resize(static_cast<std::size_t>(blocks) * kVectorSamples);
    t->plainCosine.resize(static_cast<std::size_t>(blocks) * kVectorSamples);
    for (int32_t b = 0; b < blocks; ++b) {
      for (int32_t k = 0; k < kVectorSamples; ++k) {
        t->plainSine[b * kVectorSamples + k] = t->weights.data()[b * kBlockBytes + k];
        t->plainCosine[b * kVectorSamples + k] =
            t->weights.data()[b * kBlockBytes + kVectorSamples + k];
      }
    }
  }

  t->turnSin.assign(static_cast<std::size_t>(turnEntries), 0.0);
  t->turnCos.assign(static_cast<std::size_t>(turnEntries), 0.0);
  for (int i = 0; i < kNoteCount; ++i) {
    const KernelTables::Note& note = t->note[i];
    // With 5 ticks, q = 0 is the frame 4 back (phase entry 5) and q = 3 the frame 1 back (entry
    // 2), so rising q means rising frames.
    for (int32_t q = 0; q < note.turns; ++q) {
      // Entry q goes to the frame j = ticks - 1 - q ticks back, whose phase is entry j + 1.
      const int32_t j = note.ticks - 1 - q;
      t->turnSin[note.turnRow + q] = noteTables.phaseSin[i][j + 1];
      t->turnCos[note.turnRow + q] = noteTables.phaseCos[i][j + 1];
    }
  }
  // Until here the local pointer owns the tables, so an allocation that throws frees them.
  tables_ = std::move(t);
}

// Defined here because Tables is incomplete in the header, and unique_ptr needs the full type to
// delete it.
SpectrumKernels::~SpectrumKernels() = default;

SimdLevel SpectrumKernels::level() const {
  return tables_->level;
}
int32_t SpectrumKernels::samplesPerTick() const {
  return tables_->samplesPerTick;
}
int32_t SpectrumKernels::tickStride() const {
  return tables_->tickStride;
}
int32_t SpectrumKernels::reach() const {
  return tables_->reach;
}

void SpectrumKernels::Correlate(const int16_t* ticks, int32_t count, NoteSums* sums) const {
  tables_->functions->correlate(*tables_, ticks, count, sums);
}

void SpectrumKernels::Turn(const NoteSums* sums, int32_t count, uint32_t* words, int32_t rowLength,
                           int32_t frame) const {
  tables_->functions->turn(*tables_, sums, count, words, rowLength, frame);
}

void SpectrumKernels::GatherRows(const uint32_t* words, int32_t rowLength, int32_t frames,
                                 uint32_t* rows, int32_t rowStride) const {
  tables_->functions->gatherRows(words, rowLength, frames, rows, rowStride);
}

void SpectrumKernels::Magnitudes(SpectrumFrame& frame) const {
  tables_->functions->magnitudes(*tables_, frame);
}

int64_t SpectrumKernels::WeightBytes(int32_t samplesPerTick) {
  // The 64-bit factor comes first so that the whole product is 64-bit. It needs no tables, so it
  // can be called after a failed construction.
  return int64_t{2} * kNoteCount * (samplesPerTick + kBlockBytes);
}

bool SpectrumKernels::NarrowSamples(const int32_t* in, int32_t count, int16_t* out) {
  // The same on every level: SSE2 is part of every x86-64 processor.
#if defined(__x86_64__)
  return NarrowSamplesSse2(in, count, out);
#else
  return NarrowSamplesPortable(in, count, out);
#endif
}

}  // namespace tono
