// SPDX-License-Identifier: GPL-3.0-or-later
// The refined analysis of WAV files as a job reads them: the same sound at 22050 Hz 16-bit and
// at 11025 Hz 8-bit gives the same notes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "refined_sounds.h"
#include "wav_notes.h"

namespace tono::refined {
namespace {

using testing::Joined;
using testing::SixPartials;
using testing::TempDir;

using testing::WavNotes;

TEST(RecordingNotesTest, RatesAndWidthsGiveTheSameNotes) {
  const std::vector<testing::Tone> tones =
      Joined({SixPartials(45, 0.2, 0.7), SixPartials(57, 0.6, 0.8), SixPartials(64, 0.6, 0.8),
              SixPartials(72, 1.2, 0.5)});
  TempDir dir;
  testing::WavLayout wide;
  wide.sampleRate = 22050;
  testing::WriteBytes(dir.File("wide.wav"),
                      testing::MakeWav(wide, testing::SynthesizeTones(tones, 22050, 2.0, 1, 16)));
  testing::WavLayout narrow;
  narrow.sampleRate = 11025;
  narrow.bitsPerSample = 8;
  testing::WriteBytes(dir.File("narrow.wav"),
                      testing::MakeWav(narrow, testing::SynthesizeTones(tones, 11025, 2.0, 1, 8)));
  const std::vector<FoundNote> a = WavNotes(dir.File("wide.wav"));
  const std::vector<FoundNote> b = WavNotes(dir.File("narrow.wav"));
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_LE(std::abs(a[i].onset - b[i].onset), 221) << "within one frame";
  }
}

TEST(RecordingNotesTest, ProgressReachesTheSecondsOfSound) {
  TempDir dir;
  testing::WavLayout layout;
  testing::WriteBytes(dir.File("a.wav"),
                      testing::MakeWav(layout, testing::SynthesizeTones(SixPartials(60, 0.2, 2.0),
                                                                        22050, 3.5, 1, 16)));
  SharedFlags flags;
  WavNotes(dir.File("a.wav"), &flags);
  // 3.5 s of sound: progress points at 0, 1, 2 and 3 s.
  EXPECT_EQ(flags.progressTotal.load(), 4);
  EXPECT_EQ(flags.progressDone.load(), 3);
}

}  // namespace
}  // namespace tono::refined
