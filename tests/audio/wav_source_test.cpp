// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "failure_text.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::MakeWav;
using testing::ReadBytes;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

constexpr WavHeaderResult kParsed = WavHeaderResult::kAccepted;

// Reads `count` analysis samples from `start` through WavFetch. The size expected afterwards
// follows `count`, not the 64 the buffer is made with; a negative count must leave it empty.
std::vector<int32_t> Fetch(WavSource& wav, int32_t start, int32_t count) {
  ByteBuffer out(64);
  wav.WavFetch(out, start, count);
  EXPECT_EQ(out.size(), 4 * std::max(count, 0));
  std::vector<int32_t> samples(out.size() / 4);
  if (!samples.empty()) std::memcpy(samples.data(), out.bytes(), samples.size() * 4);
  return samples;
}

// Writes `bytes` as a file in `dir` and opens it.
WavOpenResult OpenBytes(WavSource& wav, const TempDir& dir, const std::vector<uint8_t>& bytes) {
  // Each call overwrites the same name, so a directory holds one such file at a time and a test
  // that opens twice replaces its first recording.
  const std::string path = dir.File("in.wav");
  WriteBytes(path, bytes);
  return wav.WavOpen(path.c_str());
}

// Overwrites four bytes in place, lowest byte first, as RIFF stores its numbers. The vector must
// already reach `at` + 3.
void PutU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

// A chunk of `tag` with `size` zero bytes, inserted at `at`.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> bytes, std::size_t at, const char* tag,
                               uint32_t size) {
  std::vector<uint8_t> chunk(tag, tag + 4);
  // Eight bytes of tag and size precede the body, so a size of 26 inserts 34 bytes. The length in
  // the RIFF header stays as it was.
  chunk.resize(8 + size, 0);
  for (int b = 0; b < 4; ++b) chunk[4 + b] = static_cast<uint8_t>(size >> (8 * b));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return bytes;
}

// `samples` counts single values, so a stereo layout gets half as many frames. 8-bit WAV data is
// unsigned with its middle at 128, hence the different value for silence.
std::vector<uint8_t> Wav(WavLayout layout, std::size_t samples = 8) {
  return MakeWav(layout, std::vector<int32_t>(samples, layout.bitsPerSample == 8 ? 128 : 0));
}

