// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding stage of the note picker: notes from the onsets found, frame by frame and key
// by key. An onset starts a note (and ends the note its key still held); the ends stage
// decides how long it lasts; notes too short to be played are dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/key_activations.h"
#include "refined/note_ends.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

struct PickedNote {
  int64_t onsetFrame = 0;  // the frame whose rise was judged an onset
  double onset = 0.0;      // in frames: where the level first comes within onsetDb of its own
  int64_t endFrame = 0;    // one past the last frame of the written note
  int32_t key = 0;         // MIDI key
  float levelDb = 0.0f;    // level just after the onset, 20 log10(amplitude + 1)
};

// A key's onset at a frame, as the candidates stage found it.
struct KeyStart {
  bool starts = false;
  double onsetTime = 0.0;  // frames of the recording: the written onset
  float level = 0.0f;      // dB, the level the note is judged by
};

class NoteDecoder {
 public:
  NoteDecoder(const RefinedTuning& tuning, const KeyWindows& windows);

  bool Holds(int k) const { return held_[static_cast<size_t>(k)].open; }
  // Frame t of the recording, held frame i of `activations`: kKeyCount starts by key index.
  // `pushed`: the frames the recording has so far (no written end lies beyond).
  void Step(int64_t t, const KeyStart* starts, const KeyActivations& activations, int64_t i,
            int64_t pushed);
  // The recording ends after `frames` frames; returns every note, by key, then onset.
  std::vector<PickedNote> Finish(int64_t frames);

 private:
  void Close(int32_t k, int64_t end, int64_t writtenEnd, int64_t pushed);

  const RefinedTuning& tuning_;
  const KeyWindows& windows_;
  NoteEnds ends_;
  std::vector<HeldNote> held_;
  std::vector<PickedNote> notes_;
};

}  // namespace tono::refined
