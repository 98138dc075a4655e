// SPDX-License-Identifier: GPL-3.0-or-later
// The candidates stage of the note picker: which keys start a note at a frame. A candidate is
// the largest rise of its key nearby that passes the gates (against the loudest note, the
// key's floor, its neighbouring keys, drums and noise) and is no harmonic of a lower note; a
// candidate that is the partial of a weaker fundamental is that fundamental's note.
#pragma once

#include <cstdint>

#include "refined/key_activations.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

class OnsetCandidates {
 public:
  OnsetCandidates(const RefinedTuning& tuning, const KeyWindows& windows,
                  const KeyActivations& activations);

  // Whether key index k (0 = C1) passes as an onset at held frame i.
  bool IsOnset(int k, int64_t i) const;
  // The key whose note the onset of k at i is: k, or a weaker fundamental an octave or a
  // twelfth below.
  int FundamentalOf(int k, int64_t i) const;
  // Where the note that rises at i starts, in frames of the recording: the centred window
  // holds half of a sudden tone's amplitude at its start, so the level first comes within
  // onsetDb of the level it rises to there; between frames along the straight line.
  double OnsetTime(int k, int64_t i) const;

 private:
  bool KeyPeak(int k, int64_t i) const;
  bool SourceNear(int k, int64_t i) const;
  bool RisesNear(int k, int64_t i) const;
  float RawLevel(int k, int64_t i) const;

  const RefinedTuning& p_;
  const KeyWindows& w_;
  const KeyActivations& a_;
  float drumAbove_;    // drumAboveKeysDb as a factor of amplitude
  float noiseEvenDb_;  // noiseFlatness in dB
};

}  // namespace tono::refined
