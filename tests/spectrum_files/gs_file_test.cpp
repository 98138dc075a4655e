// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_files/gs_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "failure_text.h"
#include "file_size_limit.h"
#include "frame_reading.h"
#include "spectrum_fixture.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::FileSizeLimit;
using testing::FillSpectrum;
using testing::ReadBytes;
using testing::ReadFrames;
using testing::TempDir;
using testing::WriteBytes;

using ByteList = std::vector<uint8_t>;

// The header text and the version.
const std::string kHeaderAndVersion = "Kavrelintoquasmerdulvane GS file version 1.60";

// Appends the low byte first, so 441 (0x1B9) becomes B9 01 00 00. Shifting an unsigned copy makes
// the bytes independent of the host's byte order and keeps negative values well defined: -1 gives
// four FF bytes.
void PutI32(ByteList& bytes, int32_t value) {
  for (int b = 0; b < 4; ++b)
    bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b)));
}

// Overwrites four bytes in place, which must already exist. The length and the other fields stay
// as they were, so a test can damage one field of a good file.
void SetI32(ByteList& bytes, std::size_t at, int32_t value) {
  for (int b = 0; b < 4; ++b)
    bytes[at + b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
}

// The file that `frames` should give, built field by field.
ByteList ExpectedFile(const std::vector<SpectrumFrame>& frames, int32_t samplesPerTick) {
  ByteList bytes(kHeaderAndVersion.begin(), kHeaderAndVersion.end());
  PutI32(bytes, static_cast<int32_t>(frames.size()));
  // This value belongs to the file header and is separate from the one in each record, so the two
  // may differ.
  PutI32(bytes, samplesPerTick);
  for (const SpectrumFrame& frame : frames) {
    PutI32(bytes, frame.startSample);
    PutI32(bytes, frame.samplesPerTick);
    PutI32(bytes, frame.peakNote);
    // Only the magnitudes follow the three integers of a record; sinSum and cosSum have no place
    // in the file.
    for (int32_t m : frame.magnitude) PutI32(bytes, m);
  }
  return bytes;
}

// A file of `frames` simple records: start f * 441, 441 per tick, peak note f % 84.
ByteList SimpleFile(int32_t frames, int32_t samplesPerTick = 441) {
  std::vector<SpectrumFrame> records(static_cast<std::size_t>(frames));
  for (int32_t f = 0; f < frames; ++f) {
    records[f] = SpectrumFrame{};
    records[f].startSample = f * 441;
    records[f].samplesPerTick = 441;
    records[f].peakNote = f % kNoteCount;
    // The value identifies its record: record 2 has 1002 at note 2 and 0 elsewhere.
    records[f].magnitude[f % kNoteCount] = 1000 + f;
  }
  return ExpectedFile(records, samplesPerTick);
}

// Offsets into the file: 41 bytes of header text and 4 of version come to 45, and the frame count
// and the samples per tick take 4 bytes each.
constexpr std::size_t kCountAt = 45;
constexpr std::size_t kSamplesPerTickAt = 49;
constexpr std::size_t kRecordsAt = 53;
// Three integers and 84 magnitudes of 4 bytes: 87 * 4 = 348.
constexpr std::size_t kRecordBytes = 348;

TEST(WriteGsFile, ZeroFramesGiveTheHeaderAlone) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  Spectrum spectrum;
  FillSpectrum(spectrum, 0, 441, false);
  WriteGsFile(spectrum, path.c_str());
  ByteList expected(kHeaderAndVersion.begin(), kHeaderAndVersion.end());
  ASSERT_EQ(expected.size(), 45u);
  // The bytes are written out by hand instead of through ExpectedFile, so this test does not
  // depend on the helpers: 0xB9 + 0x01 * 256 = 441.
  for (uint8_t byte : {
           0, 0, 0, 0,        // frame count
           0xB9, 0x01, 0, 0,  // 441 samples per tick
       }) {
    expected.push_back(byte);
  }
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(expected.size(), 53u);
}

