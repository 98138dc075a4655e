// SPDX-License-Identifier: GPL-3.0-or-later
#include "refined/note_decoding.h"

#include <algorithm>

namespace tono::refined {

// Keeps at most one open note per key and moves it along with each Step: a new start or the
// verdict of ends_ closes it, and Close alone writes notes, dropping short ones. Finish closes the
// rest. The tuning and windows are held by reference and must outlive the decoder.
NoteDecoder::NoteDecoder(const RefinedTuning& tuning, const KeyWindows& windows)
    : tuning_(tuning), windows_(windows), ends_(tuning, windows), held_(kKeyCount) {}

void NoteDecoder::Close(int32_t k, int64_t end, int64_t writtenEnd, int64_t pushed) {
  HeldNote& h = held_[static_cast<size_t>(k)];
  h.open = false;
  // Two lengths are tested: here from the judged onset to the deciding end, then from onsetTime to
  // the written end, cut at `pushed`.
  if (end - h.onset < tuning_.minFrames) return;
  const int64_t written = std::min(writtenEnd, pushed);
  if (static_cast<double>(written) - h.onsetTime < tuning_.minWrittenFrames) return;
  notes_.push_back({h.onset, h.onsetTime, written, kFirstKey + k, h.level});
}

void NoteDecoder::Step(int64_t t, const KeyStart* starts, const KeyActivations& activations,
                       int64_t i, int64_t pushed) {
  for (int k = 0; k < kKeyCount; ++k) {
    HeldNote& h = held_[static_cast<size_t>(k)];
    const KeyStart& start = starts[k];
    if (h.open) {
      const int64_t judged = h.onset + windows_.lead[static_cast<size_t>(k)];
      if (t < judged) {
        // Before its judged frame a note is not measured; a new onset cuts it there.
        if (start.starts) Close(k, judged, judged, pushed);
      } else if (start.starts ||
                 ends_.Follow(h, k, activations, i, t) == EndVerdict::kEnds) {
        Close(k, t, h.falling ? h.writtenEnd : t, pushed);
      }
    }
    // Comes after the close, because it overwrites the key's old note, its decay and falling state
    // included.
    if (start.starts) h = HeldNote{true, false, t, start.onsetTime, 0, start.level, 0.0f, 0, 0.0f};
  }
}

std::vector<PickedNote> NoteDecoder::Finish(int64_t frames) {
  for (int32_t k = 0; k < kKeyCount; ++k) {
    const HeldNote& h = held_[static_cast<size_t>(k)];
    if (!h.open) continue;
    // Still sounding at the end: it ends there, or where its judged level lies.
    const int64_t judged = h.onset + windows_.lead[static_cast<size_t>(k)];
    // With onset 98, a lead of 5 and 100 frames, the judged frame is 103: the note counts as 5
    // frames long but is written only to 100.
    if (frames <= judged) {
      Close(k, judged, judged, frames);
    } else {
      Close(k, frames, h.falling ? h.writtenEnd : frames, frames);
    }
  }
  std::stable_sort(notes_.begin(), notes_.end(), [](const PickedNote& a, const PickedNote& b) {
    return a.key != b.key ? a.key < b.key : a.onsetFrame < b.onsetFrame;
  });
  return std::move(notes_);
}

}  // namespace tono::refined
