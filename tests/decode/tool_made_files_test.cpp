// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings as people have them, made at test time by the tools that make them every day (sox,
// lame, ffmpeg) from a WAV file of our own: each converts to the notes of its WAV original.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_support.h"
#include "midi_notes.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::ConvertDecoded;
using testing::TempDir;

// A picture for the video containers: a few frames of one colour per second, in a codec that
// every ffmpeg has.
constexpr const char* kPicture = "-f lavfi -i color=c=gray:s=32x32:r=5 -c:v mpeg4";
// A second sound, E5, for the files with two: a tone that the first stream does not hold.
constexpr const char* kSecondSound = "-f lavfi -i sine=frequency=659.26:sample_rate=44100";

struct MadeFile {
  const char* name;
  const char* extension;
  std::string command;  // {in}: the WAV original, {out}: the file made
  double share;         // of the original's notes, at least, that the tune gives within a tick
};

// Lossless files and MP3s give nearly every note of the original; the other lossy codecs most.
constexpr double kNearlyAll = 0.95;
constexpr double kMost = 0.90;

void PrintTo(const MadeFile& f, std::ostream* os) { *os << f.name; }

std::vector<MadeFile> MadeFiles() {
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
  const std::string video = ffmpeg + "-i {in} " + kPicture + " -map 1:v -map 0:a -shortest ";
  return {
      {"Mp3BySox", "mp3", "sox {in} -C 192 {out}", kNearlyAll},
      {"Mp3ByLameWithoutTag", "mp3", "lame --quiet -t {in} {out}", kNearlyAll},
      {"Mp3ByLameFromAPipe", "mp3", "cat {in} | lame --quiet - {out}", kNearlyAll},
      {"Mp3ByFfmpeg", "mp3", ffmpeg + "-i {in} {out}", kNearlyAll},
      {"Mp3ByFfmpegWithoutXing", "mp3", ffmpeg + "-i {in} -write_xing 0 {out}", kNearlyAll},
      {"M4aAac", "m4a", ffmpeg + "-i {in} -c:a aac {out}", kMost},
      {"M4aAlac", "m4a", ffmpeg + "-i {in} -c:a alac {out}", kNearlyAll},
      {"Mp4", "mp4", video + "-c:a aac {out}", kMost},
      {"Mkv", "mkv", video + "-c:a flac {out}", kNearlyAll},
      {"MkvOfTwoSoundsTakesTheFirst", "mkv",
       ffmpeg + "-i {in} " + kSecondSound + " -map 0:a -map 1:a -shortest -c:a flac {out}",
       kNearlyAll},
      {"WebmOpus", "webm", ffmpeg + "-i {in} -c:a libopus {out}", kMost},
  };
}

class ToolMadeFileTest : public ::testing::TestWithParam<MadeFile> {};

// Two seconds of 440 Hz: A4 and nothing else, from the start to the end.
TEST_P(ToolMadeFileTest, ASteadyA4GivesKey69Only) {
  const MadeFile& f = GetParam();
  TempDir dir;
  testing::WriteWavOriginal(dir.File("a4.wav"), {{440.0, 12000}}, 2.0);
  const std::string made = dir.File(std::string("a4.") + f.extension);
  ASSERT_TRUE(testing::MakeWithTools(f.command, dir.File("a4.wav"), made));
  ASSERT_EQ(ConvertDecoded(made, dir.File("a4.mid")), 0);
  testing::ExpectOnlyA4(dir.File("a4.mid"), 1.7);
}

// The tune gives the notes of its WAV original within a tick: nearly all of them, and most of
// them through AAC and Opus.
TEST_P(ToolMadeFileTest, TheTuneGivesTheNotesOfItsOriginal) {
  const MadeFile& f = GetParam();
  TempDir dir;
  testing::WriteWavOriginal(dir.File("tune.wav"), testing::Tune(), testing::kTuneSeconds);
  const std::string made = dir.File(std::string("tune.") + f.extension);
  ASSERT_TRUE(testing::MakeWithTools(f.command, dir.File("tune.wav"), made));
  ASSERT_EQ(ConvertDecoded(dir.File("tune.wav"), dir.File("original.mid")), 0);
  ASSERT_EQ(ConvertDecoded(made, dir.File("made.mid")), 0);
  testing::ExpectNotesWithinATick(dir.File("original.mid"), dir.File("made.mid"), f.share);
}

INSTANTIATE_TEST_SUITE_P(Table, ToolMadeFileTest, ::testing::ValuesIn(MadeFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tono
