// SPDX-License-Identifier: GPL-3.0-or-later
// The x86 kernels: SSE2, which every x86-64 processor has, and AVX2, whose functions carry the
// target attribute, so that the file builds for any x86-64 and AVX2 code runs only where the
// processor has it (the level is chosen at run time, spectrum_kernels.cpp).
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "analysis/spectrum_kernel_tables.h"
#include "analysis/spectrum_passes.h"

#define TONO_AVX2 __attribute__((target("avx2")))

namespace tono {
namespace {

// ---- SSE2: eight samples per multiply-add ----------------------------------------------------

constexpr int32_t kSse2Samples = 8;

int32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

// Adds x[k] times the weights, for the 16 samples of one block, to the two sums.
void MultiplyAddBlock(const int16_t* x, const int8_t* block, __m128i& s, __m128i& c) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + kSse2Samples));
  const __m128i ws = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i wc = _mm_load_si128(reinterpret_cast<const __m128i*>(block + kVectorSamples));
  // Bytes to 16-bit numbers: each byte doubled into both halves, then shifted down with sign.
  s = _mm_add_epi32(s, _mm_madd_epi16(lo, _mm_srai_epi16(_mm_unpacklo_epi8(ws, ws), 8)));
  s = _mm_add_epi32(s, _mm_madd_epi16(hi, _mm_srai_epi16(_mm_unpackhi_epi8(ws, ws), 8)));
  c = _mm_add_epi32(c, _mm_madd_epi16(lo, _mm_srai_epi16(_mm_unpacklo_epi8(wc, wc), 8)));
  c = _mm_add_epi32(c, _mm_madd_epi16(hi, _mm_srai_epi16(_mm_unpackhi_epi8(wc, wc), 8)));
}

// Two notes at a time; every step rounds as the plain double arithmetic does.
void MagnitudesSse2(const KernelTables& t, SpectrumFrame& frame) {
  constexpr int kLanes = 2;
  for (int i = 0; i < kNoteCount; i += kLanes) {
    const __m128d s =
        _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame.sinSum + i)));
    const __m128d c =
        _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame.cosSum + i)));
    const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(s, s), _mm_mul_pd(c, c)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame.magnitude + i),
                     _mm_cvttpd_epi32(_mm_div_pd(length, _mm_load_pd(t.windowLength + i))));
  }
}

void CorrelateSse2(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  EachTickAndNote(t, ticks, count, sums,
                  [&t](const int16_t* x, const KernelTables::Note& note, NoteSums& out) {
                    const int8_t* w = t.weights.data() + note.row;
                    __m128i s = _mm_setzero_si128();
                    __m128i c = _mm_setzero_si128();
                    for (int32_t v = 0; v < note.headVectors; ++v) {
                      MultiplyAddBlock(x + v * kVectorSamples, w + v * kBlockBytes, s, c);
                    }
                    out.s1 = SumLanes(s);
                    out.c1 = SumLanes(c);
                    s = _mm_setzero_si128();
                    c = _mm_setzero_si128();
                    const int16_t* xr = x + note.restFirst * kVectorSamples;
                    const int8_t* wr = w + note.headVectors * kBlockBytes;
                    for (int32_t m = 0; m < note.restVectors; ++m) {
                      MultiplyAddBlock(xr + m * kVectorSamples, wr + m * kBlockBytes, s, c);
                    }
                    out.s2 = SumLanes(s);
                    out.c2 = SumLanes(c);
                  });
}

// ---- AVX2: sixteen samples per multiply-add, four ticks per load of the weights -------------

constexpr int32_t kAvx2Tile = 6;
// 2^52 + 2^51: an integer below 2^51 in magnitude added to it lands in [2^52, 2^53), where the
// low mantissa bits hold the integer in two's complement.
constexpr double kWrapMagic = 6755399441055744.0;

