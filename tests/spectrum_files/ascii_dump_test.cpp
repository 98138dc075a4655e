// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_files/ascii_dump.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "failure_text.h"
#include "frame_reading.h"
#include "spectrum_files/gs_file.h"
#include "spectrum_fixture.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::FillSpectrum;
using testing::ReadBytes;
using testing::ReadFrames;
using testing::TempDir;

// Checks the text form of a spectrum, both as single lines written to a temporary stream and as
// whole dump files read back. Lines and Values take the text apart, and many checks compare
// strings rather than numbers, so the number format is pinned too. Single frames come from
// FrameAtTick, while whole spectra come from FillSpectrum or are first passed through a GS file.
// The line tests fix the format against literal text, and the dump test then uses LineOf as its
// reference for each frame.
std::string LineOf(const SpectrumFrame& frame) {
  std::FILE* out = std::tmpfile();
  WriteAsciiLine(frame, out);
  // tmpfile() opens in binary mode, so the position after writing is the exact length in bytes.
  // The rewind that follows is also required between writing and reading on one stream.
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  const std::size_t n = std::fread(text.data(), 1, text.size(), out);
  std::fclose(out);
  text.resize(n);
  return text;
}

std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no empty line after a final one, so "a\nb\n" gives two
  // lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "v1 v2 ... vn " as the values.
std::vector<std::string> Values(const std::string& line) {
  std::vector<std::string> values;
  std::size_t from = 0;
  // For "1 2 " the blanks at 1 and 3 give "1" and "2", and `from` ends at 4, the length. A last
  // value without its blank would leave `from` short of the end and fail the check below.
  for (std::size_t blank; (blank = line.find(' ', from)) != std::string::npos; from = blank + 1) {
    values.push_back(line.substr(from, blank - from));
  }
  EXPECT_EQ(from, line.size()) << "every value is followed by a blank";
  return values;
}

SpectrumFrame FrameAtTick(int32_t startSample, int32_t samplesPerTick) {
  // Value-initialisation zeroes the magnitudes, so notes a test does not set print as -12.000000.
  SpectrumFrame frame{};
  frame.startSample = startSample;
  frame.samplesPerTick = samplesPerTick;
  return frame;
}

TEST(WriteAsciiLine, MagnitudesOnTheLogScale) {
  SpectrumFrame frame = FrameAtTick(37 * 441, 441);
  frame.magnitude[0] = 0;
  frame.magnitude[1] = 1;
  frame.magnitude[2] = 4095;
  frame.magnitude[3] = 2000000000;
  frame.magnitude[83] = 2147483647;
  const std::string line = LineOf(frame);
  // The levels agree with log2(magnitude + 1) - 12: 0 gives -12, 1 gives -11 and 4095 gives 0. For
  // 2147483647 the sum is 2^31, beyond a signed 32-bit integer, and the level is 19. The leading
  // 370 is tick 37 times ten.
  const std::string start = "370 -12.000000 -11.000000 0.000000 18.897353 -12.000000 ";
  EXPECT_EQ(line.substr(0, start.size()), start);
  EXPECT_EQ(line.substr(line.size() - 12), " 19.000000 \n");
  const std::vector<std::string> values = Values(line.substr(0, line.size() - 1));
  // The tick time and 84 note levels.
  EXPECT_EQ(values.size(), 85u);
}

TEST(WriteAsciiLine, TheTickTimeIsFormedIn32Bits) {
  struct Case {
    int32_t startSample;
    int32_t samplesPerTick;
    const char* first;
  };
  // Each expected time is startSample * 10 wrapped to 32 bits, then divided by samplesPerTick.
  // 1073741824 * 10 is 10737418240; less 2^32 twice that leaves 2147483648, which reads as -2^31
  // in a signed integer.
  for (const Case& c : {
           Case{0, 441, "0"}, Case{37 * 154, 154, "370"},
           Case{100, 441, "2"},                  // truncated: 1000 / 441
           Case{-1, 3, "-3"},                    // toward zero
           Case{214748364, 4410, "486957"},      // 2147483640 still fits
           Case{214748365, 1, "-2147483646"},    // 2147483650 wraps
           Case{1073741824, -1, "-2147483648"},  // -2^31 / -1 wraps back
           Case{441, 0, "0"},                    // no tick length: no division
       }) {
    SCOPED_TRACE(c.startSample);
    const std::string line = LineOf(FrameAtTick(c.startSample, c.samplesPerTick));
    EXPECT_EQ(line.substr(0, line.find(' ')), c.first);
  }
}

