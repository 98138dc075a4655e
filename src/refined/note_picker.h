// SPDX-License-Identifier: GPL-3.0-or-later
// From frames of note amplitudes to notes: drums set apart from tones by medians, per-note
// onsets as a rise of the level, gates against the loudest note and the neighbouring keys,
// harmonics of lower notes rejected, and each note followed until its level falls.
//
// Frames arrive one by one and are worked in chunks; every decision about a frame looks at
// most kContext frames either side, so a chunk with that much context on both sides decides
// exactly as the whole recording at once would.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/refined_tuning.h"

namespace tono::refined {

struct PickedNote {
  int64_t onsetFrame = 0;  // the frame whose rise was judged an onset
  double onset = 0.0;      // in frames: where the level first comes within onsetDb of its own
  int64_t endFrame = 0;  // one past the last frame of the written note
  int32_t key = 0;       // MIDI key
  float levelDb = 0.0f;  // level just after the onset, 20 log10(amplitude + 1)
};

class NotePicker {
 public:
  static constexpr int32_t kContext = 32;
  // The level floor of a key looks further back: blocks of kFloorBlock frames, the median of
  // their mean levels over kFloorBlocksBefore blocks back and kFloorBlocksAfter on.
  static constexpr int32_t kFloorBlock = 8;
  static constexpr int32_t kFloorBlocksBefore = 24;
  static constexpr int32_t kFloorBlocksAfter = 2;
  static constexpr int32_t kHistory = kFloorBlock * (kFloorBlocksBefore + 2);

  explicit NotePicker(const RefinedTuning& tuning, int32_t chunkFrames = 2048);
  // Takes the next frame: kKeyCount amplitudes (on the 16-bit scale), lowest key first.
  void Push(const float* amplitudes);
  // The recording ends after the frames pushed; returns every note, by key, then onset.
  std::vector<PickedNote> Finish();

 private:
  struct Held {
    bool open = false;
    bool falling = false;   // the written end has been found
    int64_t onset = 0;
    double onsetTime = 0.0;  // frames
    int64_t writtenEnd = 0;
    float level = 0.0f;
  };
  // Decides the frames [coreFirst, coreEnd) from the frames held; `atEnd` when the held frames
  // reach the end of the recording.
  void Work(int64_t coreEnd, bool atEnd);
  void Close(int32_t k, int64_t end, int64_t writtenEnd);

  RefinedTuning tuning_;
  int32_t chunkFrames_;
  std::vector<int32_t> lead_;   // d by key: frames from the onset to the level it is judged by
  // By key, for the noise test: a power per unit of bandwidth, up to a constant (the window's
  // length over the shortest window), and that in dB.
  std::vector<float> noiseWeight_;
  std::vector<float> noiseWeightDb_;
  std::vector<int32_t> noiseSpan_;  // by key: frames its window reaches either side
  std::vector<float> frames_;   // held frames, frame-major, from heldFirst_
  int64_t heldFirst_ = 0;
  int64_t pushed_ = 0;
  int64_t coreFirst_ = 0;       // first frame not decided yet
  std::vector<Held> held_;
  // The working arrays of a chunk, kept from one to the next.
  struct Scratch {
    std::vector<float> amp, harm, perc, level, after, rise, span, loudest, loudestNear, window;
    std::vector<float> blockMean, floor, percussive, drumNear, evenness;
    std::vector<uint8_t> starting;
  } work_;
  std::vector<PickedNote> notes_;
};

}  // namespace tono::refined