TONO_AVX2 __m256i Load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 16 weights from bytes to 16-bit numbers.
TONO_AVX2 __m256i Weights(const int8_t* p) {
  return _mm256_cvtepi8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

// acc += value, kept in acc's register: left to itself the compiler adds into a fresh register
// and copies it back, eight copies per step of the loops below.
TONO_AVX2 inline void Accumulate(__m256i& acc, __m256i value) {
  asm("vpaddd %1, %0, %0" : "+x"(acc) : "x"(value));
}

// 16 samples (or 4 doubles), loaded into a register once: the compiler would otherwise fold
// the load into both operations that use the value and load it twice.
TONO_AVX2 inline __m256i LoadOnce(const int16_t* p) {
  __m256i v = Load256(p);
  asm("" : "+x"(v));
  return v;
}

TONO_AVX2 inline __m256d LoadOnce(const double* p) {
  __m256d v = _mm256_loadu_pd(p);
  asm("" : "+x"(v));
  return v;
}

// The sums of one tick over `blocks` blocks of weights from `w` and samples from `x`: the pairs
// of the sine and the cosine sums (as _mm256_hadd_epi32 of the two).
TONO_AVX2 inline __m256i SumBlocks1(const int16_t* x, const int8_t* w, int32_t blocks) {
  __m256i s = _mm256_setzero_si256();
  __m256i c = _mm256_setzero_si256();
  for (int32_t v = 0; v < blocks; ++v) {
    const __m256i samples = LoadOnce(x + v * kVectorSamples);
    Accumulate(s, _mm256_madd_epi16(samples, Weights(w + v * kBlockBytes)));
    Accumulate(c, _mm256_madd_epi16(samples, Weights(w + v * kBlockBytes + kVectorSamples)));
  }
  return _mm256_hadd_epi32(s, c);
}

// The same for kAvx2Tile ticks at once, `stride` samples apart: each block of weights is loaded
// once for all of them.
TONO_AVX2 inline void SumBlocksTile(const int16_t* x, std::ptrdiff_t stride, const int8_t* w,
                                    int32_t blocks, __m256i (&pairs)[kAvx2Tile]) {
  __m256i s[kAvx2Tile];
  __m256i c[kAvx2Tile];
  for (int u = 0; u < kAvx2Tile; ++u) s[u] = c[u] = _mm256_setzero_si256();
  for (int32_t v = 0; v < blocks; ++v) {
    const __m256i ws = Weights(w + v * kBlockBytes);
    const __m256i wc = Weights(w + v * kBlockBytes + kVectorSamples);
    const int16_t* at = x + v * kVectorSamples;
#pragma GCC unroll 8
    for (int u = 0; u < kAvx2Tile; ++u) {
      const __m256i samples = LoadOnce(at + u * stride);
      Accumulate(s[u], _mm256_madd_epi16(samples, ws));
      Accumulate(c[u], _mm256_madd_epi16(samples, wc));
    }
  }
  for (int u = 0; u < kAvx2Tile; ++u) pairs[u] = _mm256_hadd_epi32(s[u], c[u]);
}

// s1, c1, s2, c2 of one tick and note from the pairs of its head and of its rest.
TONO_AVX2 inline void StoreSums(__m256i head, __m256i rest, NoteSums& sums) {
  const __m256i quads = _mm256_hadd_epi32(head, rest);
  _mm_store_si128(reinterpret_cast<__m128i*>(&sums),
                  _mm_add_epi32(_mm256_castsi256_si128(quads), _mm256_extracti128_si256(quads, 1)));
}

// Ticks u0 .. u0 + 3, from `ticks` on.
TONO_AVX2 void CorrelateTileAvx2(const KernelTables& t, const int16_t* ticks, int32_t u0,
                                 NoteSums* sums) {
  for (const int32_t i : t.order) {
    const KernelTables::Note& note = t.note[i];
    const int8_t* w = t.weights.data() + note.row;
    __m256i head[kAvx2Tile];
    __m256i rest[kAvx2Tile];
    SumBlocksTile(ticks, t.tickStride, w, note.headVectors, head);
    SumBlocksTile(ticks + note.restFirst * kVectorSamples, t.tickStride,
               w + note.headVectors * kBlockBytes, note.restVectors, rest);
    for (int u = 0; u < kAvx2Tile; ++u) {
      StoreSums(head[u], rest[u], sums[i * kMaxTurnTicks + u0 + u]);
    }
  }
}

// Tick u, at x.
TONO_AVX2 void CorrelateTickAvx2(const KernelTables& t, const int16_t* x, int32_t u, NoteSums* sums) {
  for (int i = 0; i < kNoteCount; ++i) {
    const KernelTables::Note& note = t.note[i];
    const int8_t* w = t.weights.data() + note.row;
    StoreSums(SumBlocks1(x, w, note.headVectors),
              SumBlocks1(x + note.restFirst * kVectorSamples, w + note.headVectors * kBlockBytes,
                         note.restVectors),
              sums[i * kMaxTurnTicks + u]);
  }
}

TONO_AVX2 void CorrelateAvx2(const KernelTables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  int32_t u = 0;
  for (; u + kAvx2Tile <= count; u += kAvx2Tile) {
    CorrelateTileAvx2(t, ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride, u, sums);
  }
  for (; u < count; ++u) {
    CorrelateTickAvx2(t, ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride, u, sums);
  }
}

// Eight frames by eight sums at a time, transposed in registers.
TONO_AVX2 void GatherRowsAvx2(const uint32_t* words, int32_t rowLength, int32_t frames,
                              uint32_t* rows, int32_t rowStride) {
  constexpr int32_t kSide = 8;
  static_assert(kFrameSumWords % kSide == 0, "the sums come in whole squares of eight");
  int32_t g = 0;
  for (; g + kSide <= frames; g += kSide) {
    for (int32_t w = 0; w < kFrameSumWords; w += kSide) {
      __m256i r[kSide];
      for (int k = 0; k < kSide; ++k) {
        r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
            words + static_cast<std::ptrdiff_t>(w + k) * rowLength + g));
      }
      const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
      const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
      const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
      const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
      const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
      const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
      const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
      const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
      const __m256i q0 = _mm256_unpacklo_epi64(t0, t2);
      const __m256i q1 = _mm256_unpackhi_epi64(t0, t2);
      const __m256i q2 = _mm256_unpacklo_epi64(t1, t3);
      const __m256i q3 = _mm256_unpackhi_epi64(t1, t3);
      const __m256i q4 = _mm256_unpacklo_epi64(t4, t6);
      const __m256i q5 = _mm256_unpackhi_epi64(t4, t6);
      const __m256i q6 = _mm256_unpacklo_epi64(t5, t7);
      const __m256i q7 = _mm256_unpackhi_epi64(t5, t7);
      // Frame k of the eight: sums w .. w + 7.
      const __m256i out[kSide] = {
          _mm256_permute2x128_si256(q0, q4, 0x20), _mm256_permute2x128_si256(q1, q5, 0x20),
          _mm256_permute2x128_si256(q2, q6, 0x20), _mm256_permute2x128_si256(q3, q7, 0x20),
          _mm256_permute2x128_si256(q0, q4, 0x31), _mm256_permute2x128_si256(q1, q5, 0x31),
          _mm256_permute2x128_si256(q2, q6, 0x31), _mm256_permute2x128_si256(q3, q7, 0x31)};
      for (int k = 0; k < kSide; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(
                                rows + static_cast<std::ptrdiff_t>(g + k) * rowStride + w),
                            out[k]);
      }
    }
  }
  if (g < frames) {
    GatherRowsPortable(words + g, rowLength, frames - g,
                       rows + static_cast<std::ptrdiff_t>(g) * rowStride, rowStride);
  }
}

