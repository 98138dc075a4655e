// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/job_abort.h"
#include "failure_text.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::FailureText;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(OutputFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  TempDir dir;
  const std::string target = dir.File("out.mid");
  WriteBytes(target, {1, 2, 3});
  {
    OutputFile out(target.c_str(), "MIDI file");
    out.Write("abcd", 4);
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 2, 3})) << "target untouched until commit";
    out.Commit();
  }
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.mid"}));
}

TEST(OutputFile, AnUncommittedFileLeavesTheOldTargetAndNoTemporary) {
  TempDir dir;
  const std::string target = dir.File("out.mid");
  WriteBytes(target, {9, 9});
  {
    OutputFile out(target.c_str(), "MIDI file");
    out.Write("partial", 7);
  }  // a failed or cancelled job never commits
  EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.mid"}));
}

TEST(OutputFile, NewFilesGetThePermissionsOfAPlainCreate) {
  TempDir dir;
  const std::string target = dir.File("new.mid");
  const mode_t mask = umask(022);
  {
    OutputFile out(target.c_str(), "MIDI file");
    out.Commit();
  }
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(OutputFile, UnwritableTargetsFailWithTheirName) {
  TempDir dir;
  const std::string missing = dir.File("no/such/folder/x.mid");
  EXPECT_EQ(FailureText([&] { OutputFile out(missing.c_str(), "MIDI file"); }),
            "Can't write MIDI file " + missing + ".");
  EXPECT_EQ(FailureText([&] { OutputFile out(dir.path().c_str(), "GS file"); }),
            "Can't write GS file " + dir.path() + ".");
  EXPECT_EQ(FailureText([&] { OutputFile out("", "ASCII file"); }), "Can't write ASCII file .");
}

TEST(OutputFile, AFullDeviceFailsAtCommit) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(FailureText([] {
              OutputFile out("/dev/full", "MIDI file");
              std::vector<char> bytes(100000, 'x');
              out.Write(bytes.data(), bytes.size());
              out.Commit();
            }),
            "Can't write MIDI file /dev/full.");
}

}  // namespace
}  // namespace tono
