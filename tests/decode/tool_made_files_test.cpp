// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings as people have them, made at test time by the tools that make them every day (sox,
// lame, ffmpeg) from a WAV file of our own: each converts to the notes of its WAV original.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conversion_support.h"
#include "midi_notes.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::ConvertDecoded;
using testing::TempDir;

// Runs `command` through the shell with {in} and {out} replaced by the quoted paths; its
// messages go to out.log. True when it succeeded and made `out`.
bool Make(std::string command, const std::string& in, const std::string& out) {
  for (const auto& [field, path] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    for (std::size_t at; (at = command.find(field)) != std::string::npos;) {
      command.replace(at, field.size(), "'" + path + "'");
    }
  }
  const int status = std::system((command + " >'" + out + ".log' 2>&1").c_str());
  return status == 0 && !testing::ReadBytes(out).empty();
}

// A stereo WAV file at 44100 Hz, 16 bits, of `tones`.
void WriteOriginal(const std::string& path, const std::vector<testing::Tone>& tones,
                   double seconds) {
  testing::WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  testing::WriteBytes(path, testing::MakeWav(layout, testing::SynthesizeTones(tones, 44100,
                                                                              seconds, 2, 16)));
}

// A picture for the video containers: a few frames of one colour per second, in a codec that
// every ffmpeg has.
constexpr const char* kPicture = "-f lavfi -i color=c=gray:s=32x32:r=5 -c:v mpeg4";
// A second sound, E5, for the files with two: a tone that the first stream does not hold.
constexpr const char* kSecondSound = "-f lavfi -i sine=frequency=659.26:sample_rate=44100";

struct MadeFile {
  const char* name;
  const char* extension;
  std::string command;  // {in}: the WAV original, {out}: the file made
  bool lossy;
};

void PrintTo(const MadeFile& f, std::ostream* os) { *os << f.name; }

std::vector<MadeFile> MadeFiles() {
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
  const std::string video = ffmpeg + "-i {in} " + kPicture + " -map 1:v -map 0:a -shortest ";
  return {
      {"Mp3BySox", "mp3", "sox {in} -C 192 {out}", true},
      {"Mp3ByLameWithoutTag", "mp3", "lame --quiet -t {in} {out}", true},
      {"Mp3ByLameFromAPipe", "mp3", "cat {in} | lame --quiet - {out}", true},
      {"Mp3ByFfmpeg", "mp3", ffmpeg + "-i {in} {out}", true},
      {"Mp3ByFfmpegWithoutXing", "mp3", ffmpeg + "-i {in} -write_xing 0 {out}", true},
      {"M4aAac", "m4a", ffmpeg + "-i {in} -c:a aac {out}", true},
      {"M4aAlac", "m4a", ffmpeg + "-i {in} -c:a alac {out}", false},
      {"Mp4", "mp4", video + "-c:a aac {out}", true},
      {"Mkv", "mkv", video + "-c:a flac {out}", false},
      {"MkvOfTwoSoundsTakesTheFirst", "mkv",
       ffmpeg + "-i {in} " + kSecondSound + " -map 0:a -map 1:a -shortest -c:a flac {out}", false},
      {"WebmOpus", "webm", ffmpeg + "-i {in} -c:a libopus {out}", true},
  };
}

class ToolMadeFileTest : public ::testing::TestWithParam<MadeFile> {};

// Two seconds of 440 Hz: A4 and nothing else, from the start to the end.
TEST_P(ToolMadeFileTest, ASteadyA4GivesKey69Only) {
  const MadeFile& f = GetParam();
  TempDir dir;
  WriteOriginal(dir.File("a4.wav"), {{440.0, 12000}}, 2.0);
  const std::string made = dir.File(std::string("a4.") + f.extension);
  ASSERT_TRUE(Make(f.command, dir.File("a4.wav"), made)) << testing::ReadBytes(made + ".log").size();
  ASSERT_EQ(ConvertDecoded(made, dir.File("a4.mid")), 0);
  testing::ExpectOnlyA4(dir.File("a4.mid"), 1.7);
}

// The tune gives the notes of its WAV original within a tick: nearly all of them, and most of
// them through a lossy codec.
TEST_P(ToolMadeFileTest, TheTuneGivesTheNotesOfItsOriginal) {
  const MadeFile& f = GetParam();
  TempDir dir;
  WriteOriginal(dir.File("tune.wav"), testing::Tune(), testing::kTuneSeconds);
  const std::string made = dir.File(std::string("tune.") + f.extension);
  ASSERT_TRUE(Make(f.command, dir.File("tune.wav"), made));
  ASSERT_EQ(ConvertDecoded(dir.File("tune.wav"), dir.File("original.mid")), 0);
  ASSERT_EQ(ConvertDecoded(made, dir.File("made.mid")), 0);
  testing::ExpectNotesWithinATick(dir.File("original.mid"), dir.File("made.mid"),
                                  f.lossy ? 0.90 : 0.95);
}

INSTANTIATE_TEST_SUITE_P(Table, ToolMadeFileTest, ::testing::ValuesIn(MadeFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tono
