// SPDX-License-Identifier: GPL-3.0-or-later
// The refined front end: per note, the amplitude of the sound at its frequency around a frame,
// through a bell window (three cascaded boxcars) of min(40 periods, 0.2 s) centred on the frame.
//
// Each note is correlated on the slowest octave stream that still carries it (rate at least
// five times its frequency), with a table of window x cosine and window x sine, so every
// octave costs about the same few hundred multiply-adds per note and frame.
#pragma once

#include <cstdint>
#include <vector>

#include "refined/octave_streams.h"
#include "refined/refined_tuning.h"

namespace tono::refined {

class NoteBank {
 public:
  explicit NoteBank(const RefinedTuning& tuning);

  // Octave streams that the notes use.
  int32_t streams() const { return streams_; }
  // Stream index of the first and one past the last sample that the frame centred on analysis
  // sample `centre` reads of stream s.
  int64_t FirstRead(int32_t s, int64_t centre) const { return CentreOn(s, centre) - before_[s]; }
  int64_t EndRead(int32_t s, int64_t centre) const { return CentreOn(s, centre) + after_[s]; }
  // Amplitudes of the 84 notes around analysis sample `centre` on the 16-bit scale: twice the
  // magnitude of the windowed correlation over the window's sum, so a sine of amplitude a at a
  // note's frequency gives about a. Every sample read must be held by `streams` (one view per
  // octave stream).
  void Amplitudes(const SampleView* streams, int64_t centre, float* out) const;

 private:
  struct Kernel {
    int32_t stream = 0;
    int32_t before = 0;  // samples of the window before its centre
    int32_t length = 0;  // samples read: the window padded to whole lanes with zero weights
    std::vector<float> cosine;  // window x cos, scaled by 2 / window sum
    std::vector<float> sine;
  };
  static int64_t CentreOn(int32_t s, int64_t centre) {
    return s == 0 ? centre : (centre + (int64_t{1} << (s - 1))) >> s;
  }

  std::vector<Kernel> kernels_;
  int32_t streams_ = 1;
  // By stream: the most samples a window reads before and from its centre on.
  std::vector<int32_t> before_;
  std::vector<int32_t> after_;
};

}  // namespace tono::refined
