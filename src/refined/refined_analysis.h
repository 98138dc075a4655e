// SPDX-License-Identifier: GPL-3.0-or-later
// The refined note analysis: from the analysis stream (mono, 22050 samples per second, on the
// scale of a 16-bit recording) to notes with onset, end, key and level.
//
// Samples are pushed in order, in runs of any length; the memory held stays bounded by the
// notes found and a 1378 Hz copy of the stream (for the bass pitch), whatever the length.
#pragma once

#include <atomic>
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
  // several seconds, while the caller goes on pushing; the notes are the same as on one thread.
  // `chunkFrames`: the frames of a chunk of the note picker's and of a round of the team's (0:
  // 2048 alone, 1024 with a team).
  RefinedAnalysis(const RefinedTuning& tuning, const float* weights, WorkerTeam* team = nullptr,
                  int32_t chunkFrames = 0);
  // Waits for the team's round in flight, if any (an analysis left before its end, when the
  // job is cancelled or fails).
  ~RefinedAnalysis();
  RefinedAnalysis(const RefinedAnalysis&) = delete;
  RefinedAnalysis& operator=(const RefinedAnalysis&) = delete;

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
  // Also the fewest samples that hold `frame` frames: FramesIn(Centre(frame)) == frame.
  int64_t Centre(int64_t frame) const { return (frame * kFrameHopTimes2 + 1) / 2; }
  // Whether the streams hold every sample that the frame centred on `centre` reads.
  bool FrameReady(int64_t centre) const;
  // High-pass, halving, the bass copy: what every sample goes through first, in order.
  void Append(const float* samples, int32_t n);
  // The frames from nextFrame_ on (at most to `upTo`) that the streams hold, computed and
  // handed on at once.
  void ComputeFrames(int64_t upTo);
  // Frames [from, to) into amplitudes_.
  void ComputeFramePart(int64_t from, int64_t to);
  // Frames [nextFrame_, end) to the watch and the note picking, in order (`hold`: the picker's
  // chunks are worked by the rounds).
  void HandOn(int64_t end, bool hold);
  // The end of the frames from nextFrame_ on, at most `upTo`, that the streams hold.
  int64_t ReadyEnd(int64_t upTo) const;
  // The first sample of stream s that the frames from `frame` on read.
  int64_t DropPoint(int32_t s, int64_t frame) const;
  // With a team: ends the round in flight (the caller's share of its parts, the wait for the
  // helpers, the frames handed on) and starts the next.
  void NextRound();
  void EndRound();
  // Decodes the chunks that the last round found, if it found any.
  void DecodeFound();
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
  // The round in flight (with a team): frames [nextFrame_, roundEnd_) and the note picker's
  // chunks laid out, taken part by part.
  bool inRound_ = false;
  int64_t roundEnd_ = 0;
  int64_t batchFrames_;
  int32_t roundChunks_ = 0;
  bool found_ = false;         // chunks found and not decoded yet
  bool roundDecodes_ = false;  // the round decodes them
  int32_t roundLearnedParts_ = 0;  // the learned stage's activations laid out for the round
  int32_t roundParts_ = 0;
  std::atomic<int32_t> nextPart_{0};
  std::function<void(int32_t)> roundWork_;
  std::vector<SampleView> views_;  // where the frames read the streams
  std::vector<int64_t> dropPoints_;
  std::vector<float> bassStream_;
  double dcIn_ = 0.0;   // the last input sample and output of the high-pass
  double dcOut_ = 0.0;
  std::function<void(const float*)> watch_;
};

}  // namespace tono::refined
