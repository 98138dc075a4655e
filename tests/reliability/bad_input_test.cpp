// SPDX-License-Identifier: GPL-3.0-or-later
// Bad inputs, each through the engine's RunJob and through tonoscribe-cli: every one must end
// its job with the right message and a non-zero exit, without a crash and without any output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "reliability_support.h"
#include "wav_writer.h"

namespace tono {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::EngineJob;
using testing::EngineOutcome;
using testing::MakeWav;
using testing::ReadBytes;
using testing::RunCli;
using testing::RunEngineJob;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

using Bytes = std::vector<uint8_t>;

// These texts are compared word for word with what the engine and the program report, so a change
// of wording there must be made here as well.
constexpr char kWavRefused[] = "WAV file was not read correctly.";
constexpr char kRateRefused[] = "Only 11025,22050,44100 Hz WAV files allowed.";
constexpr char kGsRefused[] = "GS file was not read correctly.";
constexpr char kGsVersion[] = "GS file version incorrect.";

// Offsets in a WAV file with a 16-byte fmt chunk.
constexpr std::size_t kFmtSizeAt = 16;
// 12 bytes of RIFF header, 8 of chunk tag and size, and the 16 of the fmt fields.
constexpr std::size_t kFmtEnd = 36;
// The fmt end plus the 8 bytes of the data chunk's tag and size; the size field itself is
// therefore at 40.
constexpr std::size_t kPlainHeaderBytes = 44;
// Offsets in a GS file.
constexpr std::size_t kGsVersionAt = 41;
// Follows directly on the four characters of the version at 41 to 44.
constexpr std::size_t kGsCountAt = 45;
constexpr std::size_t kGsTickAt = 49;
constexpr std::size_t kGsHeaderBytes = 53;
// 12 bytes before the magnitudes and 84 magnitudes of 4 bytes: 12 + 336 = 348.
constexpr std::size_t kGsRecordBytes = 348;
constexpr std::size_t kGsTickInRecord = 4;
constexpr std::size_t kGsPeakInRecord = 8;
constexpr std::size_t kGsMagnitudesInRecord = 12;

// Writes the value little-endian, lowest byte first: 4411 is 0x113B and becomes 3B 11 00 00.
// Nothing checks the range, so all four bytes from `at` must already exist.
void SetU32(Bytes& bytes, std::size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

// Half a second of A4, 16-bit unless the layout says otherwise; a layout that lies about its
// channels or width still gets bytes after its header.
Bytes Wav(const WavLayout& layout = {}) {
  // A layout with 0 channels is still synthesized as one, or there would be no samples behind the
  // lying header.
  const int channels = std::max<int>(layout.channels, 1);
  return MakeWav(layout, testing::SynthesizeTones({{440.0, 8000.0}}, 22050, 0.5, channels, 16));
}

// The parameter is a plain function pointer, so the lambdas passed here must not capture anything.
Bytes WavWith(void (*change)(WavLayout&)) {
  WavLayout layout;
  change(layout);
  return Wav(layout);
}

// A chunk of `tag` with 4 bytes, placed after the fmt chunk (and after the fact chunk, if any).
Bytes WithChunkBeforeData(const char* tag, bool afterFact) {
  WavLayout layout;
  if (afterFact) layout.factSize = 4;
  Bytes bytes = Wav(layout);
  // The fact chunk takes 8 bytes of tag and size and 4 of content, so the new chunk goes in at 36
  // without it and at 48 with it.
  const std::size_t at = kFmtEnd + (afterFact ? 12 : 0);
  const Bytes chunk = {uint8_t(tag[0]),
                       uint8_t(tag[1]),
                       uint8_t(tag[2]),
                       uint8_t(tag[3]),
                       4,
                       0,
                       0,
                       0,
                       'I',
                       'N',
                       'F',
                       'O'};
  // Only the bytes are inserted; the size in the RIFF header keeps the value it had before.
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return bytes;
}

// A GS file that the engine itself wrote from a short recording (mode 2).
Bytes GoodGsFile() {
  static const Bytes file = [] {
    TempDir dir;
    testing::WriteToneWav(dir.File("in.wav"), 22050, 0.5);
    EngineJob job;
    job.outputs.gs = true;
    job.source = dir.File("in.wav");
    job.midi = dir.File("in.mid");
    job.gs = dir.File("in.gs");
    const EngineOutcome outcome = RunEngineJob(job);
    if (outcome.result != 0) throw std::runtime_error("no GS file: " + Describe(outcome));
    return ReadBytes(job.gs);
  }();
  return file;
}

// Changes one 32-bit field of a fresh copy, so the stored good file stays intact for the other
// cases.
Bytes GsWith(std::size_t at, uint32_t value) {
  Bytes bytes = GoodGsFile();
  SetU32(bytes, at, value);
  return bytes;
}

// Counts the records from the file's length rather than from its header; a file of 53 + 348 * 10
// bytes gives 10.
int32_t GsFrames(const Bytes& file) {
  return static_cast<int32_t>((file.size() - kGsHeaderBytes) / kGsRecordBytes);
}

// What stands at the input path: a file with the given bytes, nothing, a folder, or a file whose
// permissions are all taken away.
enum class Kind { kBytes, kMissing, kDirectory, kUnreadable };

struct BadInput {
  std::string name;
  bool gs = false;  // a GS file for --from-gs (mode 5), else a WAV file (mode 1)
  Kind kind = Kind::kBytes;
  // A function, so that the bytes are made when the case runs and not while gtest registers the
  // table. It is null for the missing file and the folder, where MakeInput does not call it.
  std::function<Bytes()> bytes;
  std::string message;
  // Checked only by the strict command line test, and only when it is not empty.
  std::string infoLine;  // a part of the WAV information line printed before the refusal
};

// gtest finds this by its name and prints the case's name instead of a dump of the struct.
void PrintTo(const BadInput& c, std::ostream* os) {
  *os << c.name;
}

// Builds the table for all the tests of bad input. Each name becomes part of a gtest name, so it
// must be unique and made of letters and digits. DecoderReads and DecoderReason also look cases up
// by name: a renamed case must be renamed there too.
std::vector<BadInput> BadInputs() {
  std::vector<BadInput> cases;
  auto wav = [&](std::string name, std::function<Bytes()> bytes, std::string message = kWavRefused,
                 std::string info = "") {
    cases.push_back({std::move(name), false, Kind::kBytes, std::move(bytes), std::move(message),
                     std::move(info)});
  };
  auto gs = [&](std::string name, std::function<Bytes()> bytes, std::string message = kGsRefused) {
    cases.push_back(
        {std::move(name), true, Kind::kBytes, std::move(bytes), std::move(message), ""});
  };
  // The three cases that do not depend on the content are the same for both kinds of file, apart
  // from the prefix and the message.
  for (const bool isGs : {false, true}) {
    const std::string prefix = isGs ? "Gs" : "Wav";
    const std::string message = isGs ? kGsRefused : kWavRefused;
    cases.push_back({prefix + "Missing", isGs, Kind::kMissing, nullptr, message, ""});
    cases.push_back({prefix + "Directory", isGs, Kind::kDirectory, nullptr, message, ""});
    cases.push_back({prefix + "Unreadable", isGs, Kind::kUnreadable,
                     [isGs] { return isGs ? GoodGsFile() : Wav(); }, message, ""});
  }

  wav("Empty", [] { return Bytes{}; });
  // Every length that ends inside the header of a plain file.
  for (std::size_t n = 1; n < kPlainHeaderBytes; ++n) {
    // The length is captured by value because the function runs long after the loop has ended. The
    // cases are First1Bytes to First43Bytes.
    wav("First" + std::to_string(n) + "Bytes", [n] {
      Bytes bytes = Wav();
      bytes.resize(n);
      return bytes;
    });
  }
  wav("NotRiff", [] {
    Bytes b = Wav();
    std::memcpy(b.data(), "RIFX", 4);
    return b;
  });
  wav("NotWave", [] {
    Bytes b = Wav();
    std::memcpy(b.data() + 8, "AVI ", 4);
    return b;
  });
  wav("NoFmtChunk", [] {
    Bytes b = Wav();
    // Offset 12 is the tag of the first chunk after the RIFF header; its size and fields stay as
    // they were.
    std::memcpy(b.data() + 12, "junk", 4);
    return b;
  });
  // Format tag 3 means IEEE floating point in WAV files; the samples behind it are still 16-bit
  // integers.
  wav("FloatFormat", [] { return WavWith([](WavLayout& l) { l.formatTag = 3; }); });
  wav("ZeroChannels", [] { return WavWith([](WavLayout& l) { l.channels = 0; }); });
  wav("ThreeChannels", [] { return WavWith([](WavLayout& l) { l.channels = 3; }); });
  wav("ListChunkBeforeData", [] { return WithChunkBeforeData("LIST", false); });
  wav("ListChunkAfterFact", [] { return WithChunkBeforeData("LIST", true); });
  wav("FmtShorterThanItsFields", [] {
    Bytes b = Wav();
    // Two bytes less than the 16 that the fields need, so the bits per sample fall outside the
    // chunk.
    SetU32(b, kFmtSizeAt, 14);
    return b;
  });
  wav("FmtClaimsMoreThanTheFile", [] {
    Bytes b = Wav();
    // Still positive as a signed 32-bit number, but a signed 32-bit sum with the chunk's start at
    // 20 would overflow: 2147483632 + 20 is above 2147483647.
    SetU32(b, kFmtSizeAt, 0x7FFFFFF0u);
    return b;
  });
  wav("FactClaimsMoreThanTheFile", [] {
    Bytes b = WavWith([](WavLayout& l) { l.factSize = 4; });
    // The fact chunk's size field, at 36 + 4 = 40. The value is close to 4 GiB unsigned and -16
    // when taken as signed.
    SetU32(b, kFmtEnd + 4, 0xFFFFFFF0u);
    return b;
  });
  wav("ZeroBits", [] { return WavWith([](WavLayout& l) { l.bitsPerSample = 0; }); });
  wav("FourBits", [] { return WavWith([](WavLayout& l) { l.bitsPerSample = 4; }); });
  wav("TwelveBits", [] { return WavWith([](WavLayout& l) { l.bitsPerSample = 12; }); });
  // The rate cases have well-formed headers, so the information line is printed before the refusal
  // and must show the rate as the file gives it.
  wav(
      "Rate48000", [] { return WavWith([](WavLayout& l) { l.sampleRate = 48000; }); }, kRateRefused,
      "Freq: 48000 Channels: 1  16Bit");
  wav(
      "RateZero", [] { return WavWith([](WavLayout& l) { l.sampleRate = 0; }); }, kRateRefused,
      "Freq: 0 ");
  wav(
      "RateNegative", [] { return WavWith([](WavLayout& l) { l.sampleRate = -22050; }); },
      kRateRefused, "Freq: -22050 ");

  gs("GsEmpty", [] { return Bytes{}; });
  gs("GsEndsInItsText", [] {
    Bytes b = GoodGsFile();
    // 30 bytes end before the version at 41, so the refusal is the general one and not that of the
    // version.
    b.resize(30);
    return b;
  });
  gs(
      "GsVersion150",
      [] {
        Bytes b = GoodGsFile();
        std::memcpy(b.data() + kGsVersionAt, "1.50", 4);
        return b;
      },
      kGsVersion);
  gs("GsEndsInItsCounts", [] {
    Bytes b = GoodGsFile();
    // Leaves 50 bytes: the frame count is complete, but only one of the tick's four bytes is
    // there.
    b.resize(kGsHeaderBytes - 3);
    return b;
  });
  // All bits set is -1 as a signed count.
  gs("GsNegativeFrameCount", [] { return GsWith(kGsCountAt, 0xFFFFFFFFu); });
  // The smallest count whose product with 1020 exceeds 2^31: 2105377 * 1020 = 2147484540, where
  // 2^31 is 2147483648.
  gs("GsFrameCountBeyondAnyStore", [] { return GsWith(kGsCountAt, (1u << 31) / 1020 + 1); });
  gs("GsTickZero", [] { return GsWith(kGsTickAt, 0); });
  gs("GsTickAbove4410", [] { return GsWith(kGsTickAt, 4411); });
  gs("GsTwoRecordsMissing", [] {
    Bytes b = GoodGsFile();
    // Whole records go, so what is left ends cleanly at a record's end; only the count in the
    // header tells that two are missing.
    b.resize(b.size() - 2 * kGsRecordBytes);
    return b;
  });
  gs("GsLastRecordCut", [] {
    Bytes b = GoodGsFile();
    b.pop_back();
    return b;
  });
  gs("GsPeakNoteNegative", [] {
    // Needed for the number of records: the bad value goes into the last one, so a check of the
    // first record alone would not catch it.
    const Bytes good = GoodGsFile();
    return GsWith(kGsHeaderBytes + kGsRecordBytes * (GsFrames(good) - 1) + kGsPeakInRecord,
                  0xFFFFFFFFu);
  });
  // The record holds 84 magnitudes, numbered 0 to 83, so 84 is the first number past them.
  gs("GsPeakNote84", [] { return GsWith(kGsHeaderBytes + kGsPeakInRecord, 84); });
  gs("GsRecordTickZero", [] { return GsWith(kGsHeaderBytes + kGsTickInRecord, 0); });
  gs("GsRecordTickAbove4410", [] {
    const Bytes good = GoodGsFile();
    return GsWith(kGsHeaderBytes + kGsRecordBytes * (GsFrames(good) - 1) + kGsTickInRecord, 4411);
  });
  // The magnitude with index 45 in the first record, at byte 53 + 12 + 180 = 245, becomes -1.
  gs("GsNegativeMagnitude",
     [] { return GsWith(kGsHeaderBytes + kGsMagnitudesInRecord + 4 * 45, 0xFFFFFFFFu); });
  return cases;
}

// Puts the case's input at dir/in.wav (or in.gs); returns its path.
std::string MakeInput(const BadInput& c, const TempDir& dir) {
  const std::string path = dir.File(c.gs ? "in.gs" : "in.wav");
  switch (c.kind) {
    case Kind::kMissing:
      break;
    case Kind::kDirectory:
      fs::create_directory(path);
      break;
    case Kind::kBytes:
    case Kind::kUnreadable:
      WriteBytes(path, c.bytes());
      if (c.kind == Kind::kUnreadable) {
        fs::permissions(path, fs::perms::none);
        testing::OpenToOthers(dir.path());
        // The unprivileged user may write the output there: the read is what must fail.
        fs::permissions(dir.path(), fs::perms::others_write | fs::perms::group_write,
                        fs::perm_options::add);
      }
      break;
  }
  return path;
}

// Puts the input's path in place of the first '@' of the message; a message without one is
// returned as it is.
std::string Expected(const BadInput& c, const std::string& input) {
  std::string message = c.message;
  if (const std::size_t at = message.find('@'); at != std::string::npos) {
    message.replace(at, 1, input);
  }
  return message;
}

// Runs `action` as it must run for the case: under another user when the input is unreadable.
// Returns false when the case cannot be tried here. `program`: the one the action starts.
bool RunAs(const BadInput& c, const std::string& input, const std::function<std::string()>& action,
           std::string& text, const std::string& program = "") {
  // The other kinds run directly in this process, and `program` plays no part.
  if (c.kind != Kind::kUnreadable) {
    text = action();
    return true;
  }
  const std::optional<std::string> result =
      testing::AsUnprivilegedUser(input, R_OK, action, program);
  // The caller must then skip the test; `text` has not been touched.
  if (!result) return false;
  text = *result;
  return true;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, TheEngineRefusesItWithItsMessageAndWritesNothing) {
  const BadInput& c = GetParam();
  TempDir dir;
  const std::string input = MakeInput(c, dir);
  const std::vector<std::string> before = dir.Entries();
  EngineJob job;
  job.input = c.gs ? JobInput::kGsFile : JobInput::kRecording;
  (c.gs ? job.gs : job.source) = input;
  job.midi = dir.File("out.mid");
  std::string outcome;
  if (!RunAs(
          c, input, [&] { return Describe(RunEngineJob(job)); }, outcome)) {
    GTEST_SKIP() << "no unprivileged user to deny the read: the unreadable case is not tried";
  }
  EXPECT_EQ(outcome, "result 1, finished 0, failed: " + Expected(c, input));
  EXPECT_EQ(dir.Entries(), before);
}

// With --strict the command line reads as the engine alone does.
TEST_P(BadInputTest, TheStrictCommandLineRefusesItWithItsMessageAndWritesNothing) {
  const BadInput& c = GetParam();
  TempDir dir;
  const std::string input = MakeInput(c, dir);
  const std::vector<std::string> before = dir.Entries();
  std::vector<std::string> args = {"--strict", "-o", dir.File("out.mid")};
  if (c.gs) args.push_back("--from-gs");
  args.push_back(input);
  std::string text;
  const bool tried = RunAs(
      c, input,
      [&] {
        const CliResult result = RunCli(args);
        // Exit code, output and errors go into one string, because RunAs passes back only text.
        // The line breaks between them also let the search below demand that ERROR starts a line,
        // even when it is the very first error output.
        return std::to_string(result.exitCode) + "\n" + result.out + "\n" + result.err;
      },
      text, TONOSCRIBE_CLI_PATH);
  if (!tried) {
    GTEST_SKIP() << "no unprivileged user to deny the read, or it cannot start tonoscribe-cli: "
                    "the unreadable case is not tried";
  }
  EXPECT_EQ(std::stoi(text.substr(0, text.find('\n'))), 1) << text;
  EXPECT_NE(text.find("\nERROR: " + input + ": " + Expected(c, input) + "\n"), std::string::npos)
      << text;
  if (!c.infoLine.empty()) {
    EXPECT_NE(text.find("WAV name:" + input + " Length: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.infoLine), std::string::npos) << text;
  }
  EXPECT_EQ(dir.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return info.param.name; });

// --- The same WAV files through the decoder --------------------------------------------------

// Those of the WAV files above that libsndfile reads, as they are: 3 channels, a chunk before
// the data, 4 and 12 bits, 48000 Hz.
bool DecoderReads(const std::string& name) {
  static const std::set<std::string> kRead = {"ThreeChannels", "ListChunkBeforeData",
                                              "ListChunkAfterFact", "FourBits", "TwelveBits",
                                              "Rate48000"};
  return kRead.count(name) > 0;
}

// Headers cut before the data chunk's size ends, which libsndfile reads as recordings without
// frames: damaged, as the classic reader says.
bool CutHeader(const std::string& name) {
  static const std::set<std::string> kCut = {"First41Bytes", "First42Bytes", "First43Bytes"};
  return kCut.count(name) > 0;
}

// libsndfile's reason for some of the others.
std::string DecoderReason(const std::string& name) {
  static const std::map<std::string, std::string> kReasons = {
      {"WavMissing", "System error : No such file or directory"},
      {"WavDirectory", "it is a folder"},
      {"WavUnreadable", "System error : Permission denied"},
      {"Empty", "the file is empty"},
      {"First20Bytes", "Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk"},
      {"ZeroChannels", "Channel count is zero"},
  };
  const auto it = kReasons.find(name);
  return it == kReasons.end() ? "" : it->second;
}

std::vector<BadInput> BadWavFiles() {
  std::vector<BadInput> cases = BadInputs();
  std::erase_if(cases, [](const BadInput& c) { return c.gs; });
  return cases;
}

class DecodedBadInputTest : public ::testing::TestWithParam<BadInput> {};

// By default the command line hands what the classic reader refuses to the decoder. A file that
// libsndfile cannot read either fails with libsndfile's reason, naming the file, and writes
// nothing; one that it reads converts; a header cut short fails as with --strict.
TEST_P(DecodedBadInputTest, FailsWithTheDecodersReasonOrConverts) {
  const BadInput& c = GetParam();
  TempDir dir;
  const std::string input = MakeInput(c, dir);
  std::vector<std::string> before = dir.Entries();
  std::string text;
  const bool tried = RunAs(
      c, input,
      [&] {
        const CliResult result = RunCli({"-q", "-o", dir.File("out.mid"), input});
        return std::to_string(result.exitCode) + "\n" + result.err;
      },
      text, TONOSCRIBE_CLI_PATH);
  if (!tried) {
    GTEST_SKIP() << "no unprivileged user to deny the read, or it cannot start tonoscribe-cli: "
                    "the unreadable case is not tried";
  }
  const int exitCode = std::stoi(text.substr(0, text.find('\n')));
  if (DecoderReads(c.name)) {
    EXPECT_EQ(exitCode, 0) << text;
    before.push_back("out.mid");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(dir.Entries(), before);
    return;
  }
  EXPECT_EQ(exitCode, 1) << text;
  if (CutHeader(c.name)) {
    EXPECT_NE(text.find("\nERROR: " + input + ": WAV file was not read correctly.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(dir.Entries(), before);
    return;
  }
  const std::string line = "ERROR: " + input + ": Can't read sound file " + input + ": ";
  const std::size_t at = text.find("\n" + line);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string reason = text.substr(at + 1 + line.size());
  EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << "one line: " << text;
  EXPECT_EQ(reason.substr(reason.size() - 2), ".\n") << text;
  if (const std::string expected = DecoderReason(c.name); !expected.empty()) {
    EXPECT_EQ(reason, expected + ".\n");
  }
  EXPECT_EQ(dir.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodedBadInputTest, ::testing::ValuesIn(BadWavFiles()),
                         [](const auto& info) { return info.param.name; });

// --- Lies that are read as the files they stand for ---------------------------------------------

struct ToleratedLie {
  const char* name;
  // Gets the honest file's bytes and returns a changed copy, so both files come from the same
  // recording.
  std::function<Bytes(const Bytes& honest)> lie;
  bool gs = false;
};

void PrintTo(const ToleratedLie& c, std::ostream* os) {
  *os << c.name;
}

class ToleratedLieTest : public ::testing::TestWithParam<ToleratedLie> {};

// A data chunk claiming 2 GiB (or the 0xFFFFFFFF of streaming recorders) holds only the bytes
// present; chunks after the data are never used; a GS file longer than its records is read as
// far as they go. Each converts exactly as the honest file does, in the engine and the program.
TEST_P(ToleratedLieTest, ConvertsExactlyAsTheHonestFile) {
  const ToleratedLie& c = GetParam();
  TempDir dir;
  const Bytes honest = c.gs ? GoodGsFile() : Wav();
  const std::string honestPath = dir.File(c.gs ? "honest.gs" : "honest.wav");
  const std::string liePath = dir.File(c.gs ? "lie.gs" : "lie.wav");
  WriteBytes(honestPath, honest);
  WriteBytes(liePath, c.lie(honest));
  EngineJob job;
  job.input = c.gs ? JobInput::kGsFile : JobInput::kRecording;
  (c.gs ? job.gs : job.source) = honestPath;
  job.midi = dir.File("honest.mid");
  ASSERT_EQ(Describe(RunEngineJob(job)), "result 0, finished 1");
  (c.gs ? job.gs : job.source) = liePath;
  job.midi = dir.File("engine.mid");
  ASSERT_EQ(Describe(RunEngineJob(job)), "result 0, finished 1");
  std::vector<std::string> args = {"-o", dir.File("cli.mid")};
  if (c.gs) args.push_back("--from-gs");
  args.push_back(liePath);
  const CliResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("engine.mid")), ReadBytes(dir.File("honest.mid")));
  EXPECT_EQ(ReadBytes(dir.File("cli.mid")), ReadBytes(dir.File("honest.mid")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToleratedLieTest,
    ::testing::Values(ToleratedLie{"DataClaims2GiB",
                                   [](const Bytes& b) {
                                     Bytes lie = b;
                                     // The data chunk's size field, at 44 - 4 = 40. 0x80000000 is
                                     // negative when read as a signed 32-bit number.
                                     SetU32(lie, kPlainHeaderBytes - 4, 0x80000000u);
                                     return lie;
                                   }},
                      ToleratedLie{"DataSizeOfAStreamingRecorder",
                                   [](const Bytes& b) {
                                     Bytes lie = b;
                                     SetU32(lie, kPlainHeaderBytes - 4, 0xFFFFFFFFu);
                                     return lie;
                                   }},
                      ToleratedLie{"ChunkClaiming4GiBAfterTheData",
                                   [](const Bytes& b) {
                                     Bytes lie = b;
                                     // The size bytes F0 FF FF FF are 0xFFFFFFF0, lowest byte
                                     // first, while only two bytes of content follow.
                                     const Bytes chunk = {'L',  'I',  'S',  'T', 0xF0,
                                                          0xFF, 0xFF, 0xFF, 'I', 'N'};
                                     lie.insert(lie.end(), chunk.begin(), chunk.end());
                                     return lie;
                                   }},
                      ToleratedLie{"GsLongerThanItsRecords",
                                   [](const Bytes& b) {
                                     Bytes lie = b;
                                     // 1000 bytes would make two more records of 348 and a part of
                                     // a third, so a reader going by the file's length instead of
                                     // its frame count would give different notes or fail.
                                     lie.insert(lie.end(), 1000, 0xEE);
                                     return lie;
                                   },
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tono