TONO_AVX2 void MagnitudesAvx2(const KernelTables& t, SpectrumFrame& frame) {
  for (int i = 0; i < kNoteCount; i += kTurnLanes) {
    const __m256d s =
        _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame.sinSum + i)));
    const __m256d c =
        _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame.cosSum + i)));
    const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(s, s), _mm256_mul_pd(c, c)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(frame.magnitude + i),
        _mm256_cvttpd_epi32(_mm256_div_pd(length, _mm256_load_pd(t.windowLength + i))));
  }
}

// Four doubles truncated toward zero, as 64-bit lanes whose low 32 bits are TurnedWord() of the
// value. Such lanes can be summed with 64-bit additions: the high bits of the magic number hold
// no low bits, so the low 32 bits of a sum are the wrapped sum of the words.
TONO_AVX2 __m256i TurnedLanes(__m256d value) {
  const __m256d whole = _mm256_round_pd(value, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(kWrapMagic)));
}

// The low 32 bits of four 64-bit lanes.
TONO_AVX2 __m128i LowWords(__m256i lanes) {
  const __m256i low = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(low);
}

// TurnedWord() of four doubles: truncated toward zero, the low 32 bits of the integer.
TONO_AVX2 __m128i TurnedWords(__m256d value) {
  return LowWords(TurnedLanes(value));
}

TONO_AVX2 void AddWords(uint32_t* to, __m128i words) {
  __m128i* p = reinterpret_cast<__m128i*>(to);
  _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), words));
}

