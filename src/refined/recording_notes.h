// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis of a whole recording as a job runs it: the analysis stream read through
// the seam that both inputs serve, the progress counters advanced and the cancel flag tested
// once per second of sound.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/level_map.h"
#include "audio/analysis_source.h"
#include "base/job_control.h"
#include "base/job_settings.h"
#include "parallel/worker_team.h"
#include "refined/refined_analysis.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

using FrameWatch = std::function<void(const float* amplitudes)>;

// The notes of `source`, its samples multiplied by `scale` (to bring them to the 16-bit scale)
// and by the gain that brings its loudest sample to full scale (the same notes for a quiet
// recording as for a loud one; a pass of its own finds it),
// each note's amplitude weighted by its sensitivity level (`levels`, 0..1000 by note index).
// The stream is read in runs of kRunSamples; a rest shorter than that at the end is left out.
// With `heard`, it is also given the level (dB) of every note and frame, in at most `maxFrames`
// frames (each the loudest of as many neighbouring frames as it takes). With `watch`, that is
// called with the weighted amplitudes of every frame, in order (RefinedAnalysis::WatchFrames).
// With `team`, the analysis is shared among its workers (the same notes as on one thread).
std::vector<FoundNote> RecordingNotes(AnalysisSource& source, float scale,
                                      const int32_t (&levels)[kNoteCount], JobControl& control,
                                      LevelMap* heard = nullptr, int32_t maxFrames = 0,
                                      const RefinedTuning& tuning = {},
                                      const FrameWatch& watch = {}, WorkerTeam* team = nullptr);

// The workers worth giving the refined analysis of `samples` analysis samples: about one per
// 10 s of sound, at most `threads`.
int32_t RefinedThreads(int64_t samples, int32_t threads);

// An even run (the 11025 Hz rule starts odd positions one sample early) of 20 ms.
inline constexpr int32_t kRunSamples = 440;

}  // namespace tono::refined
