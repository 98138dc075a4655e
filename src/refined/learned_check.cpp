// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/learned_check.h"

#include <algorithm>

#include "refined/key_activations.h"
#include "refined/key_features.h"
#include "refined/key_model.h"

namespace tono::refined {

// Runs the model afresh around each picked note, on that note's key alone, and copies the note
// over if the strongest onset or the strongest sounding activation there clears its threshold.
// Each note is judged independently of the others and passes through unchanged.
std::vector<PickedNote> CheckedByModel(const std::vector<PickedNote>& picked, const float* levels,
                                       int64_t frames, const RefinedTuning& tuning) {
  const KeyWindows windows(tuning);
  std::vector<PickedNote> kept;
  FeatureCells cells;
  std::vector<float> onset, sounding;
  for (const PickedNote& note : picked) {
    // The span is seven frames, cut at the ends of the recording: a note judged at frame 1 is read
    // over [0, 5), five frames.
    const int64_t from = std::clamp<int64_t>(note.onsetFrame - kCheckSpan, 0, frames);
    const int64_t to = std::clamp<int64_t>(note.onsetFrame + kCheckSpan + 1, 0, frames);
    cells = FeatureCells{};
    // Only the note's own key is asked about; a cell that the gate passes over sounds nothing.
    KeyFeatures(levels, frames, from, to, windows.lead.data(), cells, note.key - kFirstKey);
    const int64_t count = static_cast<int64_t>(cells.key.size());
    onset.resize(static_cast<size_t>(count));
    sounding.resize(static_cast<size_t>(count));
    ModelActivations(cells.values.data(), count, onset.data(), sounding.data());
    // An empty range has no largest element to read, so without cells both maxima count as 0.
    const float o = count > 0 ? *std::max_element(onset.begin(), onset.end()) : 0.0f;
    const float s = count > 0 ? *std::max_element(sounding.begin(), sounding.end()) : 0.0f;
    if (o > tuning.checkOnset || s > tuning.checkSounding) kept.push_back(note);
  }
  return kept;
}

}  // namespace tono::refined
