// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/combined_notes.h"

#include <algorithm>
#include <cstdint>

namespace tono::refined {
namespace {

// Harmonics 2 to 8 in semitones above the fundamental, to the nearest key.
constexpr int32_t kHarmonicOffsets[] = {12, 19, 24, 28, 31, 34, 36};
// A lower note counts for the harmonic check from this many frames after the added onset.
constexpr int64_t kSourceLateFrames = 2;

bool ByKeyThenOnset(const PickedNote& a, const PickedNote& b) {
  return a.key != b.key ? a.key < b.key : a.onsetFrame < b.onsetFrame;
}

// Whether a note of `notes` (by key, then onset) on `key` sounds at `frame`, no quieter than
// `levelDb` - `roomDb`. The notes of one key follow each other, so only the last two that
// start by then can still sound.
bool SoundsOver(const std::vector<PickedNote>& notes, int32_t key, int64_t frame, float levelDb,
                double roomDb) {
  const PickedNote probe{frame + kSourceLateFrames, 0.0, 0, key, 0.0f};
  auto it = std::upper_bound(notes.begin(), notes.end(), probe, ByKeyThenOnset);
  for (int32_t back = 0; back < 2 && it != notes.begin(); ++back) {
    --it;
    if (it->key != key) break;
    if (frame < it->endFrame && levelDb <= it->levelDb + roomDb) return true;
  }
  return false;
}

}  // namespace

std::vector<PickedNote> CombinedNotes(const std::vector<PickedNote>& picked,
                                      const std::vector<ScoredNote>& learned,
                                      const RefinedTuning& tuning) {
  const int64_t near = tuning.addNearFrames;
  std::vector<PickedNote> added;
  size_t p = 0;  // the first of the picker's notes on the learned note's key or above
  for (const ScoredNote& l : learned) {
    const PickedNote& n = l.note;
    while (p < picked.size() && picked[p].key < n.key) ++p;
    if (!(l.confidence > tuning.addConfidence) || n.endFrame - n.onsetFrame < tuning.addMinFrames) continue;
    // Nothing of the picker's on this key that starts within `near` frames of the learned
    // onset or still sounds there: the picker's own note is kept, with its ends.
    bool clear = true;
    for (size_t q = p; clear && q < picked.size() && picked[q].key == n.key; ++q) {
      clear = !(picked[q].onsetFrame - near <= n.onsetFrame && n.onsetFrame < picked[q].endFrame + near);
    }
    if (clear) added.push_back(n);
  }
  std::vector<PickedNote> all = picked;
  all.insert(all.end(), added.begin(), added.end());
  std::stable_sort(all.begin(), all.end(), ByKeyThenOnset);
  // An added note that lies on a harmonic of a note sounding below, no louder than that note
  // + addHarmonicDb, is most likely that harmonic: the model hears harmonics as notes more
  // often than the picker's checks let them through.
  std::vector<PickedNote> out = picked;
  for (const PickedNote& n : added) {
    bool harmonic = false;
    for (int32_t o : kHarmonicOffsets) {
      harmonic = harmonic || SoundsOver(all, n.key - o, n.onsetFrame, n.levelDb, tuning.addHarmonicDb);
    }
    if (!harmonic) out.push_back(n);
  }
  std::stable_sort(out.begin(), out.end(), ByKeyThenOnset);
  return out;
}

}  // namespace tono::refined
