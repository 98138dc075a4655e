// SPDX-License-Identifier: GPL-3.0-or-later
// The constants of the refined note analysis, with their units, in one record: the defaults are
// the tuned values; tests and measurements may change a copy.
#pragma once

#include <cstdint>

#include "base/note_vocabulary.h"

namespace tono::refined {

inline constexpr int kFirstKey = kFirstMidiKey;  // MIDI key of note index 0 (C1)
inline constexpr int kKeyCount = kNoteCount;     // C1 .. B7
inline constexpr int kHarmonicCount = 7;  // harmonics 2 to 8 are checked
// Frames are 220.5 analysis samples (10 ms at 22050 per second) apart: frame n is centred on
// sample round(n * 441 / 2).
inline constexpr int32_t kFrameHopTimes2 = 441;
inline constexpr double kFrameSeconds = 220.5 / kAnalysisRate;
// Drums apart from tones: medians of the amplitude over time (frames) and over keys.
inline constexpr int32_t kHarmonicMedianFrames = 25;
inline constexpr int32_t kPercussiveMedianKeys = 17;

struct RefinedTuning {
  // Front end: a bell window (three cascaded boxcars) of min(periods, maxWindow) per note.
  double periods = 40.0;
  double maxWindowSeconds = 0.2;
  // The lowest stream rate a note is correlated at, in multiples of its frequency.
  double rateOverFrequency = 5.0;


  // Onsets: the level d = max(1, round(onsetLead * window / frame)) frames after the onset
  // against the lowest level over the dip span before it.
  double onsetLead = 0.35;
  double dipSpan = 0.3;       // of d
  double riseDb = 4.5;        // the least rise of an onset
  int32_t peakFrames = 3;     // an onset is the largest rise within this many frames
  double onsetDb = 5.0;       // the written onset: where the level comes this close to its own
  double belowLoudestDb = 12.0;  // gate against the loudest note nearby in time
  int32_t loudestSpanFrames = 5;
  double floorDb = 20.0;      // on the 16-bit scale: D = 20 log10(amplitude + 1)
  double floorMarginDb = 3.0;  // above the key's own level floor (0: no such gate)
  double tonalDb = 5.0;       // above the mean of the three keys on each side
  int32_t tonalKeys = 3;
  // Near a frame where more than drumFrameShare of the keys from C4 up are louder across keys
  // than along time (a drum), the tonal margin must exceed drumTonalDb.
  double drumFrameShare = 0.95;
  int32_t drumKeysFrom = 36;     // the share counts the keys from this index (C4) up
  int32_t drumSpanFrames = 3;    // the most drum-like frame within this many of the judged one
  double drumAboveKeysDb = 9.0;  // and there the amplitude must pass the 17-key median by this
  double drumTonalDb = 12.0;
  // Where the key's window at the judged frame reaches a loud frame whose spectrum is flat like
  // noise (the geometric over the arithmetic mean of the key powers, each per unit of its
  // window's bandwidth, above noiseFlatness; a tone makes it uneven), the tonal margin must
  // exceed noiseTonalDb: chance peaks of noise stand well above their neighbours too.
  double noiseFlatness = 0.5;  // 0: no such gate
  double noiseTonalDb = 24.0;

  // A candidate at harmonic h (2 to 8) of a lower note is taken for that note's harmonic when it
  // is no louder than the lower note + harmonicDb[h - 2] (-100: not checked). From harmonic
  // risingSourceFrom on, only a lower note that rises now too counts: a chord tone that comes
  // in over a held bass is no harmonic of it.
  int32_t sourceSpanFrames = 2;
  double sourceBelowLoudestDb = 11.0;  // a lower note counts as a source this near the loudest
  double harmonicDb[kHarmonicCount] = {3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  int32_t risingSourceFrom = 5;

  // A candidate is taken for the partial of a weaker fundamental an octave or a twelfth below
  // when that fundamental is within fundamentalDb below it (0: never), a key peak that rises by
  // fundamentalRiseDb, and its other partial within fundamentalPartialDb below the candidate.
  double fundamentalDb = 6.0;
  double fundamentalRiseDb = 2.5;
  double fundamentalPartialDb = 3.0;

  // Note end: while the level stays above the expected level - endDb and above the loudest -
  // endBelowLoudestDb. The expected level is the level just after the onset, falling from
  // decayFrames after the judged frame on at the rate the note fell in those frames (at most
  // maxDecayDb a frame, decayRangeDb in all): a struck note that decays is followed until it is
  // released.
  double endDb = 6.0;
  double endBelowLoudestDb = 19.0;
  int32_t decayFrames = 10;
  double maxDecayDb = 0.5;
  double decayRangeDb = 30.0;
  int32_t minFrames = 8;
  double minWrittenFrames = 4.0;  // from the written onset to the written end
  // The written end: the first frame below the expected level - offsetDb.
  double offsetDb = 2.0;

  // The learned stage (key_model.h; bench/README.md): its notes alone and the learned check
  // lose to the note picker on the development corpus, so both are off; the combination gains
  // on every validation set and on the corpus, and is the default, at about 1.6 times the
  // picker's time on one core.
  // With learnedCheck, the note picker's notes pass the learned check (learned_check.h): kept
  // where the model's onset activation near the onset passes checkOnset or its sounding
  // activation checkSounding.
  bool learnedCheck = false;
  double checkOnset = 0.4;
  double checkSounding = 0.6;
  // With learned, the learned stage (learned_notes.h) finds the notes instead of the picker.
  bool learned = false;
  double learnedOnset = 0.5;   // an onset activation peak over this starts a note
  double learnedSwell = 0.95;  // two frames of sounding activation over this start one too
  double learnedHold = 0.2;    // a note lasts while its sounding activation stays over this
  double learnedEndDb = 10.0;  // and its level within this of its first (0: no such end)
  int32_t learnedMinFrames = 4;
  bool learnedOnsetSounds = true;  // an onset starts a note only where one sounds within 2 frames
  // With combined, the note picker's notes and the learned notes that it has nothing near
  // (combined_notes.h): a learned note of confidence over addConfidence, addMinFrames long or
  // longer, whose onset lies addNearFrames or more from every note of the picker's on its key
  // and which lies on no harmonic (2 to 8) of a note sounding below no quieter than itself -
  // addHarmonicDb.
  bool combined = true;
  double addConfidence = 0.65;
  int32_t addNearFrames = 5;
  int32_t addMinFrames = 8;
  double addHarmonicDb = 0.0;

  // Bass: the semitone of notes below bassKey is settled by a longer Hann window.
  int32_t bassKey = 48;
  double bassDelaySeconds = 0.03;
  double bassMaxSeconds = 0.4;
  double bassPeriods = 40.0;
  double bassMinSeconds = 0.1;
  double bassSameOnsetSeconds = 0.03;
  // Notes below bassCheckKey must stand bassCheckDb over the mean of four frequencies beside
  // the main lobe of that window (noise and drum remnants do not).
  int32_t bassCheckKey = 48;
  // Notes below bassOctaveKey move an octave (or a twelfth) down when the longer window holds
  // a tone there, at most bassOctaveDb below them.
  int32_t bassOctaveKey = 60;
  double bassOctaveDb = 0.0;
  double bassCheckDb = 10.0;
};

}  // namespace tono::refined