// Replaces the bytes at `at` without the string's terminator; the length stays the same, so the
// fields behind keep their offsets.
std::vector<uint8_t> Edited(std::vector<uint8_t> bytes, std::size_t at, const char* text) {
  std::memcpy(bytes.data() + at, text, std::strlen(text));
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct HeaderCase {
  const char* what;
  std::vector<uint8_t> bytes;
  // WavOpen folds all the refusals into kRefused, so the exact reason is checked on WavParseHeader
  // alone.
  WavHeaderResult result;  // of WavParseHeader
  int32_t dataOffset = 0;  // when accepted
};

std::vector<HeaderCase> HeaderCases() {
  using R = WavHeaderResult;
  WavLayout plain;
  WavLayout fmt18;
  fmt18.fmtSize = 18;
  WavLayout fact;
  fact.factSize = 4;
  auto with = [](auto change) {
    WavLayout layout;
    change(layout);
    return Wav(layout);
  };
  const std::vector<uint8_t> good = Wav(plain);
  // The RIFF header takes 12 bytes and the fmt chunk 24, so the fact tag stands at 36 and its size
  // at 40. The patched size leads far beyond the file, where no data chunk can be found.
  std::vector<uint8_t> factPastTheEnd = Wav(fact);
  PutU32(factPastTheEnd, 40, 0x7FFFFFF0u);
  // The fmt size stands at 16. 0xFFFFFFF0 would be -16 as a signed number, so a parser that added
  // it as such would step backwards instead of past the end.
  std::vector<uint8_t> fmtPastTheEnd = good;
  PutU32(fmtPastTheEnd, 16, 0xFFFFFFF0u);
  // Data starts at 12 + 24 + 8 = 44; a fmt chunk of 18 bytes makes it 46 and a fact chunk of 12
  // bytes makes it 56. The cut files show the order of the checks: a file of 35 bytes has half of
  // its bits per sample, yet the result is kNoDataChunk, so a missing data chunk is reported
  // before a bad width.
  return {
      {"16-byte fmt chunk", good, kParsed, 44},
      {"18-byte fmt chunk", Wav(fmt18), kParsed, 46},
      {"fact chunk", Wav(fact), kParsed, 56},
      {"8 bits", with([](WavLayout& l) { l.bitsPerSample = 8; }), kParsed, 44},
      {"24 bits stereo", with([](WavLayout& l) { l.bitsPerSample = 24, l.channels = 2; }), kParsed,
       44},
      {"32 bits", with([](WavLayout& l) { l.bitsPerSample = 32; }), kParsed, 44},
      {"48000 Hz passes the reader", with([](WavLayout& l) { l.sampleRate = 48000; }), kParsed, 44},
      {"header alone, no data", Cut(good, 44), kParsed, 44},
      {"not RIFF", Edited(good, 0, "RIFX"), R::kNotRiff},
      {"not WAVE", Edited(good, 8, "AVI "), R::kNotWaveFmt},
      {"not fmt", Edited(good, 12, "fmtX"), R::kNotWaveFmt},
      {"format 3", with([](WavLayout& l) { l.formatTag = 3; }), R::kNotPcm},
      {"0 channels", with([](WavLayout& l) { l.channels = 0; }), R::kBadChannels},
      {"3 channels", with([](WavLayout& l) { l.channels = 3; }), R::kBadChannels},
      {"LIST before data", WithChunk(good, 36, "LIST", 26), R::kNoDataChunk},
      {"LIST after fact", WithChunk(Wav(fact), 48, "LIST", 4), R::kNoDataChunk},
      {"data tag misspelt", Edited(good, 36, "dat "), R::kNoDataChunk},
      {"fmt chunk of 14 bytes", with([](WavLayout& l) { l.fmtSize = 14; }), R::kNoDataChunk},
      {"fmt chunk past the end", fmtPastTheEnd, R::kNoDataChunk},
      {"fact chunk past the end", factPastTheEnd, R::kNoDataChunk},
      {"0 bits", with([](WavLayout& l) { l.bitsPerSample = 0; }), R::kBadWidthOrLength},
      {"4 bits", with([](WavLayout& l) { l.bitsPerSample = 4; }), R::kBadWidthOrLength},
      {"12 bits", with([](WavLayout& l) { l.bitsPerSample = 12; }), R::kBadWidthOrLength},
      {"20 bits", with([](WavLayout& l) { l.bitsPerSample = 20; }), R::kBadWidthOrLength},
      {"empty file", {}, R::kNotRiff},
      {"ends inside the RIFF tag", Cut(good, 3), R::kNotRiff},
      {"ends inside WAVEfmt", Cut(good, 15), R::kNotWaveFmt},
      {"ends inside the format tag", Cut(good, 21), R::kNotPcm},
      {"ends inside the channels", Cut(good, 23), R::kBadChannels},
      {"ends inside the bits per sample", Cut(good, 35), R::kNoDataChunk},
      {"ends inside the data tag", Cut(good, 38), R::kNoDataChunk},
      {"ends inside the data size", Cut(good, 43), R::kNoDataChunk},
  };
}

TEST(WavParseHeader, TableOfHeaders) {
  TempDir dir;
  for (HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("h.wav");
    WriteBytes(path, c.bytes);
    WavSource parsed;
    // The stream is set by hand so that the parser runs without WavOpen around it.
    parsed.file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(parsed.file, nullptr);
    EXPECT_EQ(parsed.WavParseHeader(), c.result);
    if (c.result == kParsed) {
      EXPECT_EQ(parsed.dataOffset, c.dataOffset);
    }

    WavSource opened;
    EXPECT_EQ(opened.WavOpen(path.c_str()),
              c.result == kParsed ? WavOpenResult::kOpened : WavOpenResult::kRefused);
    EXPECT_EQ(opened.isOpen, c.result == kParsed);
    if (c.result != kParsed) {
      EXPECT_EQ(opened.file, nullptr) << "a refused file is closed";
    }
  }
}

TEST(WavOpen, AMissingFileGivesOne) {
  TempDir dir;
  WavSource wav;
  // kCannotOpen stands apart from kRefused, which is for a file that opens but whose header is not
  // accepted.
  EXPECT_EQ(wav.WavOpen(dir.File("missing.wav").c_str()), WavOpenResult::kCannotOpen);
  EXPECT_FALSE(wav.isOpen);
}

TEST(WavOpen, TheHeaderAsReadIsKept) {
  TempDir dir;
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  layout.factSize = 4;
  WavSource wav;
  ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, {1, 2, 3, 4, 5, 6})), WavOpenResult::kOpened);
  // The layout has a fact chunk before the data, so the chunk fields must end up holding the data
  // chunk, the last one read.
  EXPECT_EQ(std::memcmp(wav.header.chunkTag, "data", 4), 0);
  EXPECT_EQ(wav.header.chunkSize, 12u);
  EXPECT_EQ(wav.header.fmtSize, 16u);
  EXPECT_EQ(wav.header.bitsPerSample, 16);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bytesPerSample, 2);
  EXPECT_EQ(wav.bytesPerFrame, 4);
  EXPECT_EQ(wav.frameCount, 3);
  // At 44100 Hz two frames make one analysis sample, and the odd third frame is dropped: 3 / 2 =
  // 1.
  EXPECT_EQ(wav.analysisCount, 1);
}

