// SPDX-License-Identifier: GPL-3.0-or-later
// From frames of note amplitudes to notes, in named stages: the activations (levels with
// drums damped, rises, the context of each frame), the onset candidates (gates against the
// loudest note and the neighbouring keys, harmonics of lower notes rejected), their decoding
// into notes, and the ends that follow each note until its level falls.
//
// Frames arrive one by one and are worked in chunks; every decision about a frame looks at
// most kContext frames either side, so a chunk with that much context on both sides decides
// exactly as the whole recording at once would.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/key_activations.h"
#include "refined/note_decoding.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

class NotePicker {
 public:
  static constexpr int32_t kContext = 32;
  // The level floor looks further back than the context.
  static constexpr int32_t kHistory = kFloorBlock * (kFloorBlocksBefore + 2);
  // Silent frames before the first: a note that sounds from the start rises from silence, and
  // the floor and the medians see the quiet before it (a whole number of floor blocks).
  static constexpr int32_t kLeadIn = kHistory;

  explicit NotePicker(const RefinedTuning& tuning, int32_t chunkFrames = 2048);
  NotePicker(const NotePicker&) = delete;
  NotePicker& operator=(const NotePicker&) = delete;
  // Takes the next frame: kKeyCount amplitudes (on the 16-bit scale), lowest key first.
  void Push(const float* amplitudes);
  // The recording ends after the frames pushed; returns every note, by key, then onset, in
  // frames from the first pushed (an onset may lie a little before it).
  std::vector<PickedNote> Finish();

 private:
  // Decides the frames [coreFirst_, coreEnd) from the frames held; `atEnd` when the held
  // frames reach the end of the recording.
  void Work(int64_t coreEnd, bool atEnd);

  RefinedTuning tuning_;
  KeyWindows windows_;
  int32_t chunkFrames_;
  std::vector<float> frames_;   // held frames, frame-major, from heldFirst_
  int64_t heldFirst_ = 0;
  int64_t pushed_ = 0;
  int64_t coreFirst_ = 0;       // first frame not decided yet
  KeyActivations activations_;  // of the chunk worked last
  NoteDecoder decoder_;
  std::vector<KeyStart> starts_;
};

}  // namespace tono::refined
