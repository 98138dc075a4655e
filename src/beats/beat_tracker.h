// SPDX-License-Identifier: GPL-3.0-or-later
// Beats from an onset envelope: the tempo from the envelope's autocorrelation, followed through
// the piece in windows, and the beats that dynamic programming finds best: each beat on a
// strong onset, each beat about a local beat length after the one before.
#pragma once

#include <vector>

namespace tono::beats {

struct BeatTuning {
  double slowestBpm = 40.0;
  double fastestBpm = 240.0;
  double preferredBpm = 120.0;  // the centre of the tempo prior, log-normal,
  double priorOctaves = 0.6;    // this wide (one standard deviation)
  // A faster pulse at a whole fraction (1/2, 1/3) of the best beat is taken for the beat when
  // its autocorrelation all but equals the best's: clicks at 180 bpm repeat at 90 just as well,
  // while music whose eighth notes are weaker than its beats keeps its beat.
  double fasterPulseShare = 0.97;
  double windowSeconds = 8.0;   // the local tempo: autocorrelation over windows this long,
  double hopSeconds = 1.0;      // this far apart,
  double localRange = 1.4;      // within this factor of the global beat either way
  double tightness = 100.0;     // the cost of a beat interval off the local beat length
  double meanSeconds = 1.0;     // the envelope less its moving mean over this span
};

struct TrackedBeats {
  std::vector<double> seconds;  // the beats, increasing
  double bpm = 0.0;             // the tempo of the whole piece (its strongest beat length)
};

// The beats of `strengths` (one per frame of `frameSeconds`). Fewer than two beats for a
// recording too short or too quiet to have any.
TrackedBeats TrackBeats(const std::vector<float>& strengths, double frameSeconds,
                        const BeatTuning& tuning = {});

}  // namespace tono::beats