// Whether the four whole-tick sums from `ts` and from `tc` all lie in -2^30 .. 2^30: then
// every turn of them, b * ts + a * tc with a^2 + b^2 = 1, lies well inside the 32-bit range.
TONO_AVX2 inline bool WithinHalfRange(const double* ts, const double* tc) {
  const __m256d limit = _mm256_set1_pd(1073741824.0);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d largest =
      _mm256_max_pd(_mm256_andnot_pd(sign, _mm256_load_pd(ts)), _mm256_andnot_pd(sign, _mm256_load_pd(tc)));
  return _mm256_movemask_pd(_mm256_cmp_pd(largest, limit, _CMP_LT_OQ)) == 0xF;
}

// The turns of `ticks` whole ticks into the frames before them, as in TurnAvx2(), for sums
// that WithinHalfRange() accepts: each turn truncates straight to a 32-bit word, the same word
// that TurnedWord() gives a value inside that range, and the words are summed in 32-bit lanes.
TONO_AVX2 inline void TurnWholeTicksNarrow(const double* wholeSin, const double* wholeCos,
                                           int32_t ticks, const double* a, const double* b,
                                           int32_t span, uint32_t* to, std::ptrdiff_t cosRows) {
  for (int32_t p = 0; p < span; p += kTurnLanes) {
    __m128i sinSum = _mm_setzero_si128();
    __m128i cosSum = _mm_setzero_si128();
    for (int32_t v = 0; v < ticks; ++v) {
      const __m256d ts = _mm256_broadcast_sd(wholeSin + v);
      const __m256d tc = _mm256_broadcast_sd(wholeCos + v);
      const __m256d ap = LoadOnce(a + p - v);
      const __m256d bp = LoadOnce(b + p - v);
      sinSum = _mm_add_epi32(
          sinSum,
          _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(bp, ts), _mm256_mul_pd(ap, tc))));
      cosSum = _mm_add_epi32(
          cosSum,
          _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_mul_pd(bp, tc), _mm256_mul_pd(ap, ts))));
    }
    AddWords(to + p, sinSum);
    AddWords(to + cosRows + p, cosSum);
  }
}

