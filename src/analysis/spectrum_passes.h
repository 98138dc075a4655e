// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the spectrum computation that the plain and the fast computation share: the
// set-up of the store and the counters, the progress point of each second of sound, the
// arithmetic of a turned contribution and the closing pass that turns sums into magnitudes.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "audio/analysis_source.h"
#include "base/job_control.h"

namespace tono {

// Frames f - 201 .. f take contributions of tick f: the longest window spans 198 ticks.
inline constexpr int32_t kResidentBehind = 201;

// What the set-up decided for the main pass.
struct SpectrumPass {
  int32_t frames = 0;          // whole ticks of the recording
  int32_t ticksPerSecond = 1;  // a progress point every this many ticks
};

// Gives the spectrum the tick of `tables`, the one its frames are computed with. Tables that
// were never built (tick 0) end the job with "Incorrect block size & time resolution.\n", as
// BuildNoteTables() does for a tick too short.
void TakeTickOfTables(Spectrum& spectrum, const NoteTables& tables);
// Takes the tick of the tables, creates the store for every whole tick and sets the progress
// counters and the back-off.
SpectrumPass BeginSpectrum(Spectrum& spectrum, const AnalysisSource& source, const NoteTables& tables,
                           JobControl& control);
// Writes every frame with zero sums and its position: the pass that follows BeginSpectrum().
void WriteEmptyFrames(Spectrum& spectrum);

// After tick f: once per second of sound a "+", one step of progress and the cancel test.
inline void ProgressPoint(const SpectrumPass& pass, int32_t f, JobControl& control) {
  if (f % pass.ticksPerSecond == 0) {
    control.LogDetail("+");
    control.flags.progressDone.fetch_add(1);
    control.CheckCancel();
  }
}

// A turned contribution: truncated toward zero, then wrapped to 32 bits. Only sums close to the
// 32-bit range can give a value outside it; wrapping keeps it consistent with the sums.
inline uint32_t TurnedWord(double value) {
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

inline void AddWrapped(int32_t& word, uint32_t term) {
  word = static_cast<int32_t>(static_cast<uint32_t>(word) + term);
}

// Ends the main pass and turns every frame's sums into magnitudes with
// magnitudes(frame), which sets magnitude[i] = trunc(sqrt(sinSum[i]^2 + cosSum[i]^2) / W) in
// double for each note, W being its window length; then sets the frame's peak note.
template <typename Magnitudes>
void FinishSpectrum(Spectrum& spectrum, JobControl& control, Magnitudes magnitudes) {
  control.LogDetail("\n");
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < spectrum.frameCount; ++f) {
    SpectrumFrame& frame = store.Current();
    magnitudes(frame);
    FindPeakNote(frame);
    store.Advance();
  }
}

}  // namespace tono
