// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum computed as plainly as it is defined, tick by tick with Correlate(): the yardstick
// that the tests and the benchmarks hold the engine's fast computation against. Not part of the
// program: a library of its own that only they link.
#pragma once

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "audio/analysis_source.h"
#include "base/byte_reader.h"
#include "base/job_control.h"

namespace tono {

// Correlates `count` samples (cut to `windowLength`), int32 each, from the position of `samples`
// on, with the note whose window is `windowLength` samples long, one sample after the other as
// the analysis defines it (the engine's kernels give the same words). Both sums are 32-bit and
// wrap around.
void Correlate(ByteReader samples, int32_t count, int32_t windowLength, int32_t& sinSum,
               int32_t& cosSum);

// The spectrum of `source` into `spectrum` at the tick of `tables`, with the progress and the
// cancellation of ComputeSpectrum(); one thread.
void ComputeSpectrumReference(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                              JobControl& control);

}  // namespace tono