// Around and past the writes of 50 records: each record once, in order, nothing left over.
TEST(WriteGsFile, EveryFrameIsWrittenOnceInOrder) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  struct Case {
    int32_t frames;
    std::size_t bytes;
    bool onDisk;
  };
  // Each size is 53 + 348 * frames, so 51 frames give 53 + 17748 = 17801. 50 frames fill one write
  // exactly, 51 leave a single record over, and 120 leave 20 after two full writes. All cases
  // share one path, so each write must also replace the file before it.
  for (const Case& c : {Case{1, 401, false}, Case{50, 17453, false}, Case{51, 17801, false},
                        Case{120, 41813, false}, Case{1300, 452453, true}}) {
    SCOPED_TRACE(c.frames);
    Spectrum spectrum;
    FillSpectrum(spectrum, c.frames, 154, c.onDisk);
    WriteGsFile(spectrum, path.c_str());
    const ByteList file = ReadBytes(path);
    EXPECT_EQ(file.size(), c.bytes);
    EXPECT_EQ(file, ExpectedFile(ReadFrames(spectrum), 154));
  }
}

TEST(ReadGsFile, ReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  // All four pairings are tried because the file must not depend on where the frames were kept
  // when it was written, nor on where they go when it is read.
  for (auto [writeOnDisk, readOnDisk] : {std::pair{false, false}, std::pair{true, true},
                                         std::pair{true, false}, std::pair{false, true}}) {
    SCOPED_TRACE(::testing::Message() << writeOnDisk << readOnDisk);
    Spectrum written;
    FillSpectrum(written, 1400, 882, writeOnDisk);
    WriteGsFile(written, path.c_str());

    Spectrum read;
    // Has to be set before reading, since ReadGsFile creates the store and takes its kind from
    // this flag.
    read.useDiskStore = readOnDisk;
    ASSERT_EQ(ReadGsFile(read, path.c_str()), GsReadResult::kRead);
    EXPECT_EQ(read.frameCount, 1400);
    EXPECT_EQ(read.samplesPerTick, 882);
    ASSERT_NE(read.store, nullptr);
    EXPECT_EQ(read.store->onDisk, readOnDisk);
    EXPECT_EQ(read.store->backOff, 0);
    const std::vector<SpectrumFrame> before = ReadFrames(written);
    const std::vector<SpectrumFrame> after = ReadFrames(read);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t f = 0; f < before.size(); ++f) {
      SCOPED_TRACE(f);
      EXPECT_EQ(after[f].startSample, before[f].startSample);
      EXPECT_EQ(after[f].samplesPerTick, before[f].samplesPerTick);
      EXPECT_EQ(after[f].peakNote, before[f].peakNote);
      // `magnitude` is an array member, so sizeof covers all 84 values.
      ASSERT_EQ(std::memcmp(after[f].magnitude, before[f].magnitude, sizeof before[f].magnitude),
                0);
      for (int i = 0; i < kNoteCount; ++i) {
        // The sums are not stored in the file, so after reading they must be zero and not
        // leftovers.
        ASSERT_EQ(after[f].sinSum[i], 0);
        ASSERT_EQ(after[f].cosSum[i], 0);
      }
    }
  }
}

TEST(ReadGsFile, OnlyTheVersionOfTheHeaderCounts) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  ByteList file = SimpleFile(3);
  // Replaces all 41 bytes of header text with a pattern (1, 38, 75, ...) and leaves the version at
  // 41 to 44 alone.
  for (std::size_t i = 0; i < 41; ++i) file[i] = static_cast<uint8_t>(i * 37 + 1);
  WriteBytes(path, file);
  Spectrum spectrum;
  EXPECT_EQ(ReadGsFile(spectrum, path.c_str()), GsReadResult::kRead);
  EXPECT_EQ(spectrum.frameCount, 3);

  std::memcpy(file.data() + 41, "1.50", 4);
  WriteBytes(path, file);
  EXPECT_EQ(ReadGsFile(spectrum, path.c_str()), GsReadResult::kWrongVersion);
}

TEST(ReadGsFile, ALongerFileIsReadOnlyAsFarAsItsCount) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  ByteList file = SimpleFile(5);
  // The file still holds five records while its count says three, so it is longer than its header
  // claims.
  SetI32(file, kCountAt, 3);
  WriteBytes(path, file);  // records 3 and 4 follow, unused
  Spectrum spectrum;
  ASSERT_EQ(ReadGsFile(spectrum, path.c_str()), GsReadResult::kRead);
  const std::vector<SpectrumFrame> frames = ReadFrames(spectrum);
  ASSERT_EQ(frames.size(), 3u);
  // Record 2 of SimpleFile: start 2 * 441 = 882, peak note 2, magnitude 1000 + 2.
  EXPECT_EQ(frames[2].startSample, 882);
  EXPECT_EQ(frames[2].peakNote, 2);
  EXPECT_EQ(frames[2].magnitude[2], 1002);

  // Whatever follows the records is not looked at, even a record that would be refused.
  file.resize(kRecordsAt + 3 * kRecordBytes + 10, 0xFF);
  WriteBytes(path, file);
  EXPECT_EQ(ReadGsFile(spectrum, path.c_str()), GsReadResult::kRead);
}