TEST(WriteAsciiDump, AHeaderLineThenALinePerFrame) {
  TempDir dir;
  const std::string path = dir.File("s.txt");
  Spectrum spectrum;
  FillSpectrum(spectrum, 700, 441, true);
  WriteAsciiDump(spectrum, path.c_str());
  const std::string text = FileText(path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 701u);

  const std::vector<std::string> header = Values(lines[0]);
  ASSERT_EQ(header.size(), 85u);
  EXPECT_EQ(header[0], "0");
  EXPECT_EQ(header[1], "1.000000");
  EXPECT_EQ(header[84], "84.000000");
  // The header numbers the note columns from 1, while magnitude indexes start at 0.
  for (int k = 1; k <= 84; ++k) EXPECT_EQ(std::stod(header[k]), k);

  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  for (int32_t f = 0; f < 700; ++f) {
    const std::vector<std::string> values = Values(lines[f + 1]);
    ASSERT_EQ(values.size(), 85u);
    ASSERT_EQ(values[0], std::to_string(10 * f));
    // Lines removed the newline, so it is put back before comparing with the line written
    // directly.
    ASSERT_EQ(lines[f + 1] + "\n", LineOf(frames[f])) << "frame " << f;
  }
}

TEST(WriteAsciiDump, ZeroFramesGiveTheHeaderLineAlone) {
  TempDir dir;
  const std::string path = dir.File("s.txt");
  Spectrum spectrum;
  FillSpectrum(spectrum, 0, 441, false);
  WriteAsciiDump(spectrum, path.c_str());
  const std::vector<std::string> lines = Lines(FileText(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 20), "0 1.000000 2.000000 ");
}

// The reader refuses negative magnitudes and unusable ticks, so whatever it accepts, at the
// edges of what it accepts, dumps as finite numbers.
TEST(WriteAsciiDump, AnAcceptedGsFileShowsOnlyFiniteNumbers) {
  TempDir dir;
  const std::string gs = dir.File("s.gs");
  const std::string path = dir.File("s.txt");
  struct Edge {
    int32_t startSample;
    int32_t samplesPerTick;
    int32_t magnitude;
  };
  // These sit at the ends of the accepted ranges: 1 and 4410 samples per tick, magnitudes 0 and
  // INT32_MAX. The start samples may be any int32, including those whose tenfold wraps. There must
  // be as many edges as frames filled below, six.
  const Edge edges[] = {{0, 1, 0},           {INT32_MAX, 1, INT32_MAX}, {INT32_MIN, 4410, 0},
                        {-1, 4410, INT32_MAX}, {214748365, 3, 1},       {INT32_MIN, 1, 4095}};
  {
    Spectrum written;
    FillSpectrum(written, 6, 441, false);
    FrameStore& store = *written.store;
    store.Rewind();
    for (const Edge& e : edges) {
      SpectrumFrame& frame = store.Current();
      frame.startSample = e.startSample;
      frame.samplesPerTick = e.samplesPerTick;
      // Every other note stays at 0, so each line also contains the lowest level.
      for (int i = 0; i < kNoteCount; ++i) frame.magnitude[i] = i % 2 == 0 ? e.magnitude : 0;
      store.Advance();
    }
    WriteGsFile(written, gs.c_str());
  }
  Spectrum spectrum;
  ASSERT_EQ(ReadGsFile(spectrum, gs.c_str()), GsReadResult::kRead);
  WriteAsciiDump(spectrum, path.c_str());
  const std::string text = FileText(path);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> values = Values(lines[l]);
    ASSERT_EQ(values.size(), 85u);
    for (std::size_t v = 1; v < values.size(); ++v) {
      char* end = nullptr;
      const double level = std::strtod(values[v].c_str(), &end);
      // strtod would accept "nan" and "inf" as complete numbers, so the finite check below is
      // needed besides this one.
      EXPECT_EQ(*end, '\0') << values[v];
      EXPECT_TRUE(std::isfinite(level)) << values[v];
      EXPECT_GE(level, -12.0) << values[v];  // a magnitude of 0
    }
  }
}

TEST(WriteAsciiDump, AnUnwritableTargetFailsNamingItAndLeavesNoFile) {
  TempDir dir;
  Spectrum spectrum;
  FillSpectrum(spectrum, 3, 441, false);
  const std::string missing = dir.File("no/such/s.txt");
  EXPECT_EQ(FailureText([&] { WriteAsciiDump(spectrum, missing.c_str()); }),
            "Can't write ASCII file " + missing + ": No such file or directory.");
  // Neither the missing folders nor a temporary file may have been created on the way to the
  // failure.
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace tono
