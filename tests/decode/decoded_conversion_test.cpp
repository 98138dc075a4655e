// SPDX-License-Identifier: GPL-3.0-or-later
// Whole conversions of decoded recordings through the engine's job: every format converts to
// the notes it holds, the classic files keep their bytes, and a decoded copy of a classic file
// gives its notes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "decode/decoded_source.h"
#include "conversion_support.h"
#include "engine_job.h"
#include "base/job_reporter.h"
#include "midi_notes.h"
#include "sound_writer.h"

namespace tono {
namespace {

using testing::EngineJob;
using testing::MidiNote;
using testing::ReadBytes;
using testing::ReadMidiNotes;
using testing::TempDir;
using testing::Tone;
using testing::ToneFrames;
using testing::WriteSound;

using testing::ConvertDecoded;
using testing::Tune;

// Writes synthesized tones as sound files, converts them with ConvertDecoded() and checks the
// results, either against the notes that were put in or against a second conversion of the same
// music. The table of formats drives one parameterized test, while the other tests pair two
// routes: classic and decoded file, plain and extensible header, memory and disk store.
// Conversions are asserted to return 0 before their files are compared, so a failed run can't pass
// as a match of stale or absent files.
struct Format {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* extension;
  // libsndfile's major format combined with its subtype, passed unchanged to WriteSound(). It has
  // to allow the rate and channel count beside it, or WriteSound() throws.
  int format;
  int32_t rate;
  int channels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
// Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class DecodedFormatTest : public ::testing::TestWithParam<Format> {};

// Two seconds of a steady 440 Hz tone in every format: A4 notes and nothing else, sounding from
// the start to the end.
TEST_P(DecodedFormatTest, ASteadyA4GivesKey69Only) {
  const Format& f = GetParam();
  TempDir dir;
  const std::string path = dir.File(std::string("a4.") + f.extension);
  // The bit depth is left at its default of 0, so the tone is not quantised here and the format's
  // own encoder does the only rounding to its sample width.
  WriteSound(path, f.format, f.rate, f.channels,
             ToneFrames({{440.0, 12000}}, f.rate, 2.0, f.channels));
  ASSERT_EQ(ConvertDecoded(path, dir.File("a4.mid")), 0);
  testing::ExpectOnlyA4(dir.File("a4.mid"), 1.7);
}

// The rates lie on both sides of the 22050 Hz analysis rate, from 8000 to 192000 Hz, so the table
// covers resampling up as well as down. The last two rows add channel counts beyond stereo, which
// have to be mixed down too.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodedFormatTest,
    ::testing::Values(
        Format{"Extensible16Bit44100", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2},
        Format{"Extensible24Bit44100", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 2},
        Format{"Extensible32Bit48000", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 48000, 2},
        Format{"Float32Bit48000", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
        Format{"Float64Bit44100", "wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, 1},
        Format{"Pcm16Bit48000", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
        Format{"Pcm24Bit96000", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2},
        Format{"Pcm16Bit8000", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
        Format{"Pcm24Bit192000", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 192000, 1},
        Format{"Rf64", "wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 48000, 2},
        Format{"Flac16Bit44100", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        Format{"Flac24Bit96000", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2},
        Format{"OggVorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
        Format{"OggOpus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
        Format{"Mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
        Format{"Aiff16Bit", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
        Format{"Aiff24Bit48000", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 1},
        Format{"ThreeChannels", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 3},
        Format{"SixChannels", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The classic file at 44100 Hz 16-bit and a decoded one at 48000 Hz 24-bit give the same notes
// within one tick.
TEST(DecodedMusic, The48kHz24BitCopyOfAClassicFileGivesItsNotesWithinATick) {
  TempDir dir;
  const std::vector<Tone> tune = Tune();
  // The sample width is not set here: the layout's default has to agree with the 16 bits given to
  // SynthesizeTones() below.
  testing::WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  testing::WriteBytes(dir.File("classic.wav"),
                      testing::MakeWav(layout, testing::SynthesizeTones(tune, 44100, 4.5, 2, 16)));
  // Synthesized afresh from the same tones at its own rate, not resampled from the classic file,
  // so the only resampling in the comparison is the converter's.
  WriteSound(dir.File("decoded.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2,
             ToneFrames(tune, 48000, 4.5, 2, 24));
  ASSERT_EQ(ConvertDecoded(dir.File("classic.wav"), dir.File("classic.mid")), 0);
  ASSERT_EQ(ConvertDecoded(dir.File("decoded.wav"), dir.File("decoded.mid")), 0);
  // At least 95 % of the classic file's notes must be found again; a few may differ because the
  // two sample streams are not identical.
  testing::ExpectNotesWithinATick(dir.File("classic.mid"), dir.File("decoded.mid"), 0.95);
}

// 16-bit mono at 22050 Hz needs no resampling: the decoded stream is the classic one, and so are
// the files.
TEST(DecodedMusic, AnExtensible22050HzMonoFileGivesTheBytesOfItsPlainTwin) {
  TempDir dir;
  const std::vector<Tone> tune = Tune();
  const std::vector<int32_t> samples = testing::SynthesizeTones(tune, 22050, 4.5, 1, 16);
  testing::WriteBytes(dir.File("plain.wav"), testing::MakeWav({}, samples));
  std::vector<float> frames;
  // Dividing by a power of two is exact for 16-bit values in a float: 16384 becomes 0.5 and -8192
  // becomes -0.25.
  for (int32_t s : samples) frames.push_back(static_cast<float>(s / 32768.0));
  WriteSound(dir.File("extensible.wav"), SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 22050, 1, frames);
  for (const bool disk : {false, true}) {
    EngineJob job;
    job.outputs = {.gs = true, .ascii = true};
    job.diskStore = disk;
    // The two extra outputs are named in the job and must be renamed before the second conversion,
    // or it would overwrite the files it is to be compared with. The MIDI path is an argument
    // instead.
    job.gs = dir.File("plain.gs");
    job.ascii = dir.File("plain.txt");
    ASSERT_EQ(ConvertDecoded(dir.File("plain.wav"), dir.File("plain.mid"), job), 0);
    job.gs = dir.File("extensible.gs");
    job.ascii = dir.File("extensible.txt");
    ASSERT_EQ(ConvertDecoded(dir.File("extensible.wav"), dir.File("extensible.mid"), job), 0);
    for (const char* kind : {".mid", ".gs", ".txt"}) {
      EXPECT_EQ(ReadBytes(dir.File(std::string("extensible") + kind)),
                ReadBytes(dir.File(std::string("plain") + kind)))
          << kind << (disk ? " on disk" : " in memory");
    }
  }
}

// A file that the classic reader accepts is read by it even with the decoder at hand: every
// output byte for byte what the classic reader alone gives.
TEST(DecodedRouting, ClassicFilesKeepTheirBytesWithTheDecoderAtHand) {
  TempDir dir;
  const std::vector<Tone> tune = Tune();
  // Three rates, four widths and two channel counts make 24 files. Every round reuses the same
  // file names, so the label in `what` is what tells a failing combination apart.
  for (int32_t rate : {11025, 22050, 44100}) {
    for (int bits : {8, 16, 24, 32}) {
      for (int16_t channels : {1, 2}) {
        testing::WavLayout layout;
        layout.sampleRate = rate;
        layout.channels = channels;
        layout.bitsPerSample = static_cast<int16_t>(bits);
        const std::string what = std::to_string(rate) + " Hz " + std::to_string(bits) + " bits " +
                                 std::to_string(channels) + " channels";
        testing::WriteBytes(dir.File("in.wav"),
                            testing::MakeWav(layout, testing::SynthesizeTones(tune, rate, 2.0,
                                                                              channels, bits)));
        EngineJob job;
        job.outputs = {.gs = true, .ascii = true};
        job.source = dir.File("in.wav");
        job.midi = dir.File("classic.mid");
        job.gs = dir.File("classic.gs");
        job.ascii = dir.File("classic.txt");
        SilentReporter reporter;
        // The reference run hands the job straight to the engine, with source and MIDI path set by
        // hand; the second run goes through ConvertDecoded(), which brings in the decoder.
        ASSERT_EQ(testing::RunEngineJob(job, reporter), 0) << what;
        job.gs = dir.File("routed.gs");
        job.ascii = dir.File("routed.txt");
        ASSERT_EQ(ConvertDecoded(dir.File("in.wav"), dir.File("routed.mid"), job), 0) << what;
        for (const char* kind : {".mid", ".gs", ".txt"}) {
          EXPECT_EQ(ReadBytes(dir.File(std::string("routed") + kind)),
                    ReadBytes(dir.File(std::string("classic") + kind)))
              << what << " " << kind;
        }
      }
    }
  }
}

// Nothing to hear: a MIDI file without notes, as from the classic reader.
TEST(DecodedMusic, ZeroLengthAndSilentFilesGiveAMidiFileWithoutNotes) {
  TempDir dir;
  struct Case {
    const char* file;
    int format;
    double seconds;
  };
  for (const Case& c : std::vector<Case>{{"empty.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
                                         {"empty.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.0},
                                         {"silent.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2.0},
                                         {"silent.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2.0}}) {
    const std::string path = dir.File(c.file);
    // An empty tone list gives silence. With 0.0 seconds there are no frames at all, and
    // WriteSound() accepts that because zero frames written equals zero frames asked for.
    WriteSound(path, c.format, 48000, 2, ToneFrames({}, 48000, c.seconds, 2));
    // The ending is appended, not replaced, so empty.wav and empty.aiff get separate MIDI files.
    const std::string midi = path + ".mid";
    ASSERT_EQ(ConvertDecoded(path, midi), 0) << c.file;
    EXPECT_TRUE(ReadMidiNotes(midi).empty()) << c.file;
  }
}

// The frames on disk or in memory: the same file.
TEST(DecodedMusic, TheStoreDoesNotChangeTheMidiFile) {
  TempDir dir;
  std::vector<Tone> tones;
  for (int i = 0; i < 8; ++i) {
    // Each copy of the tune starts 4.5 s after the one before: the last, i = 7, begins at 31.5 s
    // and has until 36 s, the length of the recording.
    for (const Tone& t : Tune()) tones.push_back({t.frequency, t.amplitude, t.start + 4.5 * i, t.length});
  }
  WriteSound(dir.File("long.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2,
             ToneFrames(tones, 96000, 36, 2, 24));
  EngineJob job;
  ASSERT_EQ(ConvertDecoded(dir.File("long.flac"), dir.File("memory.mid"), job), 0);
  job.diskStore = true;
  ASSERT_EQ(ConvertDecoded(dir.File("long.flac"), dir.File("disk.mid"), job), 0);
  EXPECT_EQ(ReadBytes(dir.File("disk.mid")), ReadBytes(dir.File("memory.mid")));
  // Equal files alone would also be satisfied by two without notes. Eight tunes of at least 16
  // notes each make 128, and since the files must be equal, counting one is enough.
  EXPECT_GE(ReadMidiNotes(dir.File("memory.mid")).size(), 8u * 16u);
}

}  // namespace
}  // namespace tono
