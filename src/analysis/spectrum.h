// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum computation: one SpectrumFrame per whole tick of the recording, each holding the
// correlation of its 40-period window with every note and the magnitude derived from it.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "analysis/simd_level.h"
#include "audio/analysis_source.h"
#include "base/job_control.h"
#include "parallel/worker_team.h"

namespace tono {

// Sensitivity levels that the computation applies itself to each frame of a memory store as it
// finishes the frame, as ApplyLevels() would after it. It then reports the largest magnitude, so
// that neither the levels nor the search of the normalisation for the peak need a pass over the
// frames of their own. A disk store (and a recording without a whole tick) leaves both to the
// caller: `applied` stays false.
struct LevelsWhileFinishing {
  const int32_t* levels = nullptr;  // kNoteCount levels
  bool applied = false;             // set when the frames were weighted
  int32_t largest = 0;              // then the largest magnitude of any frame
};

// Computes the spectrum of `source` into `spectrum`, at the tick that `tables` were built for
// (the spectrum's samplesPerTick becomes it). Drives the progress counters of `control` and tests
// for cancellation once per second of sound. `threads` threads share the correlations, the calling
// thread included (1: the calling thread alone). The frames are the same for every count, and
// for every instruction level `kernels` of the inner loops (lowered to one this processor runs).
void ComputeSpectrum(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                     JobControl& control, int32_t threads = 1,
                     LevelsWhileFinishing* levels = nullptr, SimdLevel kernels = BestSimdLevel());

// The same on the threads of `team` (all of them, or as many as the recording gives work to),
// which a job keeps for its next shared step.
void ComputeSpectrumOnTeam(Spectrum& spectrum, AnalysisSource& source, const NoteTables& tables,
                           JobControl& control, WorkerTeam& team,
                           LevelsWhileFinishing* levels = nullptr,
                           SimdLevel kernels = BestSimdLevel());

// Threads worth starting for the spectrum of `source` at ticks of `samplesPerTick`, of up to
// `threads`: each gets a few blocks of ticks to compute.
int32_t SpectrumThreads(const AnalysisSource& source, int32_t samplesPerTick, int32_t threads);

// One thread per processor this process may use (at most 64).
int32_t DefaultAnalysisThreads();

}  // namespace tono
