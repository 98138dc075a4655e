// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/note_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spectrum_reference.h"

#include "base/byte_buffer.h"
#include "base/job_abort.h"
#include "failure_text.h"

namespace tono {
namespace {

// A buffer holding `samples` as 32-bit words.
void Fill(ByteBuffer& buffer, const std::vector<int32_t>& samples) {
  const auto bytes = static_cast<int32_t>(samples.size() * 4);
  std::memcpy(buffer.Refill(bytes), samples.data(), samples.size() * 4);
}

// The correlation written out with 64-bit sums, cut to 32 bits at the end.
void ReferenceCorrelate(const std::vector<int32_t>& samples, int first, int count, int window,
                        int32_t& sinSum, int32_t& cosSum) {
  int64_t s = 0;
  int64_t c = 0;
  for (int k = 0; k < std::min(count, window); ++k) {
    // 20480 is 40 * 512, so a whole window runs through the sine table 40 times whatever its
    // length. With a window of 223, k = 6 gives 122880 / 223 = 551, and 551 % 512 = 39.
    const int idx = static_cast<int>(int64_t{k} * 20480 / window) % 512;
    s += int64_t{samples[first + k]} * Sines().sine[idx];
    c += int64_t{samples[first + k]} * Sines().cosine[idx];
  }
  // Going through uint32_t keeps the low 32 bits, which is what a sum that wraps at 32 bits at
  // every step ends with.
  sinSum = static_cast<int32_t>(static_cast<uint32_t>(s));
  cosSum = static_cast<int32_t>(static_cast<uint32_t>(c));
}

// The text of the abort that BuildNoteTables() raises for this tick length, or an empty string
// when it accepts it.
std::string BuildFailure(int32_t samplesPerTick) {
  NoteTables tables;
  return testing::FailureText([&] { BuildNoteTables(tables, samplesPerTick); });
}

TEST(NoteTables, FrequenciesAreTheRoundedConstants) {
  struct Row {
    int note;
    double hz;
  };
  const Row rows[] = {{0, 32.70},    {1, 34.65},    {12, 65.41},  {24, 130.81},
                      {36, 261.63},  {45, 440.00},  {48, 523.25}, {60, 1046.50},
                      {70, 1864.66}, {72, 2093.00}, {83, 3951.07}};
  for (const Row& row : rows) EXPECT_EQ(noteFrequency[row.note], row.hz) << row.note;
  // Every entry is the equal-tempered value rounded to two decimals.
  for (int i = 0; i < kNoteCount; ++i) {
    // Note 45 is the A at 440 Hz and twelve notes make an octave, so note 0 is 440 * 2^(-45 / 12),
    // about 32.703, stored as 32.70.
    const double exact = 440.0 * std::pow(2.0, (i - 45) / 12.0);
    EXPECT_NEAR(noteFrequency[i], exact, 0.005) << i;
    // The tolerance above would let an unrounded value through; this check does not.
    EXPECT_EQ(noteFrequency[i], std::round(noteFrequency[i] * 100) / 100) << i;
  }
}

TEST(NoteTables, NamesUseBForBFlatAndHForBNatural) {
  // The index is the note number modulo 12: note 45, the 440 Hz A, has 45 % 12 = 9.
  const char* const expected[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"};
  for (int k = 0; k < 12; ++k) EXPECT_STREQ(noteNames[k], expected[k]) << k;
}

TEST(NoteTables, SineTablesUseTheirOwnTwoPiAndNeverReach64ExceptCosineZero) {
  EXPECT_EQ(Sines().sine[0], 0);
  EXPECT_EQ(Sines().cosine[0], 64);
  // Entry 128 of 512 is a quarter turn. With the table's own 2 pi the sine there falls just short
  // of 1, and cutting the scaled value toward zero leaves 63; the negative peak becomes -63 in the
  // same way.
  EXPECT_EQ(Sines().sine[128], 63);
  EXPECT_EQ(Sines().sine[384], -63);
  EXPECT_EQ(Sines().cosine[256], -63);
  EXPECT_EQ(Sines().cosine[128], 0);
  EXPECT_EQ(Sines().cosine[384], 0);
  for (int k = 1; k < kSineTableSize; ++k) {
    EXPECT_LT(std::abs(Sines().sine[k]), 64) << k;
    EXPECT_LT(std::abs(Sines().cosine[k]), 64) << k;
  }
}

TEST(NoteTables, WindowsAt20Milliseconds) {
  struct Row {
    int note;
    int32_t ticks, rest, length;
  };
  // A window is split into whole ticks and a rest: for note 0, 61 * 441 + 71 = 26972. When the
  // window is shorter than a tick, ticks is 0 and the rest is the whole window, as with the 421
  // samples of note 72.
  const Row rows[] = {
      {0, 61, 71, 26972}, {45, 4, 240, 2004},
      {60, 1, 401, 842},  {72, 0, 421, 421},  // shorter than the tick
      {83, 0, 223, 223},
  };
  NoteTables tables;
  BuildNoteTables(tables, 441);
  EXPECT_EQ(tables.samplesPerTick, 441);
  for (const Row& row : rows) {
    EXPECT_EQ(tables.windowTicks[row.note], row.ticks) << row.note;
    EXPECT_EQ(tables.windowRest[row.note], row.rest) << row.note;
    EXPECT_EQ(WindowLength(row.note), row.length) << row.note;
  }
}

TEST(NoteTables, ShortestAndLongestTicks) {
  NoteTables tables;
  // The window lengths do not depend on the tick, only their split does: 175 * 154 + 22 is again
  // 26972.
  BuildNoteTables(tables, 154);  // 7 ms: the most ticks of any accepted length
  EXPECT_EQ(tables.windowTicks[0], 175);
  EXPECT_EQ(tables.windowRest[0], 22);
  EXPECT_EQ(tables.windowTicks[83], 1);
  EXPECT_EQ(tables.windowRest[83], 69);

  BuildNoteTables(tables, 4410);  // 200 ms
  EXPECT_EQ(tables.windowTicks[0], 6);
  EXPECT_EQ(tables.windowRest[0], 512);
  // Note 31 is the last whose window still fills a tick of 4410 samples; from note 32 on, the rest
  // alone covers the window.
  EXPECT_EQ(tables.windowTicks[31], 1);
  for (int i = 32; i < kNoteCount; ++i) EXPECT_EQ(tables.windowTicks[i], 0) << i;
}

TEST(NoteTables, TicksOf135SamplesOrFewerAreRefused) {
  // The lowest note sets the limit. Its 26972 samples hold 199 ticks of 135, whose phase would
  // need row entry 200, while ticks of 136 give 198 and end at entry 199.
  EXPECT_EQ(BuildFailure(135), "Incorrect block size & time resolution.\n");
  EXPECT_EQ(BuildFailure(1), "Incorrect block size & time resolution.\n");
  EXPECT_EQ(BuildFailure(0), "Incorrect block size & time resolution.\n");
  EXPECT_EQ(BuildFailure(-441), "Incorrect block size & time resolution.\n");
  EXPECT_EQ(BuildFailure(136), "");

  NoteTables tables;
  BuildNoteTables(tables, 136);
  EXPECT_EQ(tables.windowTicks[0], 198);  // row entries 0..199 all in use
}

TEST(NoteTables, ARefusedTickLeavesTheTablesAsTheyWere) {
  NoteTables tables;
  BuildNoteTables(tables, 441);
  // The refusal has to come before the first write to the tables, or they would be left with a mix
  // of two tick lengths.
  EXPECT_THROW(BuildNoteTables(tables, 100), JobAbort);
  EXPECT_EQ(tables.samplesPerTick, 441);
  EXPECT_EQ(tables.windowTicks[0], 61);
}

TEST(NoteTables, TicksAndRestMakeUpTheWindowForEveryAcceptedTick) {
  NoteTables tables;
  // Runs from the shortest accepted tick up to 200 ms. The checks are ASSERTs, so the first
  // mismatch ends the test instead of repeating for thousands of tick lengths.
  for (int32_t spt = 136; spt <= 4410; ++spt) {
    BuildNoteTables(tables, spt);
    for (int i = 0; i < kNoteCount; ++i) {
      ASSERT_EQ(tables.windowTicks[i] * spt + tables.windowRest[i], WindowLength(i))
          << "note " << i << " at " << spt;
      ASSERT_GE(tables.windowRest[i], 0) << "note " << i << " at " << spt;
      if (tables.windowTicks[i] > 0) {
        // The upper bound makes the split unique: for note 45 at 441, 3 ticks and a rest of 681
        // would also add up to 2004.
        ASSERT_LT(tables.windowRest[i], spt) << "note " << i << " at " << spt;
      }
    }
  }
}

TEST(NoteTables, PhaseRowsStartAtTheZeroAngle) {
  NoteTables tables;
  BuildNoteTables(tables, 441);
  // Entry 0 of a phase row belongs to the rest, and entry n + 1 to a distance of n whole ticks.
  // Entry 1 is therefore no distance at all, with sine 0 and cosine 1 exactly.
  for (int i = 0; i < kNoteCount; ++i) {
    EXPECT_EQ(tables.phaseSin[i][1], 0.0) << i;
    EXPECT_EQ(tables.phaseCos[i][1], 1.0) << i;
  }
}

// Exact bits, where another order of the same operations or the true 2 pi gives other bits.
TEST(NoteTables, PhaseEntriesAreEvaluatedInTheStatedOrder) {
  struct Entry {
    int32_t spt;
    int note, index;
    double sine;
  };
  // Hexadecimal literals give each double bit for bit, as the comparison below allows no
  // tolerance.
  const Entry entries[] = {
      {441, 45, 0, -0x1.f09e1add3bd84p-1},   // phase of the 240-sample rest
      {154, 0, 0, 0x1.a0e4c91fea242p-3},     // rest of 22 samples
      {154, 0, 176, -0x1.aa3a60fb926d9p-3},  // 175 ticks
      {154, 45, 14, -0x1.417df37b1bf52p-2},  // 13 ticks
      {4410, 0, 7, 0x1.fefba47f4a105p-1},    // 6 ticks
      {441, 0, 62, -0x1.3c6de9efce11ap-1},   // 61 ticks
  };
  NoteTables tables;
  for (const Entry& e : entries) {
    BuildNoteTables(tables, e.spt);
    EXPECT_EQ(tables.phaseSin[e.note][e.index], e.sine)
        << "note " << e.note << " entry " << e.index << " at " << e.spt;
  }
  // The loop ends with the tables built for 441, so they are built again for 154 before the cosine
  // is read.
  BuildNoteTables(tables, 154);
  EXPECT_EQ(tables.phaseCos[0][176], 0x1.f4c9faa8ba5d4p-1);
}

TEST(Correlate, CountZeroGivesZeroSums) {
  ByteBuffer buffer(64);
  Fill(buffer, {1000, 2000, 3000});
  // The start value of 77 shows that Correlate() overwrites its outputs even when it reads no
  // sample.
  int32_t s = 77;
  int32_t c = 77;
  Correlate(ByteReader(buffer), 0, 223, s, c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 0);
}

TEST(Correlate, StartsAtTheBufferOffsetAndStopsAtTheWindow) {
  std::vector<int32_t> samples(400);
  // A fixed pattern between -1000 and 1000, so that a failure can be repeated.
  for (int k = 0; k < 400; ++k) samples[k] = (k * 7919) % 2001 - 1000;
  // Loud samples right after the window: they must not count.
  for (int k = 300; k < 400; ++k) samples[k] = 30000;
  ByteBuffer buffer(4096);
  Fill(buffer, samples);
  // The reader's offset is in bytes, four to a sample.
  const ByteReader fromSample10(buffer, 4 * 10);

  int32_t s;
  int32_t c;
  // The count of 390 reaches the end of the buffer, but the window ends after sample 232. Reading
  // on would take in the loud samples from 300.
  Correlate(fromSample10, 390, 223, s, c);  // cut to the window of 223 samples
  int32_t wantS;
  int32_t wantC;
  ReferenceCorrelate(samples, 10, 223, 223, wantS, wantC);
  EXPECT_EQ(s, wantS);
  EXPECT_EQ(c, wantC);
  // Two zero sums would match without showing anything.
  EXPECT_NE(s, 0);

  // A part of the window: the index still advances by the full window's step.
  Correlate(fromSample10, 100, 2004, s, c);
  // With the window of 2004 the second sample uses table index 20480 / 2004 = 10. Taking the count
  // of 100 as the window would give 204.
  ReferenceCorrelate(samples, 10, 100, 2004, wantS, wantC);
  EXPECT_EQ(s, wantS);
  EXPECT_EQ(c, wantC);
}

TEST(Correlate, LoudSamplesWrapAroundIn32Bits) {
  const int window = WindowLength(0);  // 26972 samples
  // Full scale with the sign of the sine: every product adds up, far beyond 2^31.
  std::vector<int32_t> samples(window);
  for (int k = 0; k < window; ++k) {
    const int idx = static_cast<int>(int64_t{k} * 20480 / window) % 512;
    // The sample has the sign of its sine entry, so no product is negative and the sine sum can
    // only grow.
    samples[k] = Sines().sine[idx] >= 0 ? 32767 : -32768;
  }
  ByteBuffer buffer(4);
  Fill(buffer, samples);
  int32_t s;
  int32_t c;
  Correlate(ByteReader(buffer), window, window, s, c);
  int32_t wantS;
  int32_t wantC;
  ReferenceCorrelate(samples, 0, window, window, wantS, wantC);
  EXPECT_EQ(s, wantS);
  EXPECT_EQ(c, wantC);

  // Correlate() and the reference would also agree on sums that fit, so the unwrapped sine sum is
  // checked to be past 2^32.
  int64_t wide = 0;
  for (int k = 0; k < window; ++k) {
    wide += int64_t{samples[k]} * Sines().sine[static_cast<int>(int64_t{k} * 20480 / window) % 512];
  }
  EXPECT_GT(wide, int64_t{1} << 32) << "the case must overflow to show the wrap";
}

}  // namespace
}  // namespace tono
