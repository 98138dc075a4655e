#include "analysis/spectrum_kernels.h"

#include <algorithm>
#include <cstddef>

#include "analysis/spectrum_passes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TONO_AVX2 __attribute__((target("avx2")))
#endif

namespace tono {

struct SpectrumKernels::Tables {
  struct Note {
    int32_t head;       // samples of the head: windowRest (the whole window when it is shorter)
    int32_t rest;       // samples of the rest: samplesPerTick - windowRest, or 0
    int32_t offset;     // first sample of the rest: windowRest
    int32_t weights;    // first entry of the note's row in sineWeights and cosineWeights
    int32_t headFrame;  // words from a tick's frame to the frame whose window the head ends
  };

  SimdLevel level = SimdLevel::kPortable;
  int32_t samplesPerTick = 0;
  int32_t tickStride = 0;
  int32_t reach = 0;
  Note note[kNoteCount] = {};
  // Per note, the table values of the offsets 0 .. max(head, rest) - 1, then zeros up to a
  // whole number of vectors.
  std::vector<int16_t> sineWeights;
  std::vector<int16_t> cosineWeights;
  // The phase of the window's whole ticks, which turns the head to the frame it ends, and the
  // phase of windowRest samples, which turns the rest to the start of the tick.
  alignas(32) double headSin[kNoteCount] = {};
  alignas(32) double headCos[kNoteCount] = {};
  alignas(32) double restSin[kNoteCount] = {};
  alignas(32) double restCos[kNoteCount] = {};
  // All ones for the notes whose window spans a whole tick: only they add the whole tick.
  alignas(32) int32_t wholeTick[kNoteCount] = {};
  // Row j (1 .. reach - 1) of kNoteCount entries: the phase of j ticks for the notes whose
  // window spans more than j ticks, 0 for the others. From turnLimit[j] on, a row is all 0.
  std::vector<double> turnSin;
  std::vector<double> turnCos;
  std::vector<int32_t> turnLimit;
};

namespace {

// The widest vector holds 16 samples; rows and ticks are padded to whole vectors of it.
constexpr int32_t kVectorSamples = 16;
// Notes are turned four at a time (four doubles to a vector).
constexpr int32_t kTurnLanes = 4;
// The table index advances by 512 per period: 40 periods span 40 * 512 steps.
constexpr int32_t kIndexSpan = 40 * kSineTableSize;

int32_t RoundUp(int32_t value, int32_t step) {
  return (value + step - 1) / step * step;
}

using Tables = SpectrumKernels::Tables;

// ---- Plain C++ -------------------------------------------------------------------------------

// The sum of x[k] * w[k] over k < count, wrapping like Correlate().
uint32_t DotPortable(const int16_t* x, const int16_t* w, int32_t count) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += static_cast<uint32_t>(int32_t{x[k]} * w[k]);
  return sum;
}

// Calls correlate(x, note, sineRow, cosineRow, sums) for every tick and note, x being the tick's
// samples and sums the NoteSums to fill.
template <typename NoteCorrelation>
void EachTickAndNote(const Tables& t, const int16_t* ticks, int32_t count, NoteSums* sums,
                     NoteCorrelation correlate) {
  for (int32_t u = 0; u < count; ++u) {
    const int16_t* x = ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride;
    for (int i = 0; i < kNoteCount; ++i) {
      const Tables::Note& note = t.note[i];
      correlate(x, note, t.sineWeights.data() + note.weights, t.cosineWeights.data() + note.weights,
                sums[u * kNoteCount + i]);
    }
  }
}

void CorrelatePortable(const Tables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  EachTickAndNote(t, ticks, count, sums,
                  [](const int16_t* x, const Tables::Note& note, const int16_t* sw,
                     const int16_t* cw, NoteSums& out) {
                    out.s1 = static_cast<int32_t>(DotPortable(x, sw, note.head));
                    out.c1 = static_cast<int32_t>(DotPortable(x, cw, note.head));
                    out.s2 = static_cast<int32_t>(DotPortable(x + note.offset, sw, note.rest));
                    out.c2 = static_cast<int32_t>(DotPortable(x + note.offset, cw, note.rest));
                  });
}

void TurnPortable(const Tables& t, const NoteSums* sums, uint32_t* frame) {
  double wholeSin[kNoteCount];
  double wholeCos[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i) {
    const NoteSums& s = sums[i];
    uint32_t* ending = frame + t.note[i].headFrame;
    ending[i] += TurnedWord(s.c1 * t.headSin[i] + s.s1 * t.headCos[i]);
    ending[kNoteCount + i] += TurnedWord(s.c1 * t.headCos[i] - s.s1 * t.headSin[i]);
    wholeSin[i] = 0;
    wholeCos[i] = 0;
    if (t.wholeTick[i] == 0) continue;
    const uint32_t ts =
        static_cast<uint32_t>(s.s1) + TurnedWord(s.s2 * t.restCos[i] + s.c2 * t.restSin[i]);
    const uint32_t tc =
        static_cast<uint32_t>(s.c1) + TurnedWord(s.c2 * t.restCos[i] - s.s2 * t.restSin[i]);
    frame[i] += ts;
    frame[kNoteCount + i] += tc;
    wholeSin[i] = static_cast<int32_t>(ts);
    wholeCos[i] = static_cast<int32_t>(tc);
  }
  for (int32_t j = 1; j < t.reach; ++j) {
    uint32_t* earlier = frame - static_cast<std::ptrdiff_t>(j) * kFrameSumWords;
    const double* ps = t.turnSin.data() + j * kNoteCount;
    const double* pc = t.turnCos.data() + j * kNoteCount;
    for (int32_t i = 0; i < t.turnLimit[j]; ++i) {
      earlier[i] += TurnedWord(pc[i] * wholeSin[i] + ps[i] * wholeCos[i]);
      earlier[kNoteCount + i] += TurnedWord(pc[i] * wholeCos[i] - ps[i] * wholeSin[i]);
    }
  }
}

#if defined(__x86_64__)

// m leading lanes of all ones: the 16 - m lanes from kLaneMask + 16 - m on.
alignas(32) constexpr int16_t kLaneMask[2 * kVectorSamples] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// ---- SSE2: eight samples per multiply-add ----------------------------------------------------

constexpr int32_t kSse2Samples = 8;

int32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

__m128i Load128(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Adds the pair sums of x[k] * w[k] over eight samples to `sum`.
__m128i MultiplyAdd(__m128i sum, const int16_t* x, __m128i w) {
  return _mm_add_epi32(sum, _mm_madd_epi16(Load128(x), w));
}

void CorrelateSse2(const Tables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  EachTickAndNote(t, ticks, count, sums,
                  [](const int16_t* x, const Tables::Note& note, const int16_t* sw,
                     const int16_t* cw, NoteSums& out) {
                    __m128i hs = _mm_setzero_si128();
                    __m128i hc = _mm_setzero_si128();
                    int32_t k = 0;
                    for (; k + kSse2Samples <= note.head; k += kSse2Samples) {
                      hs = MultiplyAdd(hs, x + k, Load128(sw + k));
                      hc = MultiplyAdd(hc, x + k, Load128(cw + k));
                    }
                    if (k < note.head) {
                      // The samples after the head belong to the rest: their weights are masked
                      // off.
                      const __m128i keep = Load128(kLaneMask + kVectorSamples - (note.head - k));
                      hs = MultiplyAdd(hs, x + k, _mm_and_si128(Load128(sw + k), keep));
                      hc = MultiplyAdd(hc, x + k, _mm_and_si128(Load128(cw + k), keep));
                    }
                    // The rest runs into the zeros after the tick, so it needs no mask.
                    __m128i rs = _mm_setzero_si128();
                    __m128i rc = _mm_setzero_si128();
                    for (k = 0; k < note.rest; k += kSse2Samples) {
                      rs = MultiplyAdd(rs, x + note.offset + k, Load128(sw + k));
                      rc = MultiplyAdd(rc, x + note.offset + k, Load128(cw + k));
                    }
                    out.s1 = SumLanes(hs);
                    out.c1 = SumLanes(hc);
                    out.s2 = SumLanes(rs);
                    out.c2 = SumLanes(rc);
                  });
}

// ---- AVX2: sixteen samples per multiply-add, four ticks per load of the weights -------------

constexpr int32_t kAvx2Tile = 4;
// 2^52 + 2^51: an integer below 2^51 in magnitude added to it lands in [2^52, 2^53), where the
// low mantissa bits hold the integer in two's complement.
constexpr double kWrapMagic = 6755399441055744.0;

TONO_AVX2 __m256i Load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The four totals of s1, c1, s2, c2 (eight lanes each), wrapped, in that order.
TONO_AVX2 __m128i SumLanes4(__m256i s1, __m256i c1, __m256i s2, __m256i c2) {
  const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(s1, c1), _mm256_hadd_epi32(s2, c2));
  return _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
}

template <int kTicks>
TONO_AVX2 void CorrelateTileAvx2(const Tables& t, const int16_t* ticks, NoteSums* sums) {
  const std::ptrdiff_t stride = t.tickStride;
  for (int i = 0; i < kNoteCount; ++i) {
    const Tables::Note& note = t.note[i];
    const int16_t* sw = t.sineWeights.data() + note.weights;
    const int16_t* cw = t.cosineWeights.data() + note.weights;
    __m256i hs[kTicks];
    __m256i hc[kTicks];
    for (int u = 0; u < kTicks; ++u) hs[u] = hc[u] = _mm256_setzero_si256();
    int32_t k = 0;
    for (; k + kVectorSamples <= note.head; k += kVectorSamples) {
      const __m256i ws = Load256(sw + k);
      const __m256i wc = Load256(cw + k);
      for (int u = 0; u < kTicks; ++u) {
        const __m256i v = Load256(ticks + u * stride + k);
        hs[u] = _mm256_add_epi32(hs[u], _mm256_madd_epi16(v, ws));
        hc[u] = _mm256_add_epi32(hc[u], _mm256_madd_epi16(v, wc));
      }
    }
    if (k < note.head) {
      // The samples after the head belong to the rest: their weights are masked off.
      const __m256i keep = Load256(kLaneMask + kVectorSamples - (note.head - k));
      const __m256i ws = _mm256_and_si256(Load256(sw + k), keep);
      const __m256i wc = _mm256_and_si256(Load256(cw + k), keep);
      for (int u = 0; u < kTicks; ++u) {
        const __m256i v = Load256(ticks + u * stride + k);
        hs[u] = _mm256_add_epi32(hs[u], _mm256_madd_epi16(v, ws));
        hc[u] = _mm256_add_epi32(hc[u], _mm256_madd_epi16(v, wc));
      }
    }
    // The rest runs into the zeros after the tick, so it needs no mask.
    __m256i rs[kTicks];
    __m256i rc[kTicks];
    for (int u = 0; u < kTicks; ++u) rs[u] = rc[u] = _mm256_setzero_si256();
    for (k = 0; k < note.rest; k += kVectorSamples) {
      const __m256i ws = Load256(sw + k);
      const __m256i wc = Load256(cw + k);
      for (int u = 0; u < kTicks; ++u) {
        const __m256i v = Load256(ticks + u * stride + note.offset + k);
        rs[u] = _mm256_add_epi32(rs[u], _mm256_madd_epi16(v, ws));
        rc[u] = _mm256_add_epi32(rc[u], _mm256_madd_epi16(v, wc));
      }
    }
    for (int u = 0; u < kTicks; ++u) {
      _mm_store_si128(reinterpret_cast<__m128i*>(&sums[u * kNoteCount + i]),
                      SumLanes4(hs[u], hc[u], rs[u], rc[u]));
    }
  }
}

TONO_AVX2 void CorrelateAvx2(const Tables& t, const int16_t* ticks, int32_t count, NoteSums* sums) {
  int32_t u = 0;
  for (; u + kAvx2Tile <= count; u += kAvx2Tile) {
    CorrelateTileAvx2<kAvx2Tile>(t, ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride,
                                 sums + u * kNoteCount);
  }
  for (; u < count; ++u) {
    CorrelateTileAvx2<1>(t, ticks + static_cast<std::ptrdiff_t>(u) * t.tickStride,
                         sums + u * kNoteCount);
  }
}

// TurnedWord() of four doubles: truncated toward zero, the low 32 bits of the integer.
TONO_AVX2 __m128i TurnedWords(__m256d value) {
  const __m256d whole = _mm256_round_pd(value, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(kWrapMagic)));
  const __m256i low = _mm256_permutevar8x32_epi32(bits, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(low);
}

TONO_AVX2 void AddWords(uint32_t* to, __m128i words) {
  __m128i* p = reinterpret_cast<__m128i*>(to);
  _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), words));
}