// One altered file with the result it must give. Despite the name, some entries expect kRead: they
// hold the outermost values that are still accepted.
struct Refusal {
  const char* what;
  ByteList bytes;
  GsReadResult result;
};

std::vector<Refusal> Refusals() {
  using R = GsReadResult;
  // Every case starts from this file of 12 valid records, so the result can be traced to what was
  // changed in it. `with` replaces one integer in a copy and `cut` keeps only the first bytes.
  const ByteList good = SimpleFile(12);
  auto with = [&](std::size_t at, int32_t value) {
    ByteList bytes = good;
    SetI32(bytes, at, value);
    return bytes;
  };
  auto cut = [&](std::size_t size) { return ByteList(good.begin(), good.begin() + size); };
  // Ends right after the version. The wrong version must be reported even though the rest of the
  // header is absent; the same cut with the right version is kNotRead.
  ByteList wrongVersion = cut(45);
  std::memcpy(wrongVersion.data() + 41, "1.61", 4);
  // The twelfth record starts at 53 + 11 * 348 = 3881. Within a record the start is at 0, the
  // samples per tick at 4, the peak note at 8 and the magnitudes from 12.
  const std::size_t lastRecord = kRecordsAt + 11 * kRecordBytes;
  const std::size_t lastPeak = lastRecord + 8;
  const std::size_t firstMagnitude = kRecordsAt + 12;
  // 3881 + 12 + 4 * 83 = 4225, the last four bytes of the 4229-byte file.
  const std::size_t lastMagnitude = lastRecord + 12 + 4 * (kNoteCount - 1);
  // The version is looked at before any record.
  ByteList wrongVersionBadRecord = with(firstMagnitude, -1);
  std::memcpy(wrongVersionBadRecord.data() + 41, "1.50", 4);

  // Limits are tested from both sides: samples per tick 0 and 4411 against 1 and 4410, peak note
  // 84 against 83, magnitude -1 against 0. Cases in the last record make sure that checking does
  // not stop after the first ones.
  return {
      {"empty", {}, R::kNotRead},
      {"ends inside the version", cut(44), R::kNotRead},
      {"a wrong version comes first", wrongVersion, R::kWrongVersion},
      {"ends after the version", cut(45), R::kNotRead},
      {"ends inside the samples per tick", cut(52), R::kNotRead},
      {"negative frame count", with(kCountAt, -1), R::kNotRead},
      {"frame count of the lowest int", with(kCountAt, INT32_MIN), R::kNotRead},
      {"0 samples per tick", with(kSamplesPerTickAt, 0), R::kNotRead},
      {"negative samples per tick", with(kSamplesPerTickAt, -441), R::kNotRead},
      {"4411 samples per tick", with(kSamplesPerTickAt, 4411), R::kNotRead},
      {"cut after 10 of 12 records", cut(kRecordsAt + 10 * kRecordBytes), R::kNotRead},
      {"one byte short", cut(good.size() - 1), R::kNotRead},
      {"peak note 84", with(lastPeak, 84), R::kNotRead},
      {"peak note -1", with(kRecordsAt + 8, -1), R::kNotRead},
      {"a record of 0 samples per tick", with(kRecordsAt + 4, 0), R::kNotRead},
      {"a record of -441 samples per tick", with(kRecordsAt + 4, -441), R::kNotRead},
      {"a record of the lowest int samples per tick", with(kRecordsAt + 4, INT32_MIN), R::kNotRead},
      {"the last record of 4411 samples per tick", with(lastRecord + 4, 4411), R::kNotRead},
      {"magnitude -1", with(firstMagnitude, -1), R::kNotRead},
      {"the last magnitude the lowest int", with(lastMagnitude, INT32_MIN), R::kNotRead},
      {"a wrong version before a negative magnitude", wrongVersionBadRecord, R::kWrongVersion},
      {"1 sample per tick", with(kSamplesPerTickAt, 1), R::kRead},
      {"4410 samples per tick", with(kSamplesPerTickAt, 4410), R::kRead},
      {"peak note 83", with(lastPeak, 83), R::kRead},
      {"a record of 1 sample per tick", with(kRecordsAt + 4, 1), R::kRead},
      {"the last record of 4410 samples per tick", with(lastRecord + 4, 4410), R::kRead},
      {"magnitude 0", with(firstMagnitude, 0), R::kRead},
      {"the last magnitude the highest int", with(lastMagnitude, INT32_MAX), R::kRead},
  };
}

