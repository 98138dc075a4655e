// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/corrections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "frame_reading.h"

namespace tono {
namespace {

using testing::ReadFrames;

// A spectrum of `frames` frames whose magnitudes `fill` sets, with peakNote found after it.
void MakeSpectrum(Spectrum& spectrum, int32_t frames, bool disk,
                  const std::function<void(int32_t, SpectrumFrame&)>& fill) {
  // Must be set before ReplaceStore(), which picks the kind of store by it.
  spectrum.useDiskStore = disk;
  spectrum.ReplaceStore(frames);
  if (disk) spectrum.store->SetBackOff(200);  // as the analysis leaves a disk store
  FrameStore& store = *spectrum.store;
  store.Rewind();
  for (int32_t f = 0; f < frames; ++f) {
    SpectrumFrame& frame = store.Current();
    // The tests set a few fields and count on the rest of a new record being zero.
    fill(f, frame);
    // Run after `fill`, so that each frame starts with a peakNote that matches its magnitudes, as
    // the corrections would find it.
    FindPeakNote(frame);
    store.Advance();
  }
}

// One weight per note in thousandths: 1000 keeps a magnitude, 500 halves it, 0 removes it.
std::vector<int32_t> Levels(int32_t value) {
  return std::vector<int32_t>(kNoteCount, value);
}

TEST(ApplyLevels, WeightsEachNoteByItsLevel) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 3, false, [](int32_t f, SpectrumFrame& frame) {
    frame.magnitude[10] = 31601;
    // Differs from frame to frame, so a frame written to the wrong place would show.
    frame.magnitude[20] = 9999999 + f;
    frame.magnitude[30] = 400;
    frame.sinSum[10] = 55;
  });
  std::vector<int32_t> levels = Levels(1000);
  levels[10] = 500;
  levels[30] = 0;
  ApplyLevels(spectrum, levels.data());
  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_EQ(frames[f].magnitude[10], 15800);  // 15800.5 truncated
    EXPECT_EQ(frames[f].magnitude[20], 9999999 + f);
    EXPECT_EQ(frames[f].magnitude[30], 0);
    EXPECT_EQ(frames[f].sinSum[10], 55) << "only magnitudes change";
  }
}

TEST(ApplyLevels, Level1000LeavesEveryMagnitudeAsItIs) {
  // Up to the largest magnitude the analysis can give (about 2^31 * sqrt 2 / 223).
  const std::vector<int32_t> values = {0, 1, 999, 31601, 1234567, 9999999, 13617734};
  Spectrum spectrum;
  MakeSpectrum(spectrum, static_cast<int32_t>(values.size()), false,
               [&](int32_t f, SpectrumFrame& frame) {
                 // Subtracting the note index gives each note its own value, and for the small
                 // entries negative ones, down to -83, which must come through as well. The
                 // largest entry times 1000 exceeds 32 bits, so a product taken in int32_t would
                 // fail here.
                 for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = values[f] - i;
               });
  ApplyLevels(spectrum, Levels(1000).data());
  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  for (size_t f = 0; f < values.size(); ++f) {
    for (int i = 0; i < kNoteCount; ++i) EXPECT_EQ(frames[f].magnitude[i], values[f] - i);
  }
}

TEST(ApplyLevels, ALoweredNoteLosesThePeak) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 2, false, [](int32_t, SpectrumFrame& frame) {
    frame.magnitude[40] = 1000;
    frame.magnitude[50] = 800;
  });
  std::vector<int32_t> levels = Levels(1000);
  // 1000 * 700 / 1000 = 700 falls below the 800 of note 50, so peakNote has to be found again
  // after the weighting.
  levels[40] = 700;
  ApplyLevels(spectrum, levels.data());
  for (const SpectrumFrame& frame : ReadFrames(spectrum)) {
    EXPECT_EQ(frame.magnitude[40], 700);
    EXPECT_EQ(frame.peakNote, 50);
  }
}

TEST(Normalize, TheLoudestMagnitudeBecomesTwoBillion) {
  // A disk store holds a window of 600 frames, a memory store every frame; the results must be the
  // same.
  for (bool disk : {false, true}) {
    Spectrum spectrum;
    // 1000 frames: on disk the peak lies beyond the first window.
    MakeSpectrum(spectrum, 1000, disk, [](int32_t f, SpectrumFrame& frame) {
      frame.magnitude[5] = 15800;
      // The loudest value comes late, so the frames before it are right only if the peak of the
      // whole spectrum is known before the first one is scaled.
      if (f == 900) frame.magnitude[60] = 31600;
      frame.magnitude[7] = f % 3;
    });
    Normalize(spectrum);
    const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
    EXPECT_EQ(frames[900].magnitude[60], kNormalPeak) << disk;
    EXPECT_EQ(frames[900].peakNote, 60) << disk;
    for (int32_t f = 0; f < 1000; ++f) {
      // Half the peak becomes half of two billion: 15800 / 31600 * 2e9.
      ASSERT_EQ(frames[f].magnitude[5], 1000000000) << f;
      // The result is cut, not rounded: 2 * 63291.139 = 126582.28 gives 126582, which is still
      // twice 63291.
      ASSERT_EQ(frames[f].magnitude[7], (f % 3) * 63291) << f;  // 2e9 / 31600 = 63291.1
      ASSERT_EQ(frames[f].peakNote, f == 900 ? 60 : 5) << f;
    }
  }
}