TONO_AVX2 void TurnAvx2(const Tables& t, const NoteSums* sums, uint32_t* frame) {
  alignas(32) double wholeSin[kNoteCount];
  alignas(32) double wholeCos[kNoteCount];
  for (int i = 0; i < kNoteCount; i += kTurnLanes) {
    // Four notes' sums, turned from one note per vector to one sum per vector.
    const __m128i* in = reinterpret_cast<const __m128i*>(sums + i);
    const __m128i lo01 = _mm_unpacklo_epi32(_mm_load_si128(in), _mm_load_si128(in + 1));
    const __m128i lo23 = _mm_unpacklo_epi32(_mm_load_si128(in + 2), _mm_load_si128(in + 3));
    const __m128i hi01 = _mm_unpackhi_epi32(_mm_load_si128(in), _mm_load_si128(in + 1));
    const __m128i hi23 = _mm_unpackhi_epi32(_mm_load_si128(in + 2), _mm_load_si128(in + 3));
    const __m128i s1 = _mm_unpacklo_epi64(lo01, lo23);
    const __m128i c1 = _mm_unpackhi_epi64(lo01, lo23);
    const __m256d ds1 = _mm256_cvtepi32_pd(s1);
    const __m256d dc1 = _mm256_cvtepi32_pd(c1);
    const __m256d ds2 = _mm256_cvtepi32_pd(_mm_unpacklo_epi64(hi01, hi23));
    const __m256d dc2 = _mm256_cvtepi32_pd(_mm_unpackhi_epi64(hi01, hi23));

    // The head ends the window of a frame that differs from note to note.
    const __m256d ha = _mm256_load_pd(t.headSin + i);
    const __m256d hb = _mm256_load_pd(t.headCos + i);
    alignas(16) uint32_t headSin[kTurnLanes];
    alignas(16) uint32_t headCos[kTurnLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(headSin),
                    TurnedWords(_mm256_add_pd(_mm256_mul_pd(dc1, ha), _mm256_mul_pd(ds1, hb))));
    _mm_store_si128(reinterpret_cast<__m128i*>(headCos),
                    TurnedWords(_mm256_sub_pd(_mm256_mul_pd(dc1, hb), _mm256_mul_pd(ds1, ha))));
    for (int l = 0; l < kTurnLanes; ++l) {
      uint32_t* ending = frame + t.note[i + l].headFrame;
      ending[i + l] += headSin[l];
      ending[kNoteCount + i + l] += headCos[l];
    }

    // The whole tick, its rest turned to the tick's start, for the notes that span a tick.
    const __m256d a0 = _mm256_load_pd(t.restSin + i);
    const __m256d b0 = _mm256_load_pd(t.restCos + i);
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(t.wholeTick + i));
    const __m128i ts = _mm_and_si128(
        _mm_add_epi32(s1,
                      TurnedWords(_mm256_add_pd(_mm256_mul_pd(ds2, b0), _mm256_mul_pd(dc2, a0)))),
        keep);
    const __m128i tc = _mm_and_si128(
        _mm_add_epi32(c1,
                      TurnedWords(_mm256_sub_pd(_mm256_mul_pd(dc2, b0), _mm256_mul_pd(ds2, a0)))),
        keep);
    AddWords(frame + i, ts);
    AddWords(frame + kNoteCount + i, tc);
    _mm256_store_pd(wholeSin + i, _mm256_cvtepi32_pd(ts));
    _mm256_store_pd(wholeCos + i, _mm256_cvtepi32_pd(tc));
  }
  for (int32_t j = 1; j < t.reach; ++j) {
    uint32_t* earlier = frame - static_cast<std::ptrdiff_t>(j) * kFrameSumWords;
    const double* ps = t.turnSin.data() + j * kNoteCount;
    const double* pc = t.turnCos.data() + j * kNoteCount;
    for (int32_t i = 0; i < t.turnLimit[j]; i += kTurnLanes) {
      const __m256d ws = _mm256_load_pd(wholeSin + i);
      const __m256d wc = _mm256_load_pd(wholeCos + i);
      const __m256d a = _mm256_loadu_pd(ps + i);
      const __m256d b = _mm256_loadu_pd(pc + i);
      AddWords(earlier + i, TurnedWords(_mm256_add_pd(_mm256_mul_pd(b, ws), _mm256_mul_pd(a, wc))));
      AddWords(earlier + kNoteCount + i,
               TurnedWords(_mm256_sub_pd(_mm256_mul_pd(b, wc), _mm256_mul_pd(a, ws))));
    }
  }
}

