#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "job/byte_buffer.h"
#include "job/job_abort.h"

namespace tono {
namespace {

constexpr int32_t kAnalysisBufferBytes = 32768;
constexpr int32_t kBackOff = 200;
// Frames f - 201 .. f take contributions of tick f: the longest window spans 198 ticks.
constexpr int32_t kResidentBehind = 201;
constexpr double kProgressMargin = 1.1;
constexpr int32_t kSampleBytes = 4;

// A turned contribution: truncated toward zero, then wrapped to 32 bits. Only sums close to the
// 32-bit range can give a value outside it; wrapping keeps it consistent with the sums.
uint32_t TurnedWord(double value) {
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

void AddWrapped(int32_t& word, uint32_t term) {
  word = static_cast<int32_t>(static_cast<uint32_t>(word) + term);
}

// The sample buffer of the analysis. One per thread, since several jobs may run at once in the
// command-line front end; it keeps its capacity from job to job.
ByteBuffer& AnalysisBuffer() {
  thread_local ByteBuffer buffer(kAnalysisBufferBytes);
  return buffer;
}

}  // namespace

void ComputeSpectrum(Spectrum& spectrum, WavSource& source, const NoteTables& tables,
                     JobControl& control) {
  const int32_t spt = spectrum.samplesPerTick;
  // The window split and the phases hold for one tick length only.
  if (spt <= 0 || spt != tables.samplesPerTick) {
    JobFail("Incorrect block size & time resolution.\n");
  }
  ByteBuffer& samples = AnalysisBuffer();

  int32_t windowLength[kNoteCount];
  for (int i = 0; i < kNoteCount; ++i) windowLength[i] = WindowLength(i);

  const int32_t frames = source.analysisCount / spt;
  spectrum.ReplaceStore(frames);
  hfmb& store = *spectrum.store;

  SharedFlags& flags = control.flags;
  flags.progressDone.store(0);
  // Ticks longer than a second still report once per tick.
  const int32_t ticksPerSecond = std::max(kAnalysisRate / spt, 1);
  flags.progressTotal.store(static_cast<int32_t>(kProgressMargin * (frames / ticksPerSecond + 1)));

  // The back-off only steers the reloads of a disk store. A memory store holding fewer records
  // is entirely resident and converts with the same frames without it.
  if (store.windowSize >= kBackOff) store.SetBackOff(kBackOff);

  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    store.EnsureCursor();
    SpectrumFrame& frame = store.Current();
    frame = SpectrumFrame{};
    frame.startSample = f * spt;
    frame.samplesPerTick = spt;
    ++store.cursor;
  }

  for (int32_t f = 0; f < frames; ++f) {
    source.WavFetch(samples, f * spt, spt);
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
      samples.length = 0;
      Correlate(samples, r, w, s1, c1);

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
      samples.length = kSampleBytes * r;
      Correlate(samples, spt - r, w, s2, c2);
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

    if (f % ticksPerSecond == 0) {
      control.LogDetail("+");
      flags.progressDone.fetch_add(1);
      control.CheckCancel();
    }
  }
  control.LogDetail("\n");

  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    SpectrumFrame& frame = store.Current();
    for (int i = 0; i < kNoteCount; ++i) {
      const double s = frame.sinSum[i];
      const double c = frame.cosSum[i];
      const int32_t w = tables.windowTicks[i] * spt + tables.windowRest[i];
      frame.magnitude[i] = static_cast<int32_t>(std::sqrt(s * s + c * c) / w);
    }
    FindPeakNote(frame);
    store.Advance();
  }
}

}  // namespace tono