TEST(WavOpen, TheDataSizeIsLimitedToTheBytesPresent) {
  TempDir dir;
  // The file holds 50 samples in 100 bytes. The claims from 0x80000000 up would turn negative in a
  // signed 32-bit size, so they must be limited before such a conversion.
  for (uint32_t claimed : {1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    WavLayout layout;
    layout.dataSizeField = claimed;
    WavSource wav;
    ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, std::vector<int32_t>(50, 7))), WavOpenResult::kOpened);
    EXPECT_EQ(wav.frameCount, 50);
    EXPECT_TRUE(wav.wholeInMemory);
    EXPECT_EQ(Fetch(wav, 49, 2), (std::vector<int32_t>{7, 0}));
  }
}

TEST(WavOpen, AnIncompleteLastFrameIsNotCounted) {
  TempDir dir;
  WavLayout layout;
  layout.channels = 2;
  std::vector<uint8_t> bytes = MakeWav(layout, {1, 2, 3, 4});
  bytes.push_back(9);  // half a sample of a third frame
  // The claimed size covers the odd byte too, so it is the division into frames that drops it: 9 /
  // 4 = 2.
  PutU32(bytes, 40, 9);
  WavSource wav;
  ASSERT_EQ(OpenBytes(wav, dir, bytes), WavOpenResult::kOpened);
  EXPECT_EQ(wav.frameCount, 2);
}

TEST(WavOpen, ChunksAfterTheDataAreNotSamples) {
  TempDir dir;
  WavLayout layout;
  // Twelve bytes would make six more samples if the data were taken to run to the end of the file;
  // the fetch below must give zeros in their place.
  layout.trailingBytes = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 0x10, 0x20, 0x30, 0x40};
  WavSource wav;
  ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, {5, 6})), WavOpenResult::kOpened);
  EXPECT_EQ(wav.frameCount, 2);
  EXPECT_EQ(Fetch(wav, 0, 4), (std::vector<int32_t>{5, 6, 0, 0}));
}

TEST(WavOpen, UpTo524288DataBytesAreLoadedWhole) {
  TempDir dir;
  WavLayout layout;
  // With one byte per frame, the number of samples is also the number of data bytes, so the two
  // files lie exactly at the limit and one byte above it.
  layout.bitsPerSample = 8;
  WavSource wav;
  ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, std::vector<int32_t>(524288, 128))), WavOpenResult::kOpened);
  EXPECT_TRUE(wav.wholeInMemory);
  EXPECT_EQ(wav.file, nullptr);
  EXPECT_EQ(wav.windowFrames, 524288);

  // The same WavSource is opened again without WavClose, so opening has to replace the state of
  // the file before.
  ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, std::vector<int32_t>(524289, 128))), WavOpenResult::kOpened);
  EXPECT_FALSE(wav.wholeInMemory);
  EXPECT_NE(wav.file, nullptr);
  EXPECT_EQ(wav.windowFrames, 524288);
  EXPECT_EQ(wav.windowStart, 0);
  EXPECT_EQ(wav.frameCount, 524289);

  wav.WavClose();
  EXPECT_EQ(wav.file, nullptr);
  EXPECT_FALSE(wav.isOpen);
  // Closing puts this flag back to true, although the file just closed was read through a window.
  EXPECT_TRUE(wav.wholeInMemory);
}

TEST(WavOpen, AnalysisCountPerRate) {
  TempDir dir;
  struct Case {
    int32_t rate;
    std::size_t frames;
    int32_t analysis;
  };
  // 22050 Hz maps one to one and 44100 Hz halves, so 101 frames give 50. 11025 Hz gives 2 * frames
  // - 2, since a midpoint needs the frame after it: 100 give 198, 1 gives 0 and 0 gives -2. A rate
  // without a conversion, such as 48000, counts 0.
  for (const Case& c : {Case{22050, 100, 100}, Case{44100, 101, 50}, Case{11025, 100, 198},
                        Case{11025, 1, 0}, Case{11025, 0, -2}, Case{48000, 100, 0}}) {
    SCOPED_TRACE(c.rate);
    WavLayout layout;
    layout.sampleRate = c.rate;
    WavSource wav;
    ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, std::vector<int32_t>(c.frames, 1))), WavOpenResult::kOpened);
    EXPECT_EQ(wav.frameCount, static_cast<int32_t>(c.frames));
    EXPECT_EQ(wav.analysisCount, c.analysis);
    // The recording is all ones, and a midpoint between ones is one too. Where the count is zero
    // or negative, the fetch must give silence and must not fail.
    const std::vector<int32_t> expected(2, c.analysis >= 2 ? 1 : 0);
    EXPECT_EQ(Fetch(wav, 0, 2), expected);
  }
}