#endif  // __x86_64__

}  // namespace

bool SimdLevelRuns(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPortable:
      return true;
#if defined(__x86_64__)
    case SimdLevel::kSse2:
      return true;
    case SimdLevel::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

SimdLevel BestSimdLevel() {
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
  auto t = std::make_unique<Tables>();
  t->level = SimdLevelRuns(level) ? level : BestSimdLevel();
  const int32_t spt = noteTables.samplesPerTick;
  t->samplesPerTick = spt;
  t->tickStride = RoundUp(spt, kVectorSamples) + kVectorSamples;
  t->reach = *std::max_element(noteTables.windowTicks, noteTables.windowTicks + kNoteCount);

  int32_t rows = 0;
  for (int i = 0; i < kNoteCount; ++i) {
    const int32_t n = noteTables.windowTicks[i];
    const int32_t r = noteTables.windowRest[i];
    Tables::Note& note = t->note[i];
    note.head = r;
    note.rest = n > 0 ? spt - r : 0;
    note.offset = r;
    note.weights = rows;
    note.headFrame = -n * kFrameSumWords;
    rows += RoundUp(std::max(note.head, note.rest), kVectorSamples);

    t->headSin[i] = noteTables.phaseSin[i][n + 1];
    t->headCos[i] = noteTables.phaseCos[i][n + 1];
    t->restSin[i] = noteTables.phaseSin[i][0];
    t->restCos[i] = noteTables.phaseCos[i][0];
    t->wholeTick[i] = n > 0 ? -1 : 0;
  }

  t->sineWeights.assign(static_cast<std::size_t>(rows), 0);
  t->cosineWeights.assign(static_cast<std::size_t>(rows), 0);
  for (int i = 0; i < kNoteCount; ++i) {
    const Tables::Note& note = t->note[i];
    const int32_t w = WindowLength(i);
    const int32_t used = std::max(note.head, note.rest);
    for (int32_t k = 0; k < used; ++k) {
      const int32_t idx = (k * kIndexSpan / w) % kSineTableSize;
      t->sineWeights[note.weights + k] = static_cast<int16_t>(sineTable[idx]);
      t->cosineWeights[note.weights + k] = static_cast<int16_t>(cosineTable[idx]);
    }
  }

  const auto turnRows = static_cast<std::size_t>(std::max(t->reach, 1));
  t->turnSin.assign(turnRows * kNoteCount, 0.0);
  t->turnCos.assign(turnRows * kNoteCount, 0.0);
  t->turnLimit.assign(turnRows, 0);
  for (int32_t j = 1; j < t->reach; ++j) {
    for (int i = 0; i < kNoteCount; ++i) {
      if (noteTables.windowTicks[i] <= j) continue;
      t->turnSin[j * kNoteCount + i] = noteTables.phaseSin[i][j + 1];
      t->turnCos[j * kNoteCount + i] = noteTables.phaseCos[i][j + 1];
      t->turnLimit[j] = RoundUp(i + 1, kTurnLanes);
    }
  }
  tables_ = std::move(t);
}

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
  switch (tables_->level) {
#if defined(__x86_64__)
    case SimdLevel::kAvx2:
      CorrelateAvx2(*tables_, ticks, count, sums);
      return;
    case SimdLevel::kSse2:
      CorrelateSse2(*tables_, ticks, count, sums);
      return;
#endif
    default:
      CorrelatePortable(*tables_, ticks, count, sums);
      return;
  }
}

void SpectrumKernels::Turn(const NoteSums sums[kNoteCount], uint32_t* frame) const {
#if defined(__x86_64__)
  if (tables_->level == SimdLevel::kAvx2) {
    TurnAvx2(*tables_, sums, frame);
    return;
  }
#endif
  TurnPortable(*tables_, sums, frame);
}

}  // namespace tono
