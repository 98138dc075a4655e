// SPDX-License-Identifier: GPL-3.0-or-later
// The refined note analysis: from the analysis stream (mono, 22050 samples per second, on the
// scale of a 16-bit recording) to notes with onset, end, key and level.
//
// Samples are pushed in order, in runs of any length; the memory held stays bounded by the
// notes found and a 1378 Hz copy of the stream (for the bass pitch), whatever the length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/found_note.h"
#include "refined/learned_notes.h"
#include "parallel/worker_team.h"
#include "refined/note_bank.h"
#include "refined/note_picker.h"
#include "refined/octave_streams.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

class RefinedAnalysis {
 public:
  // `weights`: kKeyCount factors by note index (the sensitivity levels / 1000), applied to each
  // note's amplitude before anything else; 0 removes the note. With `team` (which must outlive
  // the analysis), the frames and the note picking are shared among its workers, in batches of
  // several seconds; the notes are the same as on one thread.
  RefinedAnalysis(const RefinedTuning& tuning, const float* weights, WorkerTeam* team = nullptr);

  // Calls `watch` with the kKeyCount weighted amplitudes of every frame, in order (for a
  // picture of what the analysis heard).
  void WatchFrames(std::function<void(const float* amplitudes)> watch) { watch_ = std::move(watch); }
  // Appends analysis samples.
  void Push(const float* samples, int32_t n);
  // The recording ends here: the notes, by onset, then key.
  std::vector<FoundNote> Finish();

  int64_t samples() const { return pushed_; }
  // Frames that `samples` analysis samples hold.
  static int64_t FramesIn(int64_t samples) { return samples * 2 / kFrameHopTimes2; }

 private:
  int64_t Centre(int64_t frame) const { return (frame * kFrameHopTimes2 + 1) / 2; }
  // Whether the streams hold every sample that the frame centred on `centre` reads.
  bool FrameReady(int64_t centre) const;
  void ComputeFrames(int64_t upTo);
  void KeepBassStream();

  RefinedTuning tuning_;
  WorkerTeam* team_;
  std::vector<float> weights_;
  NoteBank bank_;
  OctaveStreams streams_;
  NotePicker picker_;
  LearnedNotes learned_;
  std::vector<float> levels_;  // for the learned check: every frame's levels in dB
  int64_t pushed_ = 0;
  int64_t nextFrame_ = 0;
  std::vector<float> amplitudes_;  // frame-major, the frames of a batch
  std::vector<float> bassStream_;
  double dcIn_ = 0.0;   // the last input sample and output of the high-pass
  double dcOut_ = 0.0;
  std::vector<float> blocked_;
  std::function<void(const float*)> watch_;
};

}  // namespace tono::refined