TEST(InformationLine, NamesLengthRateChannelsAndBits) {
  TempDir dir;
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  WavSource wav;
  const std::string path = dir.File("in.wav");
  WriteBytes(path, MakeWav(layout, std::vector<int32_t>(2 * 441000, 0)));
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  EXPECT_EQ(wav.analysisCount, 220500);
  EXPECT_EQ(wav.InformationLine(), "WAV name:" + path + " Length: 10.00s Freq: 44100 Channels: 2  16Bit\n");

  layout = WavLayout{};
  layout.sampleRate = 48000;
  layout.bitsPerSample = 24;
  WriteBytes(path, MakeWav(layout, std::vector<int32_t>(1000, 0)));
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  // The analysis count is 0 at 48000 Hz, so the length has to come from the file's own frames and
  // rate: 1000 / 48000 is 0.0208 seconds, printed as 0.02.
  EXPECT_EQ(wav.InformationLine(), "WAV name:" + path + " Length: 0.02s Freq: 48000 Channels: 1  24Bit\n");
}

// `samples` holds the file's values with the channels interleaved; `start` and `count` are in
// analysis samples at 22050 Hz, not in file frames.
struct FetchCase {
  const char* what;
  int32_t rate;
  int16_t bits;
  int16_t channels;
  std::vector<int32_t> samples;
  int32_t start;
  int32_t count;
  std::vector<int32_t> expected;
};

TEST(WavFetch, WorkedExamples) {
  // Division truncates toward zero: (-100 - 201) / 2 is -150. 8-bit values are centred and scaled:
  // (255 - 128) * 32 = 4064. At 11025 Hz even positions are frames and odd ones midpoints, so 0,
  // 100, 300 give 0, 50, 100, 200, and the last frame serves just as a neighbour. There an odd
  // start reads from the even position below, while the end is judged by the start asked for: from
  // 3, the first value is sample 2, 100, and position 4 is past the end.
  const std::vector<FetchCase> cases = {
      {"16-bit stereo truncates", 22050, 16, 2, {100, 201, -100, -201}, 0, 2, {150, -150}},
      {"8-bit mono scaled by 32", 22050, 8, 1, {128, 255, 0}, 0, 3, {0, 4064, -4096}},
      {"8-bit stereo scaled by 16", 22050, 8, 2, {255, 255, 0, 1}, 0, 2, {4064, -4080}},
      {"44100 16-bit mono", 44100, 16, 1, {10, 20, 30, 40}, 0, 2, {10, 30}},
      {"44100 8-bit mono averages", 44100, 8, 1, {138, 148, 158, 168}, 0, 2, {480, 1120}},
      {"44100 8-bit stereo", 44100, 8, 2, {138, 148, 0, 0, 158, 168, 0, 0}, 0, 2, {480, 1120}},
      {"44100 16-bit stereo", 44100, 16, 2, {1, 4, 99, 99, -3, -6, 7, 7}, 0, 2, {2, -4}},
      {"11025 midpoints", 11025, 16, 1, {0, 100, 300}, 0, 4, {0, 50, 100, 200}},
      {"11025 odd start", 11025, 16, 1, {0, 100, 300}, 1, 2, {0, 50}},
      {"11025 negative midpoint", 11025, 16, 1, {0, -3, 0}, 0, 3, {0, -1, -3}},
      {"11025 stereo of four", 11025, 16, 2, {1, 2, 3, 6}, 0, 2, {1, 3}},
      {"11025 8-bit mono", 11025, 8, 1, {130, 140}, 0, 2, {64, 224}},
      {"11025 8-bit stereo", 11025, 8, 2, {130, 140, 150, 160}, 0, 2, {224, 544}},
      {"span ends at the end", 22050, 16, 1, {1, 2, 3}, 1, 2, {2, 3}},
      {"span one past the end", 22050, 16, 1, {1, 2, 3}, 1, 3, {2, 3, 0}},
      {"span wholly past the end", 22050, 16, 1, {1, 2, 3}, 5, 2, {0, 0}},
      {"11025 past the end", 11025, 16, 1, {0, 100, 300}, 3, 2, {100, 0}},
      {"before the start", 22050, 16, 1, {1, 2, 3}, -2, 4, {0, 0, 1, 2}},
      {"count 0", 22050, 16, 1, {1, 2, 3}, 0, 0, {}},
  };
  TempDir dir;
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.what);
    WavLayout layout;
    layout.sampleRate = c.rate;
    layout.bitsPerSample = c.bits;
    layout.channels = c.channels;
    WavSource wav;
    ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, c.samples)), WavOpenResult::kOpened);
    EXPECT_EQ(Fetch(wav, c.start, c.count), c.expected);
  }
}

