// SPDX-License-Identifier: GPL-3.0-or-later
// The plain C++ kernels: every other level gives the words that these give.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/spectrum_kernel_tables.h"
#include "analysis/spectrum_passes.h"

namespace tono {
namespace {

// The sum of x[k] * w[k] over k < count, wrapping like the plain correlation.
uint32_t DotPortable(const int16_t* x, const int16_t* w, int32_t count) {
  // Unsigned, because overflow of a signed sum would be undefined; each product of two 16-bit
  // values fits in 32 bits.
  uint32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += static_cast<uint32_t>(int32_t{x[k]} * w[k]);
  return sum;
}

// Tick u of the sums, whose own frame is `frame`.
void TurnTickPortable(const KernelTables& t, const NoteSums* sums, int32_t u, uint32_t* words,
                      int32_t rowLength, int32_t frame) {
  for (int i = 0; i < kNoteCount; ++i) {
    const NoteSums& s = sums[i * kMaxTurnTicks + u];
    const KernelTables::Note& note = t.note[i];
    uint32_t* sinRow = words + static_cast<std::ptrdiff_t>(i) * rowLength;
    uint32_t* cosRow = words + static_cast<std::ptrdiff_t>(kNoteCount + i) * rowLength;
    // The tick's head is the end of the window of the frame note.ticks back. When ticks is 0, that
    // is the tick's own frame. The caller must leave room for this index in the row.
    sinRow[frame - note.ticks] += TurnedWord(s.c1 * t.headSin[i] + s.s1 * t.headCos[i]);
    cosRow[frame - note.ticks] += TurnedWord(s.c1 * t.headCos[i] - s.s1 * t.headSin[i]);
    // A window shorter than a tick has only the head, so no other frame gets anything from this
    // tick.
    if (t.wholeTick[i] == 0) continue;
    // Turning the rest to the start of the tick gives it the head's phase origin, so the two can
    // be added, modulo 2^32.
    const uint32_t ts =
        static_cast<uint32_t>(s.s1) + TurnedWord(s.s2 * t.restCos[i] + s.c2 * t.restSin[i]);
    const uint32_t tc =
        static_cast<uint32_t>(s.c1) + TurnedWord(s.c2 * t.restCos[i] - s.s2 * t.restSin[i]);
    sinRow[frame] += ts;
    cosRow[frame] += tc;
    // Read as signed first: the word 0xFFFFFFFF has to become -1, not 4294967295.
    const double dts = static_cast<int32_t>(ts);
    const double dtc = static_cast<int32_t>(tc);
    const double* a = t.turnSin.data() + note.turnRow;
    const double* b = t.turnCos.data() + note.turnRow;
    // With 5 ticks and frame 20, the head went to frame 15, the unturned sums to 20, and these
    // four turns go to 16 to 19.
    uint32_t* sinTurned = sinRow + frame - note.turns;
    uint32_t* cosTurned = cosRow + frame - note.turns;
    for (int32_t q = 0; q < note.turns; ++q) {
      sinTurned[q] += TurnedWord(b[q] * dts + a[q] * dtc);
      cosTurned[q] += TurnedWord(b[q] * dtc - a[q] * dts);
    }
  }
}

}  // namespace

void CorrelatePortable(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  EachTickAndNote(t, ticks, count, sums,
                  [&t](const int16_t* x, const KernelTables::Note& note, NoteSums& out) {
                    // row counts bytes of blocks that hold sine and cosine together; each plain
                    // array has one entry per two such bytes, hence the half.
                    const int16_t* ws = t.plainSine.data() + note.row / 2;
                    const int16_t* wc = t.plainCosine.data() + note.row / 2;
                    const int32_t head = note.headVectors * kVectorSamples;
                    const int32_t rest = note.restVectors * kVectorSamples;
                    // Starts at the vector that holds sample windowRest, which the head may have
                    // read too; zero weights keep either part from counting the other's samples.
                    const int16_t* xr = x + note.restFirst * kVectorSamples;
                    out.s1 = static_cast<int32_t>(DotPortable(x, ws, head));
                    out.c1 = static_cast<int32_t>(DotPortable(x, wc, head));
                    out.s2 = static_cast<int32_t>(DotPortable(xr, ws + head, rest));
                    out.c2 = static_cast<int32_t>(DotPortable(xr, wc + head, rest));
                  });
}

// Adds to what the words already hold, so they need a starting value before the first call. It
// reads just the first `count` ticks and writes no padding frames, unlike TurnAvx2(). The SSE2
// level uses it as well.
void TurnPortable(const KernelTables& t, const NoteSums* sums, int32_t count, uint32_t* words,
                  int32_t rowLength, int32_t frame) {
  for (int32_t u = 0; u < count; ++u) {
    TurnTickPortable(t, sums, u, words, rowLength, frame + u);
  }
}

void GatherRowsPortable(const uint32_t* words, int32_t rowLength, int32_t frames, uint32_t* rows,
                        int32_t rowStride) {
  for (int32_t g = 0; g < frames; ++g) {
    for (int32_t w = 0; w < kFrameSumWords; ++w) {
      // The indices are widened before multiplying, so long rows do not overflow 32 bits.
      // GatherRowsAvx2() also calls this for the last frames that do not fill a group of eight.
      rows[static_cast<std::size_t>(g) * rowStride + w] =
          words[static_cast<std::size_t>(w) * rowLength + g];
    }
  }
}

void MagnitudesPortable(const KernelTables& t, SpectrumFrame& frame) {
  for (int i = 0; i < kNoteCount; ++i) {
    const double s = frame.sinSum[i];
    const double c = frame.cosSum[i];
    // The division is done in double and only its result truncated: sums 3000 and 4000 with a
    // window of 1500 give 5000 / 1500, stored as 3.
    frame.magnitude[i] = static_cast<int32_t>(std::sqrt(s * s + c * c) / t.windowLength[i]);
  }
}

bool NarrowSamplesPortable(const int32_t* in, int32_t count, int16_t* out) {
  bool fits = true;
  for (int32_t k = 0; k < count; ++k) {
    // 40000 narrows to -25536 and so fails the comparison. The loop still runs to the end, and one
    // misfit keeps the result false. A count of 0 gives true, which NarrowSamplesSse2() relies on
    // when no samples are left over.
    fits = fits && in[k] == static_cast<int16_t>(in[k]);
    out[k] = static_cast<int16_t>(in[k]);
  }
  return fits;
}

// Filled by position, so the order must match the members of KernelFunctions.
const KernelFunctions kPortableKernels = {CorrelatePortable, TurnPortable, GatherRowsPortable,
                                          MagnitudesPortable};

}  // namespace tono
