// SPDX-License-Identifier: GPL-3.0-or-later
// A tempo map that follows the beats of a performance: beat k of the MIDI file (tick k * 120)
// sounds at a given moment of the recording, and the ticks between two beats share the time
// between them evenly. A sequencer's bars then follow the playing, rubato included.
#pragma once

#include <cstdint>
#include <vector>

namespace tono {

class TempoMap {
 public:
  // The file's beats at `beatMicros` (microseconds of the recording, increasing, the first 0).
  // At least two beats; after the last, the last beat's length goes on.
  explicit TempoMap(std::vector<int64_t> beatMicros);

  // The map for the beats found in a recording (`beatSeconds`, increasing, at least two), with
  // `downbeat` the index of the first beat that starts a bar of `barTicks` ticks: the time
  // before the first beat becomes whole beats of the file (as many as fit at the first beat's
  // length, at least one), more if needed so that the downbeat lands on a bar line. The notes
  // before the downbeat are then an upbeat at the end of the bar before.
  static TempoMap FromBeats(const std::vector<double>& beatSeconds, int32_t downbeat,
                            int32_t barTicks);

  // The MIDI tick at `micros` of the recording (truncated), and back.
  int64_t TickAt(int64_t micros) const;
  int64_t MicrosAt(int64_t tick) const;
  // Microseconds per quarter note from beat `beat` on: the tempo event at tick beat * 120.
  int32_t BeatMicros(int64_t beat) const;
  // Beats that have a tempo of their own: the last of them goes on for ever.
  int64_t beatsWithTempo() const { return static_cast<int64_t>(beats_.size()) - 1; }
  // The file's beats that stand for beats found in the recording: from here on.
  int32_t firstTrackedBeat() const { return firstTracked_; }
  // Beats per minute over the tracked beats: their count over the time they span.
  double MeanBpm() const;

 private:
  std::vector<int64_t> beats_;
  int32_t firstTracked_ = 0;
};

}  // namespace tono