// Every 16-bit rule applies to the top 16 bits of wider samples, whatever the low bits hold.
TEST(WavFetch, WideSamplesConvertLikeTheirTop16Bits) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> top(-32768, 32767);
  std::uniform_int_distribution<int32_t> low(0, 65535);
  TempDir dir;
  for (int32_t rate : {11025, 22050, 44100}) {
    for (int16_t channels : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " channels");
      std::vector<int32_t> s16, s24, s32;
      for (int i = 0; i < 4000; ++i) {
        // The first eight values alternate between the lowest value and -1, whose odd negative sum
        // shows the rounding: -32769 / 2 truncates to -16384, where rounding down would give
        // -16385.
        const int32_t t = i < 8 ? (i % 2 == 0 ? -32768 : -1) : top(random);
        const int32_t l = low(random);
        s16.push_back(t);
        // Multiplying keeps the sign without shifting a negative number. With t = -1 and a low
        // byte of 255 the sample is -256 + 255 = -1, whose top 16 bits are still -1.
        s24.push_back(t * 256 + (l & 0xFF));
        s32.push_back(static_cast<int32_t>(static_cast<uint32_t>(t) << 16 | l));
      }
      WavLayout layout;
      layout.sampleRate = rate;
      layout.channels = channels;
      WavSource wav;
      ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, s16)), WavOpenResult::kOpened);
      // Starting at 1 with the full count covers an odd start and runs one sample past the end.
      const std::vector<int32_t> expected = Fetch(wav, 1, wav.analysisCount);
      for (auto [bits, samples] : {std::pair{int16_t{24}, &s24}, std::pair{int16_t{32}, &s32}}) {
        SCOPED_TRACE(bits);
        layout.bitsPerSample = bits;
        ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, *samples)), WavOpenResult::kOpened);
        EXPECT_EQ(Fetch(wav, 1, wav.analysisCount), expected);
      }
    }
  }
}

// Decodes a file written by MakeWav straight from its bytes, position by position.
class ReferenceDecoder {
 public:
  // Takes the plain layout for granted: a 16-byte fmt chunk, no fact chunk and nothing behind the
  // data, because the frame count comes from the length of the file and not from the data size
  // field.
  explicit ReferenceDecoder(std::vector<uint8_t> file) : file_(std::move(file)) {
    channels_ = file_[22];
    rate_ = static_cast<int32_t>(Unsigned(24, 4));
    width_ = file_[34] / 8;
    frames_ = static_cast<int64_t>(file_.size() - kData) / (channels_ * width_);
    if (rate_ == 22050) analysis_ = frames_;
    if (rate_ == 44100) analysis_ = frames_ / 2;
    if (rate_ == 11025) analysis_ = 2 * frames_ - 2;
  }

  // `start` must not be negative, as only the end is tested. At 11025 Hz the samples come from the
  // even position at or below `start`, while the end test uses `start` itself.
  std::vector<int32_t> Fetch(int32_t start, int32_t count) const {
    const int64_t first = rate_ == 11025 ? start - start % 2 : start;
    std::vector<int32_t> out;
    for (int32_t j = 0; j < count; ++j) out.push_back(start + j < analysis_ ? At(first + j) : 0);
    return out;
  }

 private:
  static constexpr std::size_t kData = 44;

