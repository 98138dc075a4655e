// SPDX-License-Identifier: GPL-3.0-or-later
// From frames of note amplitudes to notes, in named stages: the activations (levels with
// drums damped, rises, the context of each frame), the onset candidates (gates against the
// loudest note and the neighbouring keys, harmonics of lower notes rejected), their decoding
// into notes, and the ends that follow each note until its level falls.
//
// Frames arrive one by one and are worked in chunks; every decision about a frame looks at
// most kContext frames either side, so a chunk with that much context on both sides decides
// exactly as the whole recording at once would. With a team, the activations and candidates
// of several chunks are found side by side; the decoding follows them in order, so the notes
// are the same for any number of workers.
//
// A caller with a team of its own may instead hold the frames (Hold) and have the chunks that
// they decide worked among other work (ReadyChunks, FindChunk on any thread, DecodeChunks).
#pragma once

#include <cstdint>
#include <vector>

#include "parallel/worker_team.h"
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

  // `team`, when given, works that many chunks at once; it must outlive the picker.
  explicit NotePicker(const RefinedTuning& tuning, int32_t chunkFrames = 2048,
                      WorkerTeam* team = nullptr);
  NotePicker(const NotePicker&) = delete;
  NotePicker& operator=(const NotePicker&) = delete;
  // Takes the next frame: kKeyCount amplitudes (on the 16-bit scale), lowest key first.
  void Push(const float* amplitudes);
  // Takes the next `frames` frames (frame-major) like Push(), but leaves the work to the calls
  // below.
  void Hold(const float* amplitudes, int64_t frames = 1);
  // Lays out the next chunks once the frames held decide one for every worker of the team (or
  // one without), and returns how many (0 until then).
  int32_t ReadyChunks();
  // Finds the candidates of chunk j of those laid out; the chunks may be found side by side,
  // on any threads, while nothing else is called.
  void FindChunk(int32_t j);
  // Decodes the chunks laid out, in order, once each was found.
  void DecodeChunks();
  // The recording ends after the frames pushed; returns every note, by key, then onset, in
  // frames from the first pushed (an onset may lie a little before it).
  std::vector<PickedNote> Finish();

 private:
  // An onset that the candidates stage found, for the decoding to take or leave.
  struct Candidate {
    int64_t frame = 0;   // of the recording
    int32_t key = 0;     // key index whose note starts
    bool own = true;     // the candidate's own key, or a fundamental that rises itself
    double onsetTime = 0.0;
    float level = 0.0f;
  };
  // One chunk's work: the frames [first, end) decided from its activations.
  struct Chunk {
    int64_t first = 0;
    int64_t end = 0;
    KeyActivations activations;
    std::vector<Candidate> candidates;  // by frame
  };
  // Decides the next `chunks` chunks (the last ending at `lastEnd`), then decodes them.
  void Work(int32_t chunks, int64_t lastEnd, bool atEnd);
  // Sets out the next `chunks` chunks, the last ending at `lastEnd`.
  void LayOut(int32_t chunks, int64_t lastEnd, bool atEnd);
  void FindCandidates(Chunk& chunk, bool atEnd) const;
  void Decode(const Chunk& chunk);

  RefinedTuning tuning_;
  KeyWindows windows_;
  int32_t chunkFrames_;
  WorkerTeam* team_;
  std::vector<float> frames_;   // held frames, frame-major, from heldFirst_
  int64_t heldFirst_ = 0;
  int64_t pushed_ = 0;
  int64_t coreFirst_ = 0;       // first frame not decided yet
  std::vector<Chunk> chunks_;   // one per worker, kept from one round to the next
  int32_t laidOut_ = 0;         // chunks set out and not decoded yet
  int64_t lastEnd_ = 0;         // where the last of them ends
  bool atEnd_ = false;          // they end the recording
  NoteDecoder decoder_;
  std::vector<KeyStart> starts_;
};

}  // namespace tono::refined
