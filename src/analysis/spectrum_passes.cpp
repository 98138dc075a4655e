// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/spectrum_passes.h"

#include <algorithm>

#include "base/job_abort.h"

namespace tono {
namespace {

constexpr int32_t kBackOff = 200;
constexpr double kProgressMargin = 1.1;

}  // namespace

void TakeTickOfTables(Spectrum& spectrum, const NoteTables& tables) {
  // The window split and the phases hold for the one tick they were built for.
  if (tables.samplesPerTick <= 0) JobFail("Incorrect block size & time resolution.\n");
  spectrum.samplesPerTick = tables.samplesPerTick;
}

SpectrumPass BeginSpectrum(Spectrum& spectrum, const AnalysisSource& source,
                           const NoteTables& tables, JobControl& control) {
  TakeTickOfTables(spectrum, tables);
  const int32_t spt = spectrum.samplesPerTick;
  SpectrumPass pass;
  pass.frames = source.AnalysisSamples() / spt;
  spectrum.ReplaceStore(pass.frames);
  FrameStore& store = *spectrum.store;

  SharedFlags& flags = control.flags;
  flags.progressDone.store(0);
  // Ticks longer than a second still report once per tick.
  pass.ticksPerSecond = std::max(kAnalysisRate / spt, 1);
  flags.progressTotal.store(
      static_cast<int32_t>(kProgressMargin * (pass.frames / pass.ticksPerSecond + 1)));

  // The back-off only steers the reloads of a disk store. A memory store holding fewer records
  // is entirely resident and converts with the same frames without it.
  if (store.windowSize >= kBackOff) store.SetBackOff(kBackOff);
  return pass;
}

void WriteEmptyFrames(Spectrum& spectrum) {
  const int32_t spt = spectrum.samplesPerTick;
  FrameStore& store = *spectrum.store;
  // On disk each record is made so when it is first loaded: the file holds only the frames that
  // the computation reached, however long the recording claims to be.
  if (store.onDisk) {
    store.StartEmptyFrames(spt);
    return;
  }
  store.Rewind();
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    store.EnsureCursor();
    SpectrumFrame& frame = store.Current();
    frame = SpectrumFrame{};
    frame.startSample = f * spt;
    frame.samplesPerTick = spt;
    ++store.cursor;
  }
}

}  // namespace tono