  uint32_t Unsigned(std::size_t at, int bytes) const {
    uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = v << 8 | file_[at + b];
    return v;
  }
  // Samples are interleaved by channel. In 24-bit stereo, channel 1 of frame 2 lies (2 * 2 + 1) *
  // 3 = 15 bytes into the data, at byte 59.
  std::size_t Where(int64_t frame, int channel) const {
    return kData + static_cast<std::size_t>((frame * channels_ + channel) * width_);
  }
  // The raw unsigned value, 0 to 255; the callers subtract 128 for each byte they add up.
  int32_t Byte(int64_t frame, int channel) const { return file_[Where(frame, channel)]; }
  // The top 16 bits, sign extended.
  int32_t Top(int64_t frame, int channel) const {
    // The shift puts the sample's highest byte at the top of 32 bits, so that the shift back
    // extends its sign. A 24-bit 0xFFFF12 becomes 0xFFFF1200 and then -1.
    const uint32_t raw = Unsigned(Where(frame, channel), width_) << (32 - 8 * width_);
    return static_cast<int32_t>(raw) >> 16;
  }
  int32_t Mono(int64_t f) const {
    if (width_ == 1) {
      // A sum of two bytes is scaled by 16 where a single byte is scaled by 32, so mono and stereo
      // reach the same level.
      return channels_ == 1 ? (Byte(f, 0) - 128) * 32 : (Byte(f, 0) + Byte(f, 1) - 256) * 16;
    }
    return channels_ == 1 ? Top(f, 0) : (Top(f, 0) + Top(f, 1)) / 2;
  }
  int32_t At(int64_t p) const {
    if (rate_ == 22050) return Mono(p);
    if (rate_ == 44100) {
      // 8-bit mono is the one format averaged over both frames at 44100 Hz; the others take every
      // second frame and skip the one between.
      if (width_ == 1 && channels_ == 1) return (Byte(2 * p, 0) + Byte(2 * p + 1, 0) - 256) * 16;
      return Mono(2 * p);
    }
    // Two positions share a frame: the even one is the frame itself, the odd one the midpoint to
    // the next. The count of 2 * frames - 2 keeps f + 1 inside the file.
    const int64_t f = p / 2;
    if (p % 2 == 0) return Mono(f);
    if (width_ == 1) {
      if (channels_ == 1) return (Byte(f, 0) + Byte(f + 1, 0) - 256) * 16;
      // Four bytes carry an offset of 4 * 128, which is 4096 after scaling by 8: 130, 140, 150 and
      // 160 give 4640 - 4096 = 544.
      return (Byte(f, 0) + Byte(f, 1) + Byte(f + 1, 0) + Byte(f + 1, 1)) * 8 - 4096;
    }
    if (channels_ == 1) return (Top(f, 0) + Top(f + 1, 0)) / 2;
    // All four values go into one division. For 1, 2, 3, 6 that is 12 / 4 = 3, whereas averaging
    // the two mono values 1 and 4 would truncate twice and give 2.
    return (Top(f, 0) + Top(f, 1) + Top(f + 1, 0) + Top(f + 1, 1)) / 4;
  }

  std::vector<uint8_t> file_;
  int channels_;
  int32_t rate_;
  int width_;
  int64_t frames_;
  // Stays 0 for rates without a conversion, so that Fetch gives zeros throughout.
  int64_t analysis_ = 0;
};

struct WindowedCase {
  int32_t rate;
  int16_t bits;
  int16_t channels;
  // Frames, not single values. Together with width and channels they must exceed 524288 data
  // bytes, or the file is loaded whole and the test stops; the smallest here has 900000.
  int32_t frames;
};

// Files too large to load whole, read with the spectrum step's sequence of ticks and then with
// spans that jump back and forth across window ends.
TEST(WavFetch, WindowedFilesGiveTheSamplesOfTheWholeFile) {
  const std::vector<WindowedCase> cases = {
      {44100, 16, 2, 1000000}, {11025, 16, 1, 700000}, {11025, 8, 2, 600000},
      {44100, 8, 1, 1500000},  {22050, 24, 2, 300000}, {22050, 32, 1, 400000},
      {11025, 24, 1, 300000},
  };
  TempDir dir;
  std::mt19937 random(11);
  for (const WindowedCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels);
    // 8-bit samples are unsigned, wider ones signed. The 64-bit shift lets the 32-bit case reach
    // 2147483647 without overflow.
    const int32_t top = c.bits == 8 ? 255 : static_cast<int32_t>((int64_t{1} << (c.bits - 1)) - 1);
    const int32_t bottom = c.bits == 8 ? 0 : -top - 1;
    std::uniform_int_distribution<int32_t> value(bottom, top);
    std::vector<int32_t> samples(static_cast<std::size_t>(c.frames) * c.channels);
    for (int32_t& s : samples) s = value(random);
    WavLayout layout;
    layout.sampleRate = c.rate;
    layout.bitsPerSample = c.bits;
    layout.channels = c.channels;
    const std::vector<uint8_t> bytes = MakeWav(layout, samples);
    const ReferenceDecoder reference(bytes);

    WavSource wav;
    ASSERT_EQ(OpenBytes(wav, dir, bytes), WavOpenResult::kOpened);
    ASSERT_FALSE(wav.wholeInMemory);
    // Both ticks are odd, so at 11025 Hz the starts alternate between even and odd positions. The
    // last tick may run past the end and must be filled up with zeros.
    for (int32_t tick : {441, 1323}) {
      for (int32_t start = 0; start < wav.analysisCount; start += tick) {
        ASSERT_EQ(Fetch(wav, start, tick), reference.Fetch(start, tick)) << "tick at " << start;
      }
    }
    // Starts may lie up to 1000 samples past the end, where the whole span is silence.
    std::uniform_int_distribution<int32_t> anywhere(0, wav.analysisCount + 1000);
    std::uniform_int_distribution<int32_t> length(1, 70000);
    for (int i = 0; i < 100; ++i) {
      const int32_t start = anywhere(random);
      const int32_t count = length(random);
      ASSERT_EQ(Fetch(wav, start, count), reference.Fetch(start, count)) << start << "+" << count;
    }
    ASSERT_EQ(Fetch(wav, 3, wav.analysisCount), reference.Fetch(3, wav.analysisCount))
        << "a span longer than the window";
  }
}

