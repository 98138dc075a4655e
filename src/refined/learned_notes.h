// SPDX-License-Identifier: GPL-3.0-or-later
// The learned stage: from frames of note amplitudes to notes through the model's activations.
// A note starts where the onset activation peaks over learnedOnset, or, for a tone that
// swells without a rise, where the sounding activation passes learnedSwell; it lasts while the
// sounding activation stays over learnedHold and its key's level within learnedEndDb of the
// level it started at.
//
// A note is written from where its key's level first comes within onsetDb of the level it
// rises to, as the note picker writes it.
//
// Frames arrive one by one and are worked in chunks with kContext frames of context, so any
// chunking gives the notes that the whole recording at once would.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/key_activations.h"
#include "refined/key_features.h"
#include "refined/note_decoding.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

// A learned note with how sure the model was that it starts: the onset activation's peak, or,
// for a note that swelled in without one, the sounding activation where it started.
struct ScoredNote {
  PickedNote note;
  float confidence = 0.0f;
};

class LearnedNotes {
 public:
  static constexpr int32_t kPeakFrames = 2;  // an onset peak is the largest within this many
  static constexpr int32_t kLevelFrames = 5;  // a note's level: its loudest over these frames
  explicit LearnedNotes(const RefinedTuning& tuning, int32_t chunkFrames = 2048);
  // Takes the next frame: kKeyCount amplitudes (on the 16-bit scale), lowest key first.
  void Push(const float* amplitudes);
  // With a team, the same work in steps: Take() holds frames without working them;
  // PlanActivations() lays out the activations that the frames held allow, in parts of
  // kActivationPart frames, and returns how many; ActivatePart() works one part (each part once,
  // any thread, side by side); CommitActivations() then decodes them, in order. The notes are
  // those of Push().
  static constexpr int64_t kActivationPart = 128;
  void Take(const float* amplitudes, int64_t frames);
  int32_t PlanActivations();
  void ActivatePart(int32_t part);
  void CommitActivations();
  // The recording ends after the frames pushed; returns every note, by key, then onset.
  std::vector<PickedNote> Finish();
  // The same notes, each with its confidence.
  std::vector<ScoredNote> FinishScored();

 private:
  struct Held {
    bool open = false;
    int64_t onset = 0;
    double onsetTime = 0.0;  // frames: the written onset
    float level = 0.0f;  // dB: the loudest over kLevelFrames from the onset
    float confidence = 0.0f;
  };
  double OnsetTime(int32_t k, int64_t t) const;
  void Open(int32_t k, int64_t onset, float confidence);
  // A part's own cells and activations.
  struct Scratch {
    FeatureCells cells;
    std::vector<float> onset, sounding;
  };
  void Activate(int64_t to);  // activations up to frame `to`
  void Plan(int64_t to);      // room for the activations of frames [activeEnd_, to)
  void ActivateRange(int64_t from, int64_t to, Scratch& scratch);
  void Trim();  // drops what no later frame reads back
  void Decode(int64_t to);    // notes through frame `to` (exclusive)
  void Close(int32_t k, int64_t end);
  float Level(int32_t k, int64_t t) const;
  float Onset(int32_t k, int64_t t) const;
  float Sounding(int32_t k, int64_t t) const;

  RefinedTuning tuning_;
  KeyWindows windows_;
  int32_t chunkFrames_;
  std::vector<float> levels_;   // frame-major dB levels from levelsFirst_
  int64_t levelsFirst_ = 0;
  std::vector<float> onset_;    // frame-major activations from activeFirst_
  std::vector<float> sounding_;
  int64_t activeFirst_ = 0;
  int64_t activeEnd_ = 0;
  int64_t decoded_ = 0;
  int64_t pushed_ = 0;
  std::vector<Scratch> scratch_;  // by part (one when working alone)
  int64_t planTo_ = 0;
  std::vector<Held> held_;
  std::vector<ScoredNote> notes_;
};

}  // namespace tono::refined