TEST(Normalize, APeakAbove2To24IsRoundedToAFloat) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 2, false, [](int32_t f, SpectrumFrame& frame) {
    frame.magnitude[0] = f == 0 ? 16777217 : 16777216;  // 2^24 + 1 becomes 2^24 as a float
  });
  Normalize(spectrum);
  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  // The scale is 2e9 / 16777216, about 119.2, so the one unit above the rounded peak adds 119. The
  // result passes kNormalPeak but still fits in 32 bits.
  EXPECT_EQ(frames[0].magnitude[0], 2000000119);  // 2e9 + 2e9 / 2^24, truncated
  EXPECT_EQ(frames[1].magnitude[0], 2000000000);
}

TEST(Normalize, ASingleMagnitudeLeavesEverythingElseZero) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 4, false, [](int32_t f, SpectrumFrame& frame) {
    if (f == 2) frame.magnitude[33] = 7;
  });
  Normalize(spectrum);
  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  for (int32_t f = 0; f < 4; ++f) {
    for (int i = 0; i < kNoteCount; ++i) {
      EXPECT_EQ(frames[f].magnitude[i], f == 2 && i == 33 ? kNormalPeak : 0);
    }
  }
  EXPECT_EQ(frames[2].peakNote, 33);
  // A frame of zeros has 84 equal maxima, of which the first note wins.
  EXPECT_EQ(frames[1].peakNote, 0);
}

TEST(Normalize, APeakOfZeroChangesNothing) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 3, false, [](int32_t, SpectrumFrame& frame) { frame.sinSum[4] = 9; });
  // Weights of zero on magnitudes that are zero already; what follows is a peak of 0, by which
  // Normalize() must not divide.
  ApplyLevels(spectrum, Levels(0).data());
  Normalize(spectrum);
  for (const SpectrumFrame& frame : ReadFrames(spectrum)) {
    for (int i = 0; i < kNoteCount; ++i) EXPECT_EQ(frame.magnitude[i], 0);
    EXPECT_EQ(frame.peakNote, 0);
    // The sums are no magnitudes, so both corrections must leave them as they were.
    EXPECT_EQ(frame.sinSum[4], 9);
  }
}

TEST(Corrections, AllLevelsZeroRemoveEveryNote) {
  Spectrum spectrum;
  MakeSpectrum(spectrum, 3, false, [](int32_t f, SpectrumFrame& frame) {
    // Every note starts above zero, unlike in the test before, so the zeros found below come from
    // the weights.
    for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = 1000 * (i + f + 1);
  });
  ApplyLevels(spectrum, Levels(0).data());
  Normalize(spectrum);
  for (const SpectrumFrame& frame : ReadFrames(spectrum)) {
    for (int i = 0; i < kNoteCount; ++i) EXPECT_EQ(frame.magnitude[i], 0);
    EXPECT_EQ(frame.peakNote, 0);
  }
}

}  // namespace
}  // namespace tono

namespace tono {
namespace {

// Many frames in memory are shared among threads; the frames and the store's cursor come out
// as one thread leaves them, wherever the loudest frame lies.
TEST(CorrectionThreads, SharedFramesComeOutAsFromOneThread) {
  constexpr int32_t kFrames = 20000;  // four parts of 5000 frames
  // One in the first part, one on the last frame of the second part, and the very last frame, so a
  // peak missed at a part's edge would change the scale.
  for (int32_t loudest : {17, 9999, kFrames - 1}) {
    const auto fill = [loudest](int32_t f, SpectrumFrame& frame) {
      // A repeatable pattern of values from 0 to 30010; the sum before the remainder stays below
      // 2^31 for every frame and note.
      for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = (f * 7919 + i * 104729) % 30011;
      // Stays the loudest after the weights too: frame 9999 puts it on note 3, whose level of 336
      // leaves 1344000, far above 30010.
      if (f == loudest) frame.magnitude[f % kNoteCount] = 4000001;
    };
    std::vector<int32_t> levels = Levels(1000);
    // Every third note gets a level that does not divide evenly, so truncation is compared between
    // the threads as well.
    for (int i = 0; i < kNoteCount; i += 3) levels[i] = 333 + i;
    Spectrum one;
    MakeSpectrum(one, kFrames, false, fill);
    ApplyLevels(one, levels.data(), 1);
    Normalize(one, 1);
    const std::vector<SpectrumFrame> want = ReadFrames(one);
    // Fewer threads than the four parts, a count that does not divide them evenly, and more
    // threads than parts.
    for (int32_t threads : {2, 3, 8, 64}) {
      Spectrum shared;
      MakeSpectrum(shared, kFrames, false, fill);
      ApplyLevels(shared, levels.data(), threads);
      // Checked before ReadFrames(), which rewinds the store and moves the cursor itself. A
      // sequential pass ends here, one past the last frame.
      EXPECT_EQ(shared.store->cursor, kFrames);
      Normalize(shared, threads);
      EXPECT_EQ(shared.store->cursor, kFrames);
      const std::vector<SpectrumFrame> got = ReadFrames(shared);
      ASSERT_EQ(got.size(), want.size());
      for (int32_t f = 0; f < kFrames; ++f) {
        // Compares the whole record, so the sums and peakNote must agree along with the
        // magnitudes.
        ASSERT_EQ(std::memcmp(&got[f], &want[f], sizeof(SpectrumFrame)), 0)
            << "frame " << f << ", loudest " << loudest << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace tono