TEST(WavFetch, AWindowThatEndsInsideASpanMovesFirst) {
  TempDir dir;
  WavLayout layout;
  layout.sampleRate = 44100;
  std::vector<int32_t> samples(600000);
  // The values fit in 16 bits and repeat after 30011 frames, which does not divide the window
  // length, so a window loaded one length off shows up.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i % 30011);
  WavSource wav;
  ASSERT_EQ(OpenBytes(wav, dir, MakeWav(layout, samples)), WavOpenResult::kOpened);
  // 524288 bytes at 2 bytes a frame. At 44100 Hz analysis sample 131070 is frame 262140, four
  // frames before the end of this window.
  ASSERT_EQ(wav.windowFrames, 262144);
  // Frames 262140..262147: the first window holds only the first four of them.
  const std::vector<int32_t> got = Fetch(wav, 131070, 4);
  EXPECT_EQ(got,
            (std::vector<int32_t>{262140 % 30011, 262142 % 30011, 262144 % 30011, 262146 % 30011}));
  // The window moves as a whole to 32768 frames before the span, rather than to the next multiple
  // of its length.
  EXPECT_EQ(wav.windowStart, 262140 - 32768);
}

// A file read through a window, open and at its first window.
class WindowedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // 400000 samples of 16 bits take 800000 bytes, more than is loaded whole, so the stream stays
    // open for the tests to disturb.
    WriteBytes(path_, MakeWav(WavLayout{}, std::vector<int32_t>(400000, 3)));
    ASSERT_EQ(wav_.WavOpen(path_.c_str()), WavOpenResult::kOpened);
    ASSERT_FALSE(wav_.wholeInMemory);
  }

  TempDir dir_;
  // Built from dir_, which must therefore be declared first. wav_ comes last and so is destroyed
  // before the directory object.
  const std::string path_ = dir_.File("in.wav");
  WavSource wav_;
};

TEST_F(WindowedFile, AStreamErrorEndsTheJobNamingTheFile) {
  // A stream that cannot be read from reports an error on the next window.
  std::fclose(wav_.file);
  // Append mode gives a valid stream that refuses reads and leaves the file's contents alone, so
  // the failure comes from reading and not from a missing or shortened file.
  wav_.file = std::fopen(path_.c_str(), "ab");
  // The first window ends at frame 262144, so a span at 390000 has to read from the stream.
  EXPECT_EQ(FailureText([&] { Fetch(wav_, 390000, 441); }), "Can't read WAV file " + path_ + ".");
}

TEST(WavOpen, AFolderCannotBeOpenedAsARecording) {
  TempDir dir;
  WavSource wav;
  // On some platforms fopen succeeds on a directory and just the reads fail; the result must be
  // the same as for a file that cannot be opened.
  EXPECT_EQ(wav.WavOpen(dir.path().c_str()), WavOpenResult::kCannotOpen);
  EXPECT_FALSE(wav.isOpen);
}

TEST_F(WindowedFile, AFileThatShrinksWhileOpenEndsTheJob) {
  // Frame 390000 starts at byte 44 + 780000, now past the end. The read merely comes up short,
  // which must end the job too: zeros are for positions past the frame count found on opening.
  std::filesystem::resize_file(path_, 600000);
  EXPECT_EQ(FailureText([&] { Fetch(wav_, 390000, 441); }), "Can't read WAV file " + path_ + ".");
}