// Note by note, so that a note's phases and words stay in the cache for all the ticks, and four
// ticks per vector, whose words go to four consecutive frames. The turns of all the ticks into a
// vector of four frames are summed in registers and added to the frames once: adding each
// tick's turns to memory would make every load wait for the previous tick's store to the same
// words, one word over.
TONO_AVX2 void TurnAvx2(const KernelTables& t, const NoteSums* sums, int32_t count, uint32_t* words,
                        int32_t rowLength, int32_t frame) {
  const std::ptrdiff_t cosRows = std::ptrdiff_t{kNoteCount} * rowLength;
  // The whole ticks of a note in double, with room for a vector past the last tick.
  alignas(32) double wholeSin[kMaxTurnTicks + kTurnLanes];
  alignas(32) double wholeCos[kMaxTurnTicks + kTurnLanes];
  for (int i = 0; i < kNoteCount; ++i) {
    const KernelTables::Note& note = t.note[i];
    uint32_t* row = words + static_cast<std::ptrdiff_t>(i) * rowLength + frame;
    const __m256d ha = _mm256_broadcast_sd(t.headSin + i);
    const __m256d hb = _mm256_broadcast_sd(t.headCos + i);
    const __m256d a0 = _mm256_broadcast_sd(t.restSin + i);
    const __m256d b0 = _mm256_broadcast_sd(t.restCos + i);
    for (int32_t u = 0; u < count; u += kTurnLanes) {
      // Ticks u .. u + 3 of the note, turned from one tick per vector to one sum per vector.
      const __m128i* in = reinterpret_cast<const __m128i*>(sums + i * kMaxTurnTicks + u);
      const __m128i lo01 = _mm_unpacklo_epi32(_mm_load_si128(in), _mm_load_si128(in + 1));
      const __m128i lo23 = _mm_unpacklo_epi32(_mm_load_si128(in + 2), _mm_load_si128(in + 3));
      const __m128i hi01 = _mm_unpackhi_epi32(_mm_load_si128(in), _mm_load_si128(in + 1));
      const __m128i hi23 = _mm_unpackhi_epi32(_mm_load_si128(in + 2), _mm_load_si128(in + 3));
      const __m128i s1 = _mm_unpacklo_epi64(lo01, lo23);
      const __m128i c1 = _mm_unpackhi_epi64(lo01, lo23);
      const __m256d ds1 = _mm256_cvtepi32_pd(s1);
      const __m256d dc1 = _mm256_cvtepi32_pd(c1);

      // The head, turned to the frame whose window it ends.
      AddWords(row + u - note.ticks,
               TurnedWords(_mm256_add_pd(_mm256_mul_pd(dc1, ha), _mm256_mul_pd(ds1, hb))));
      AddWords(row + cosRows + u - note.ticks,
               TurnedWords(_mm256_sub_pd(_mm256_mul_pd(dc1, hb), _mm256_mul_pd(ds1, ha))));
      if (note.ticks == 0) continue;

      // The whole tick: its rest turned to the tick's start, added to the head.
      const __m256d ds2 = _mm256_cvtepi32_pd(_mm_unpacklo_epi64(hi01, hi23));
      const __m256d dc2 = _mm256_cvtepi32_pd(_mm_unpackhi_epi64(hi01, hi23));
      const __m128i ts = _mm_add_epi32(
          s1, TurnedWords(_mm256_add_pd(_mm256_mul_pd(ds2, b0), _mm256_mul_pd(dc2, a0))));
      const __m128i tc = _mm_add_epi32(
          c1, TurnedWords(_mm256_sub_pd(_mm256_mul_pd(dc2, b0), _mm256_mul_pd(ds2, a0))));
      AddWords(row + u, ts);
      AddWords(row + cosRows + u, tc);
      _mm256_store_pd(wholeSin + u, _mm256_cvtepi32_pd(ts));
      _mm256_store_pd(wholeCos + u, _mm256_cvtepi32_pd(tc));
    }
    if (note.turns == 0) continue;

    // The frames before, four ticks at a time: vector m holds the frames 4 m .. 4 m + 3 from
    // the earliest that tick u0 turns to; tick u0 + v turns to it with the phases from entry
    // 4 m - v on (zeros outside the note's row). More ticks at a time would add fewer times to
    // memory but run over more frames that some of the ticks do not reach.
    const double* a = t.turnSin.data() + note.turnRow;
    const double* b = t.turnCos.data() + note.turnRow;
    for (int32_t u0 = 0; u0 < count; u0 += kTurnLanes) {
      const int32_t ticks = std::min(kTurnLanes, count - u0);
      uint32_t* to = row + u0 - note.turns;
      const int32_t span = note.turns + ticks - 1;
      if (WithinHalfRange(wholeSin + u0, wholeCos + u0)) {
        TurnWholeTicksNarrow(wholeSin + u0, wholeCos + u0, ticks, a, b, span, to, cosRows);
        continue;
      }
      for (int32_t p = 0; p < span; p += kTurnLanes) {
        __m256i sinSum = _mm256_setzero_si256();
        __m256i cosSum = _mm256_setzero_si256();
        for (int32_t v = 0; v < ticks; ++v) {
          const __m256d ts = _mm256_broadcast_sd(wholeSin + u0 + v);
          const __m256d tc = _mm256_broadcast_sd(wholeCos + u0 + v);
          const __m256d ap = LoadOnce(a + p - v);
          const __m256d bp = LoadOnce(b + p - v);
          sinSum = _mm256_add_epi64(
              sinSum, TurnedLanes(_mm256_add_pd(_mm256_mul_pd(bp, ts), _mm256_mul_pd(ap, tc))));
          cosSum = _mm256_add_epi64(
              cosSum, TurnedLanes(_mm256_sub_pd(_mm256_mul_pd(bp, tc), _mm256_mul_pd(ap, ts))));
        }
        AddWords(to + p, LowWords(sinSum));
        AddWords(to + cosRows + p, LowWords(cosSum));
      }
    }
  }
}

}  // namespace

bool NarrowSamplesSse2(const int32_t* in, int32_t count, int16_t* out) {
  // A sample fits when shifting it up by 16 bits and back down keeps it.
  constexpr int32_t kLanes = 8;
  int32_t k = 0;
  __m128i same = _mm_set1_epi32(-1);
  for (; k + kLanes <= count; k += kLanes) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + kLanes / 2));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), a));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_srai_epi32(_mm_slli_epi32(b, 16), 16), b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(a, b));
  }
  const bool restFits = NarrowSamplesPortable(in + k, count - k, out + k);
  return _mm_movemask_epi8(same) == 0xFFFF && restFits;
}

const KernelFunctions kSse2Kernels = {CorrelateSse2, TurnPortable, GatherRowsPortable,
                                      MagnitudesSse2};
const KernelFunctions kAvx2Kernels = {CorrelateAvx2, TurnAvx2, GatherRowsAvx2, MagnitudesAvx2};

}  // namespace tono

#endif  // __x86_64__
