#include "analysis/spectrum_block.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tono {
namespace {

constexpr int32_t kSampleBytes = 4;
// Ticks correlated together: their sums are turned right after, while they are in the cache.
constexpr int32_t kCorrelatedTogether = 8;

int32_t ClampedBytes(int64_t bytes) {
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

}  // namespace

SpectrumBlock::SpectrumBlock(const SpectrumKernels& kernels, int32_t ticks)
    : capacity(ticks), tickStride(kernels.tickStride()), reach(kernels.reach()) {
  samples.assign(static_cast<std::size_t>(capacity) * tickStride, 0);
  rows.assign(static_cast<std::size_t>(reach + capacity) * kFrameSumWords, 0);
  wide.assign(static_cast<std::size_t>(capacity), 0);
}

int64_t SpectrumBlock::Bytes(const SpectrumKernels& kernels, int32_t ticks) {
  return int64_t{ticks} * kernels.tickStride() * 2 +
         int64_t{kernels.reach() + ticks} * kFrameSumWords * 4 + ticks;
}

void SpectrumBlock::Start(int32_t tick) {
  firstTick = tick;
  tickCount = 0;
  failure = nullptr;
}

void SpectrumBlock::AddTick(ByteBuffer& fetched, const NoteTables& tables) {
  const int32_t spt = tables.samplesPerTick;
  const int32_t t = tickCount;
  int16_t* x = samples.data() + static_cast<std::size_t>(t) * tickStride;
  const auto* in = reinterpret_cast<const int32_t*>(fetched.data);
  int32_t lowest = 0;
  int32_t highest = 0;
  for (int32_t k = 0; k < spt; ++k) {
    lowest = std::min(lowest, in[k]);
    highest = std::max(highest, in[k]);
    x[k] = static_cast<int16_t>(in[k]);
  }
  const bool fits = lowest >= std::numeric_limits<int16_t>::min() &&
                    highest <= std::numeric_limits<int16_t>::max();
  wide[t] = fits ? 0 : 1;
  if (!fits) CorrelateWide(fetched, tables, t);
  ++tickCount;
}

void SpectrumBlock::CorrelateWide(ByteBuffer& fetched, const NoteTables& tables, int32_t t) {
  const int32_t spt = tables.samplesPerTick;
  // Never from the WAV source, whose samples all lie on the 16-bit scale; kept exact anyway.
  if (wideSums.empty()) {
    const std::size_t count = static_cast<std::size_t>(capacity) * kNoteCount;
    try {
      wideSums.resize(count);
    } catch (const std::bad_alloc&) {
      FailAlloc(ClampedBytes(static_cast<int64_t>(count * sizeof(NoteSums))));
    }
  }
  const int32_t offset = fetched.length;
  for (int i = 0; i < kNoteCount; ++i) {
    const int32_t n = tables.windowTicks[i];
    const int32_t r = tables.windowRest[i];
    NoteSums& sums = wideSums[static_cast<std::size_t>(t) * kNoteCount + i];
    fetched.length = 0;
    Correlate(fetched, r, WindowLength(i), sums.s1, sums.c1);
    sums.s2 = 0;
    sums.c2 = 0;
    fetched.length = kSampleBytes * r;
    if (n > 0) Correlate(fetched, spt - r, WindowLength(i), sums.s2, sums.c2);
  }
  fetched.length = offset;
}

void SpectrumBlock::Compute(const SpectrumKernels& kernels) {
  std::fill(rows.begin(),
            rows.begin() + static_cast<std::ptrdiff_t>(reach + tickCount) * kFrameSumWords, 0u);
  NoteSums sums[kCorrelatedTogether * kNoteCount];
  for (int32_t t0 = 0; t0 < tickCount; t0 += kCorrelatedTogether) {
    const int32_t count = std::min(kCorrelatedTogether, tickCount - t0);
    kernels.Correlate(samples.data() + static_cast<std::size_t>(t0) * tickStride, count, sums);
    for (int32_t u = 0; u < count; ++u) {
      const int32_t t = t0 + u;
      const NoteSums* tickSums = wide[t] != 0 ? &wideSums[static_cast<std::size_t>(t) * kNoteCount]
                                              : &sums[u * kNoteCount];
      kernels.Turn(tickSums, rows.data() + static_cast<std::size_t>(reach + t) * kFrameSumWords);
    }
  }
}

const uint32_t* SpectrumBlock::Row(int32_t frame) const {
  return rows.data() + static_cast<std::size_t>(frame - firstTick + reach) * kFrameSumWords;
}

}  // namespace tono