// Files of several GiB, sparse so that they take no room: positions past 2^31 bytes are reached
// without overflow, and counts beyond 31 bits are refused.
class LargeFile : public ::testing::Test {
 protected:
  // A header claiming 0xFFFFFFFF data bytes, `dataBytes` present, `tail` at the very end.
  std::string Make(WavLayout layout, int64_t dataBytes, const std::vector<uint8_t>& tail) {
    layout.dataSizeField = 0xFFFFFFFFu;
    const std::string path = dir_.File("large.wav");
    WriteBytes(path, MakeWav(layout, {}));
    // Extending the file fills it with zero bytes, which are the lowest value in 8 bits and
    // silence in 16.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(44 + dataBytes));
    // This mode writes into the existing file; "wb" would empty it and lose the header and the
    // length.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    EXPECT_EQ(
        std::fseek(file, static_cast<long>(44 + dataBytes - static_cast<int64_t>(tail.size())),
                   SEEK_SET),
        0);
    std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    return path;
  }

  TempDir dir_;
};

TEST_F(LargeFile, EightBitMonoOf2GiBIsReadToItsEnd) {
  WavLayout layout;
  layout.bitsPerSample = 8;
  const int64_t bytes = 0x7FFFFFFF;
  const std::string path = Make(layout, bytes, {129, 130, 131});
  WavSource wav;
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  EXPECT_EQ(wav.frameCount, 0x7FFFFFFF);
  EXPECT_EQ(wav.analysisCount, 0x7FFFFFFF);
  // Start plus count is 2^31, one more than 32 signed bits hold, so the end of the span needs a
  // wider type. The first value is a zero byte, (0 - 128) * 32 = -4096, then comes the tail, and
  // the final 0 is past the end.
  EXPECT_EQ(Fetch(wav, 0x7FFFFFFF - 4, 5), (std::vector<int32_t>{-4096, 32, 64, 96, 0}));
  // Going back to the start makes the window move backwards over nearly 2 GiB.
  EXPECT_EQ(Fetch(wav, 0, 1), (std::vector<int32_t>{-4096}));
}

TEST_F(LargeFile, SixteenBitStereoAt44100BeyondFourGiBOfOffsets) {
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  // 0xFFFFFFFF bytes hold 1073741823 whole frames; the last analysis sample is frame
  // 1073741820, (40, 60) in the high bytes, followed by two frames and 3 bytes of zeros.
  std::vector<uint8_t> tail(15, 0);
  tail[1] = 40;
  tail[3] = 60;
  const std::string path = Make(layout, 0xFFFFFFFF, tail);
  WavSource wav;
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  EXPECT_EQ(wav.frameCount, 1073741823);
  EXPECT_EQ(wav.analysisCount, 536870911);
  // The frame starts at file byte 4294967324, past 2^32, so an offset cut to 32 bits would read
  // elsewhere. Its high bytes give 40 * 256 and 60 * 256.
  EXPECT_EQ(Fetch(wav, 536870910, 2), (std::vector<int32_t>{(10240 + 15360) / 2, 0}));
}

TEST_F(LargeFile, AChunkOfGiBsAfterASmallDataChunkIsNotLoaded) {
  WavLayout layout;
  const std::string path = dir_.File("tail.wav");
  // Written without Make, which would claim 0xFFFFFFFF data bytes. Here the header states the true
  // four, and that size, not the file's length, must decide about loading it whole.
  WriteBytes(path, MakeWav(layout, {-5, 6}));
  std::filesystem::resize_file(path, 3'000'000'000u);
  WavSource wav;
  ASSERT_EQ(wav.WavOpen(path.c_str()), WavOpenResult::kOpened);
  EXPECT_TRUE(wav.wholeInMemory);
  EXPECT_EQ(Fetch(wav, 0, 3), (std::vector<int32_t>{-5, 6, 0}));
}

TEST_F(LargeFile, CountsBeyond31BitsAreRefused) {
  WavLayout mono8;
  mono8.bitsPerSample = 8;
  WavSource wav;
  // One byte per frame makes 2^31 frames, one more than a signed 32-bit count can hold.
  EXPECT_EQ(wav.WavOpen(Make(mono8, 0x80000000, {1}).c_str()), WavOpenResult::kRefused) << "frames";
  WavLayout slow;
  slow.sampleRate = 11025;
  // The 1073741826 frames would fit, but 2 * frames - 2 is 2147483650 and does not. Four bytes
  // less make 1073741824 frames and 2147483646 samples, which is accepted, and by the same
  // WavSource that has just refused two files.
  EXPECT_EQ(wav.WavOpen(Make(slow, 0x80000004, {1}).c_str()), WavOpenResult::kRefused) << "analysis samples";
  EXPECT_EQ(wav.WavOpen(Make(slow, 0x80000000, {1}).c_str()), WavOpenResult::kOpened) << "2^31 - 2 samples fit";
  EXPECT_EQ(wav.analysisCount, 0x7FFFFFFE);
}

}  // namespace
}  // namespace tono
