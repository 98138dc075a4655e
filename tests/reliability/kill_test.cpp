// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion killed (SIGKILL) at random moments leaves only its targets, each old or new and
// whole, and nothing in the temporary folder; and a batch spread by GNU parallel converts every
// good file and names every bad one once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "reliability_support.h"
#include "wav_writer.h"

namespace tono {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::CliResult;
using testing::Entries;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

constexpr int kKills = 50;
const char* const kNames[] = {"out.mid", "out.gs", "out.csv", "out.png", "out.txt"};

// Every output, into `folder`; the input from standard input when `piped`.
std::vector<std::string> Arguments(const std::string& folder, const std::string& input, bool piped) {
  return {"-q",          "-o",
          folder + "/out.mid", "--gs-out",
          folder + "/out.gs",  "--notes-csv",
          folder + "/out.csv", "--plot",
          folder + "/out.png", "--ascii-out",
          folder + "/out.txt", piped ? "-" : input};
}

TEST(Killed, AConversionKilledAtAnyMomentLeavesEveryTargetWholeAndNothingElse) {
  TempDir dir;
  const std::string input = dir.File("in.wav");
  testing::WriteToneWav(input);
  const testing::TemporaryFolder temporary;

  // The new bytes of every output, read from a file and from standard input (the picture's
  // title names its input), and how long a whole run takes.
  std::map<bool, std::map<std::string, Bytes>> fresh;
  double runSeconds = 1e9;
  for (const bool piped : {false, true}) {
    const std::string folder = dir.File(piped ? "piped" : "named");
    fs::create_directory(folder);
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunCli(Arguments(folder, input, piped), input);
    runSeconds = std::min(
        runSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : kNames) fresh[piped][name] = ReadBytes(folder + "/" + name);
    fs::remove_all(folder);
  }

  const std::string targets = dir.File("targets");
  fs::create_directory(targets);
  const Bytes old = {'o', 'l', 'd'};
  for (const char* name : kNames) WriteBytes(targets + "/" + name, old);
  std::mt19937 random(20270105);
  // Moments from the start to the end of the quicker run; on a busy machine some runs take
  // longer, so that the kill comes in the middle of them.
  std::uniform_real_distribution<double> moment(0.0, runSeconds);
  std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
  std::sort(expected.begin(), expected.end());
  int killedBeforeTheEnd = 0;
  int leftNamed = 0;
  for (int trial = 0; trial < kKills; ++trial) {
    const bool piped = trial % 2 == 1;
    CliProcess child(Arguments(targets, input, piped), input);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    child.Signal(SIGKILL);
    const CliResult r = child.Finish();
    if (r.exitCode == 128 + SIGKILL) ++killedBeforeTheEnd;
    // Only a kill between the link and the rename of a file leaves its temporary, named as the
    // program names its own, for the next run in the folder to remove.
    std::vector<std::string> entries = Entries(targets);
    const auto own = std::remove_if(entries.begin(), entries.end(), [](const std::string& name) {
      return name.rfind(".tonoscribe-", 0) == 0;
    });
    leftNamed += static_cast<int>(entries.end() - own);
    entries.erase(own, entries.end());
    ASSERT_EQ(entries, expected) << "trial " << trial;
    for (const char* name : kNames) {
      const Bytes bytes = ReadBytes(targets + "/" + name);
      EXPECT_TRUE(bytes == old || bytes == fresh[false][name] || bytes == fresh[true][name])
          << "trial " << trial << ": " << name << " is neither the old file nor a new one";
    }
    ASSERT_EQ(temporary.Entries(), std::vector<std::string>{}) << "trial " << trial;
  }
  // The next run in the folder leaves only the targets, whatever the kills left.
  const CliResult last = RunCli(Arguments(targets, input, false));
  EXPECT_EQ(last.exitCode, 0) << last.err;
  EXPECT_EQ(Entries(targets), expected) << leftNamed << " temporaries were left by the kills";
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
  // Kills must come while the program runs, or the test shows nothing. How many do depends on
  // how the machine's load stretches each run against the quicker of the two measured ones
  // (half of them on a quiet machine, fewer under the sanitizers on a busy one).
  EXPECT_GT(killedBeforeTheEnd, kKills / 5) << "of " << kKills << " kills";
}

// GNU parallel spreads a batch over processes (and, with -S, machines): every good file
// converts, every bad one is named once on standard error, and parallel's exit status counts
// the failed ones.
TEST(LargeBatch, GnuParallelConvertsTheGoodFilesAndNamesEachBadOnce) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel (Debian parallel) is not installed: not tried";
  }
  TempDir dir;
  testing::WriteToneWav(dir.File("tone.wav"));
  const CliResult reference = RunCli({"-q", "-o", dir.File("reference.mid"), dir.File("tone.wav")});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  const Bytes midi = ReadBytes(dir.File("reference.mid"));
  std::vector<std::string> good;
  std::vector<std::string> bad;
  std::string list;
  for (int i = 0; i < 50; ++i) {
    const std::string path = dir.File("take" + std::to_string(i) + ".wav");
    if (i % 5 == 3) {
      WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'W', 'A', 'V'});
      bad.push_back(path);
    } else {
      fs::copy_file(dir.File("tone.wav"), path);
      good.push_back(path);
    }
    list += path + "\n";
  }
  WriteBytes(dir.File("list"), Bytes(list.begin(), list.end()));
  const std::string command = "parallel --will-cite -j 4 '" TONOSCRIBE_CLI_PATH
                              " -q --threads 1 {}' < " +
                              dir.File("list") + " 2> " + dir.File("errors") + " > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(bad.size())) << "parallel counts failed jobs";
  for (const std::string& path : good) {
    EXPECT_EQ(ReadBytes(fs::path(path).replace_extension(".mid").string()), midi) << path;
  }
  const Bytes errors = ReadBytes(dir.File("errors"));
  const std::string text(errors.begin(), errors.end());
  for (const std::string& path : bad) {
    const std::string line = "ERROR: " + path + ": ";
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << path << "\n" << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << path << " named twice";
    EXPECT_FALSE(fs::exists(fs::path(path).replace_extension(".mid")));
  }
}

}  // namespace
}  // namespace tono
