// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum computed as plainly as it is defined: per tick, every note's head and rest
// correlated sample by sample with Correlate(), turned and added to the frames that contain the tick.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "spectrum_reference.h"

#include "analysis/spectrum_passes.h"
#include "base/byte_buffer.h"
#include "base/byte_reader.h"

namespace tono {
namespace {

constexpr int32_t kAnalysisBufferBytes = 32768;
constexpr int32_t kSampleBytes = 4;

// The sample buffer of the analysis. One per thread, since several jobs may run at once in the
// command-line front end; it keeps its capacity from job to job.
ByteBuffer& AnalysisBuffer() {
  thread_local ByteBuffer buffer(kAnalysisBufferBytes);
  return buffer;
}

}  // namespace

void Correlate(ByteReader samples, int32_t count, int32_t windowLength, int32_t& sinSum,
               int32_t& cosSum) {
  const int32_t n = count < windowLength ? count : windowLength;
  const uint8_t* first = samples.Take(4 * n);
  // The sums wrap around modulo 2^32: unsigned arithmetic gives that without signed overflow.
  const SineTables& sines = Sines();
  uint32_t s = 0;
  uint32_t c = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t x;
    std::memcpy(&x, first + 4 * static_cast<std::size_t>(k), sizeof x);
    const int32_t idx = (k * kIndexSpan / windowLength) % kSineTableSize;
    s += static_cast<uint32_t>(x) * static_cast<uint32_t>(sines.sine[idx]);
    c += static_cast<uint32_t>(x) * static_cast<uint32_t>(sines.cosine[idx]);
  }
  sinSum = static_cast<int32_t>(s);
  cosSum = static_cast<int32_t>(c);
}

void ComputeSpectrumReference(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                              JobControl& control) {
  const SpectrumPass pass = BeginSpectrum(spectrum, source, tables, control);
  WriteEmptyFrames(spectrum);
  const int32_t spt = spectrum.samplesPerTick;
  ByteBuffer& samples = AnalysisBuffer();
  // One tick after the other.
  const std::unique_ptr<TickPass> ticks = source.BeginPass(spt, pass.frames, 1);
  const std::unique_ptr<TickReader> reader = ticks->NewReader();
  std::vector<int16_t> tick(static_cast<std::size_t>(spt));
  FrameStore& store = *spectrum.store;

  int32_t windowLength[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i) windowLength[i] = WindowLength(i);

  for (int32_t f = 0; f < pass.frames; ++f) {
    int32_t fetched = 0;
    reader->Fetch(f, 1, tick.data(), spt, fetched);
    std::copy(tick.begin(), tick.end(), reinterpret_cast<int32_t*>(samples.Refill(kSampleBytes * spt)));
    store.Ensure(std::max(f - kResidentBehind, 0), f);
    SpectrumFrame& current = store.FrameAt(f);

    for (int i = 0; i < kNoteCount; ++i) {
      const int32_t n = tables.windowTicks[i];
      const int32_t r = tables.windowRest[i];
      const int32_t w = windowLength[i];
      const double* phaseSin = tables.phaseSin[i];
      const double* phaseCos = tables.phaseCos[i];
      current.sinSum[i] = 0;
      current.cosSum[i] = 0;

      // Head of the tick: its first r samples, phase from the tick's first sample.
      int32_t s1;
      int32_t c1;
      Correlate(ByteReader(samples), r, w, s1, c1);

      // They end the window of frame f - n, n ticks earlier (frame f itself when n is 0).
      if (f >= n) {
        const double a = phaseSin[n + 1];
        const double b = phaseCos[n + 1];
        SpectrumFrame& ending = store.FrameAt(f - n);
        AddWrapped(ending.sinSum[i], TurnedWord(c1 * a + s1 * b));
        AddWrapped(ending.cosSum[i], TurnedWord(c1 * b - s1 * a));
      }
      if (n == 0) continue;

      // Rest of the tick, phase from sample r; then the whole tick turned to its first sample.
      int32_t s2;
      int32_t c2;
      Correlate(ByteReader(samples, kSampleBytes * r), spt - r, w, s2, c2);
      const double a0 = phaseSin[0];
      const double b0 = phaseCos[0];
      const int32_t ts =
          static_cast<int32_t>(static_cast<uint32_t>(s1) + TurnedWord(s2 * b0 + c2 * a0));
      const int32_t tc =
          static_cast<int32_t>(static_cast<uint32_t>(c1) + TurnedWord(c2 * b0 - s2 * a0));

      AddWrapped(current.sinSum[i], static_cast<uint32_t>(ts));
      AddWrapped(current.cosSum[i], static_cast<uint32_t>(tc));

      // The whole tick lies inside the windows of frames f - j, j ticks earlier.
      const int32_t last = std::min(n - 1, f);
      for (int32_t j = 1; j <= last; ++j) {
        const double a = phaseSin[j + 1];
        const double b = phaseCos[j + 1];
        SpectrumFrame& earlier = store.FrameAt(f - j);
        AddWrapped(earlier.sinSum[i], TurnedWord(b * ts + a * tc));
        AddWrapped(earlier.cosSum[i], TurnedWord(b * tc - a * ts));
      }
    }
    ProgressPoint(pass, f, control);
  }
  FinishSpectrum(spectrum, control, [&](SpectrumFrame& frame) {
    for (int i = 0; i < kNoteCount; ++i) {
      const double s = frame.sinSum[i];
      const double c = frame.cosSum[i];
      frame.magnitude[i] = static_cast<int32_t>(std::sqrt(s * s + c * c) / windowLength[i]);
    }
  });
}

}  // namespace tono
