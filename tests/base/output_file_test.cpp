// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>

#include "base/job_abort.h"
#include "base/temporary_file.h"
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
  // The umask belongs to the whole process, so it is fixed here to make the result independent of
  // the caller: 0666 without 022 is 0644.
  const mode_t mask = umask(022);
  {
    OutputFile out(target.c_str(), "MIDI file");
    out.Commit();
  }
  // Put back before the first ASSERT, which would leave the test early on failure.
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(OutputFile, UnwritableTargetsFailWithTheirName) {
  TempDir dir;
  const std::string missing = dir.File("no/such/folder/x.mid");
  EXPECT_EQ(FailureText([&] { OutputFile out(missing.c_str(), "MIDI file"); }),
            "Can't write MIDI file " + missing + ": No such file or directory.");
  EXPECT_EQ(FailureText([&] { OutputFile out(dir.path().c_str(), "GS file"); }),
            "Can't write GS file " + dir.path() + ": Is a directory.");
  EXPECT_EQ(FailureText([&] { OutputFile out("", "ASCII file"); }),
            "Can't write ASCII file : No such file or directory.");
}

TEST(OutputFile, AFullDeviceFailsAtCommit) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(FailureText([] {
              OutputFile out("/dev/full", "MIDI file");
              std::vector<char> bytes(100000, 'x');
              out.Write(bytes.data(), bytes.size());
              out.Commit();
            }),
            "Can't write MIDI file /dev/full: No space left on device.");
}

// A link is written through: the file it names gets the bytes, in its own folder, and keeps its
// mode; the link stays a link.
TEST(OutputFile, ALinkIsWrittenThroughAndTheModeKept) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string file = dir.File("real/song.mid");
  WriteBytes(file, {1});
  chmod(file.c_str(), 0600);
  std::filesystem::create_symlink("real/song.mid", dir.File("link.mid"));
  {
    OutputFile out(dir.File("link.mid").c_str(), "MIDI file");
    out.Write("new", 3);
    out.Commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.mid")));
  EXPECT_EQ(ReadBytes(file), (std::vector<uint8_t>{'n', 'e', 'w'}));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")),
                          std::filesystem::directory_iterator()),
            1);
}

// Staged files replace their targets only when the set is put in place; a set that goes without
// that leaves every target as it was and no file of its own.
TEST(StagedOutputs, EveryTargetIsReplacedTogetherOrNone) {
  TempDir dir;
  const std::string first = dir.File("a.mid");
  const std::string second = dir.File("a.gs");
  WriteBytes(first, {1});
  WriteBytes(second, {2});
  for (const bool placed : {false, true}) {
    StagedOutputs staging;
    for (const std::string& target : {first, second}) {
      OutputFile out(target.c_str(), "MIDI file", &staging);
      out.Write("x", 1);
      out.Commit();
    }
    EXPECT_EQ(ReadBytes(first), std::vector<uint8_t>{1}) << "committed, not yet in place";
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.gs", "a.mid"}));
    if (placed) staging.PutInPlace();
  }
  EXPECT_EQ(ReadBytes(first), std::vector<uint8_t>{'x'});
  EXPECT_EQ(ReadBytes(second), std::vector<uint8_t>{'x'});
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.gs", "a.mid"}));
}

TEST(StagedOutputs, ACancelEndsAWriteAndThePlacingAndReplacesNothing) {
  TempDir dir;
  const std::string target = dir.File("a.mid");
  WriteBytes(target, {1});
  std::atomic<bool> cancel{false};
  StagedOutputs staging(&cancel);
  {
    OutputFile out(target.c_str(), "MIDI file", &staging);
    out.Write("x", 1);
    out.Commit();
  }
  cancel.store(true);
  try {
    staging.PutInPlace();
    ADD_FAILURE() << "put in place after a cancel";
  } catch (const JobAbort& abort) {
    EXPECT_TRUE(abort.cancelled);
  }
  try {
    OutputFile out(target.c_str(), "MIDI file", &staging);
    ADD_FAILURE() << "opened after a cancel";
  } catch (const JobAbort& abort) {
    EXPECT_TRUE(abort.cancelled);
  }
  EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>{1});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.mid"});
}

// The temporary name does not grow with the target's: a name of 255 bytes, the most a file
// system takes, is written.
TEST(OutputFile, ATargetOfTheLongestNameIsWritten) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".mid";
  const std::string target = dir.File(name);
  {
    OutputFile out(target.c_str(), "MIDI file");
    out.Write("x", 1);
    out.Commit();
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
}

// Where a file system has no unnamed files, a temporary that a killed run left is named as the
// program names its own; the next run in the folder removes it once its process is gone, and
// nothing else.
TEST(TemporaryFile, StaleTemporariesOfGoneProcessesAreRemovedOncePerFolder) {
  TempDir dir;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string stale = ".tonoscribe-" + std::to_string(gone) + "-0.tmp";
  const std::string running = ".tonoscribe-" + std::to_string(getppid()) + "-0.tmp";
  for (const std::string& name : {stale, running, std::string(".tonoscribe-x.tmp"),
                                  std::string("take.mid")}) {
    WriteBytes(dir.File(name), {1});
  }
  RemoveStaleTemporaries(dir.path());
  std::vector<std::string> kept = {".tonoscribe-x.tmp", running, "take.mid"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Entries(), kept);
  WriteBytes(dir.File(stale), {1});
  RemoveStaleTemporaries(dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.File(stale))) << "a folder is looked at once a run";
}

}  // namespace
}  // namespace tono
