// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding input through the built tonoscribe-cli: by default, with --strict, in batches.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "sound_writer.h"

namespace tono {
namespace {

using testing::CliResult;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;
using testing::ToneFrames;
using testing::WriteSound;

// Runs the command-line program on small recordings written into a temporary folder, then checks
// exit codes, output text, the folder's listing or the bytes of the files made. Comparing the
// whole listing catches a missing MIDI file as well as a leftover one. The two tones overlap: the
// first sounds from 0 to 1.0 s, the second from 0.5 s for 1.5 s, so it ends with the default
// two-second recording.
const std::vector<testing::Tone> kTones = {{440.0, 9000, 0.0, 1.0}, {659.26, 8000, 0.5, 1.5}};

void WriteFlac(const std::string& path, double seconds = 2.0) {
  WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, ToneFrames(kTones, 48000, seconds, 2, 24));
}

// The classic reader can parse this file but refuses its rate, unlike the FLAC file, which it
// can't read at all.
void Write48kWav(const std::string& path) {
  WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, ToneFrames(kTones, 48000, 2.0, 2, 16));
}

TEST(CliDecode, ConvertsADecodedFileAndDescribesItOnStandardOutput) {
  TempDir dir;
  WriteFlac(dir.File("take.flac"));
  const CliResult r = RunCli({"--progress", "never", dir.File("take.flac")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "WAV name:" + dir.File("take.flac") +
                       " Length: 2.00s Freq: 48000 Channels: 2  24Bit\n");
  EXPECT_EQ(r.err, "");
  // Without -o the MIDI file lands beside its source, with the extension replaced.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"take.flac", "take.mid"}));
}

// --strict keeps the classic reader alone, with its refusals and messages.
TEST(CliDecode, StrictRefusesWhatOnlyTheDecoderReads) {
  TempDir dir;
  WriteFlac(dir.File("take.flac"));
  Write48kWav(dir.File("take48k.wav"));
  const CliResult flac = RunCli({"--strict", dir.File("take.flac")});
  EXPECT_EQ(flac.exitCode, 1);
  EXPECT_EQ(flac.err, "ERROR: " + dir.File("take.flac") + ": WAV file was not read correctly.\n");
  const CliResult wav = RunCli({"--strict", dir.File("take48k.wav")});
  EXPECT_EQ(wav.exitCode, 1);
  // The header is read and described before the rate is refused, so the information line appears
  // although the run fails.
  EXPECT_EQ(wav.out, "WAV name:" + dir.File("take48k.wav") +
                         " Length: 2.00s Freq: 48000 Channels: 2  16Bit\n");
  EXPECT_EQ(wav.err, "ERROR: " + dir.File("take48k.wav") +
                         ": Only 11025,22050,44100 Hz WAV files allowed.\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"take.flac", "take48k.wav"}));
}

// A damaged file fails alone in a batch, named, and keeps an existing target as it was; no
// temporary file stays.
TEST(CliDecode, ADamagedFileFailsAloneAndKeepsItsTarget) {
  TempDir dir;
  WriteFlac(dir.File("good.flac"));
  Write48kWav(dir.File("good48k.wav"));
  // Cut to half its bytes below, so that decoding starts well and breaks on the way. The whole
  // file is never passed to the program, hence no whole.mid in the listing.
  WriteFlac(dir.File("whole.flac"), 4.0);
  std::vector<uint8_t> bytes = ReadBytes(dir.File("whole.flac"));
  bytes.resize(bytes.size() / 2);
  testing::WriteBytes(dir.File("cut.flac"), bytes);
  testing::WriteBytes(dir.File("cut.mid"), {'o', 'l', 'd'});
  const CliResult r = RunCli({"-q", "-j", "2", dir.File("good.flac"), dir.File("cut.flac"),
                              dir.File("good48k.wav")});
  // One failure among three files is enough for exit code 1, though both good files get their MIDI
  // file.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: " + dir.File("cut.flac") + ": Can't read sound file " +
                       dir.File("cut.flac") + ": Error : flac decoder lost sync.\n");
  EXPECT_EQ(ReadBytes(dir.File("cut.mid")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"cut.flac", "cut.mid", "good.flac", "good.mid",
                                      "good48k.mid", "good48k.wav", "whole.flac"}));
}

// The decoder serves the spectrum's threads in turn: one thread or many, the same file.
TEST(CliDecode, TheNumberOfThreadsDoesNotChangeTheMidiFile) {
  TempDir dir;
  std::vector<testing::Tone> tones;
  // One tone a second, each 0.8 s long, cycling through 220, 440, 660, 880 and 1100 Hz: for i = 7
  // it is 660 Hz from 7.0 to 7.8 s.
  for (int i = 0; i < 30; ++i) tones.push_back({220.0 * (1 + i % 5), 6000, i * 1.0, 0.8});
  WriteSound(dir.File("long.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2,
             ToneFrames(tones, 48000, 30.0, 2));
  ASSERT_EQ(RunCli({"-q", "--threads", "1", "-o", dir.File("one.mid"), dir.File("long.ogg")})
                .exitCode, 0);
  ASSERT_EQ(RunCli({"-q", "--threads", "8", "-o", dir.File("eight.mid"), dir.File("long.ogg")})
                .exitCode, 0);
  EXPECT_EQ(ReadBytes(dir.File("eight.mid")), ReadBytes(dir.File("one.mid")));
}

}  // namespace
}  // namespace tono
