// The spectrum computation: one SpectrumFrame per whole tick of the recording, each holding the
// correlation of its 40-period window with every note and the magnitude derived from it.
#pragma once

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "audio/wav_source.h"
#include "job/job_control.h"

namespace tono {

// Computes the spectrum of `source` into `spectrum`, whose samplesPerTick the caller has set
// and for which `tables` were built. Drives the progress counters of `control` and tests for
// cancellation once per second of sound.
void ComputeSpectrum(Spectrum& spectrum, WavSource& source, const NoteTables& tables,
                     JobControl& control);

}  // namespace tono
