// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of decode_fuzzer into OUTDIR/decode_fuzzer/: short recordings of the
// formats libsndfile writes, made by libsndfile itself, each after the fuzzer's control byte.
//
//   make_decode_seeds OUTDIR
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sound_writer.h"

// Synthesises the same two tones for each row of a table, at the row's rate and channel count, and
// turns them into one seed file per row. A recording goes to a scratch file first, is read back as
// bytes and is written again under the row's name, behind its control byte. A wrong argument count
// ends with status 2 before anything is created.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_decode_seeds OUTDIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  using tono::testing::ReadBytes;
  const fs::path folder = fs::path(argv[1]) / "decode_fuzzer";
  fs::create_directories(folder);
  const std::vector<tono::testing::Tone> tones = {{440.0, 9000, 0.0, 0.1}, {261.63, 7000, 0.05}};
  struct Seed {
    const char* name;
    int format;
    int32_t rate;
    int channels;
  };
  const std::vector<Seed> seeds = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
      {"extensible24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, 3},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
      {"imaadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1},
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 48000, 2},
      {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 6},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
      {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 1},
      {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
      {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1},
  };
  // Shared by all rows and removed at the end, so that the corpus folder doesn't keep a recording
  // without a control byte.
  const fs::path scratch = folder / "scratch";
  for (const Seed& s : seeds) {
    tono::testing::WriteSound(scratch.string(), s.format, s.rate, s.channels,
                              tono::testing::ToneFrames(tones, s.rate, 0.15, s.channels));
    // CheckDecoding derives the tick from this byte: 44100 % 64 = 4 gives 154 + 23 * 4 = 246
    // samples and 22050 gives 34, so 936; the other rates here are multiples of 64 and give 154.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(s.rate % 64)};
    const std::vector<uint8_t> file = ReadBytes(scratch.string());
    seed.insert(seed.end(), file.begin(), file.end());
    tono::testing::WriteBytes((folder / s.name).string(), seed);
  }
  fs::remove(scratch);
  return 0;
}