// A refused file leaves the spectrum that was there.
TEST(ReadGsFile, DamagedFilesAreRefused) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.what);
    WriteBytes(path, r.bytes);
    Spectrum spectrum;
    // 4 frames at 154 differ from the file's 12 at 441, so a refusal that had already replaced
    // part of the spectrum would show.
    FillSpectrum(spectrum, 4, 154, false);
    // Kept only to compare addresses: after a refusal the very same store must be there, not an
    // equal copy.
    const FrameStore* before = spectrum.store.get();
    EXPECT_EQ(ReadGsFile(spectrum, path.c_str()), r.result);
    if (r.result != GsReadResult::kRead) {
      EXPECT_EQ(spectrum.store.get(), before);
      EXPECT_EQ(spectrum.frameCount, 4);
      EXPECT_EQ(spectrum.samplesPerTick, 154);
    } else {
      EXPECT_EQ(spectrum.frameCount, 12);
    }
  }
  Spectrum spectrum;
  EXPECT_EQ(ReadGsFile(spectrum, dir.File("missing.gs").c_str()), GsReadResult::kNotRead);
}

// A count whose store could not be held is refused even when the file is long enough for it
// (sparse, so it takes no room).
TEST(ReadGsFile, CountsBeyondWhatAStoreHoldsAreRefused) {
  TempDir dir;
  const std::string path = dir.File("s.gs");
  ByteList header = SimpleFile(0);
  // 2105377 * 1020 = 2147484540, which is 892 past 2^31, so this is the smallest count that goes
  // over.
  SetI32(header, kCountAt, 2105377);  // 2^31 / 1020 is 2105376.25
  WriteBytes(path, header);
  // The length matches the count exactly, about 733 million bytes, so a file that is too short
  // cannot be the reason for the refusal.
  std::filesystem::resize_file(path, kRecordsAt + 2105377 * kRecordBytes);
  Spectrum spectrum;
  EXPECT_EQ(ReadGsFile(spectrum, path.c_str()), GsReadResult::kNotRead);
  // The spectrum had no store before, and the refused read must not leave one behind.
  EXPECT_EQ(spectrum.store, nullptr);
}

TEST(WriteGsFile, AnUnwritableTargetFailsNamingItAndLeavesNoFile) {
  TempDir dir;
  Spectrum spectrum;
  FillSpectrum(spectrum, 3, 441, false);
  const std::string missing = dir.File("no/such/s.gs");
  EXPECT_EQ(FailureText([&] { WriteGsFile(spectrum, missing.c_str()); }),
            "Can't write GS file " + missing + ": No such file or directory.");
  // No temporary file and no part of the missing path may remain in the folder.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(WriteGsFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string target = dir.File("s.gs");
  const ByteList old = {1, 2, 3};
  WriteBytes(target, old);
  Spectrum spectrum;
  FillSpectrum(spectrum, 120, 441, false);
  std::string failure;
  {
    // The header and 50 records take 17453 bytes and fit, while 100 records need 34853. The
    // failure therefore comes in the middle of the file, after data has been written, and not on
    // opening it. The block ends the limit's lifetime before the checks run.
    FileSizeLimit limit(20000);  // the file has 41813 bytes
    failure = FailureText([&] { WriteGsFile(spectrum, target.c_str()); });
  }
  EXPECT_EQ(failure, "Can't write GS file " + target + ": File too large.");
  // The old bytes survive only if the new ones go elsewhere until they are complete; writing
  // straight into the target would have destroyed them.
  EXPECT_EQ(ReadBytes(target), old);
  // A temporary left behind would show up as a second name.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.gs"}));
}

}  // namespace
}  // namespace tono
