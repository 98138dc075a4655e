// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing lost, whatever happens: what tonoscribe-cli does with its targets, its temporary files
// and its options when a later output fails, a target is a link, a value is odd, a signal comes
// at a bad moment or the disk is full. Each case checks the bytes of every target, the exit
// status, the line on standard error and that the temporary folder ($TMPDIR) is empty afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "long_recording.h"
#include "reliability_support.h"
#include "sound_writer.h"
#include "wav_writer.h"

namespace tono {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::CliResult;
using testing::Entries;
using testing::FullFileSystem;
using testing::ReadBytes;
using testing::RunCli;
using testing::TemporaryFolder;
using testing::TempDir;
using testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

const Bytes kOld = {'o', 'l', 'd'};

// The lines of `text` that start with `start`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    if (line.compare(0, start.size(), start) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// A recording and the MIDI file that a plain run makes of it.
class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    input = dir.File("in.wav");
    testing::WriteToneWav(input);
    const CliResult r = RunCli({"-q", "-o", dir.File("reference.mid"), input});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    reference = ReadBytes(dir.File("reference.mid"));
    fs::remove(dir.File("reference.mid"));
  }

  TempDir dir;
  std::string input;
  Bytes reference;
};

// 1: a job with every output where the last one written (the ASCII dump) cannot be written keeps
// every target; a missing output folder is found before the analysis.
struct LaterFailure {
  const char* name;
  const char* place;  // "full device", "full file system", "missing folder"
};

class SeveralOutputs : public Outputs, public ::testing::WithParamInterface<LaterFailure> {};

TEST_P(SeveralOutputs, EveryTargetKeepsItsBytes) {
  const std::string place = GetParam().place;
  std::unique_ptr<FullFileSystem> full;
  std::string ascii = dir.File("out.txt");
  if (place == "full device") ascii = "/dev/full";
  if (place == "missing folder") ascii = dir.File("missing/out.txt");
  if (place == "full file system") {
    ascii = dir.File("full/out.txt");
    full = std::make_unique<FullFileSystem>(dir.File("full"),
                                            [&](const std::string&) { WriteBytes(ascii, kOld); });
    if (!full->mounted()) GTEST_SKIP() << "this process may not mount a tmpfs: not tried";
  }
  const std::vector<std::string> targets = {dir.File("out.mid"), dir.File("out.gs"),
                                            dir.File("out.csv"), dir.File("out.png")};
  for (const std::string& target : targets) WriteBytes(target, kOld);
  const std::vector<std::string> before = dir.Entries();
  TemporaryFolder temporary;
  const CliResult r = RunCli({"-o", targets[0], "--gs-out", targets[1], "--notes-csv", targets[2],
                              "--plot", targets[3], "--ascii-out", ascii, input});
  const std::vector<std::string> errors = LinesStarting(r.err, "ERROR: ");
  if (place == "missing folder") {
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(errors, std::vector<std::string>{"ERROR: output " + ascii + ": the folder " +
                                               dir.File("missing") +
                                               " cannot be written: No such file or directory"});
  } else {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"ERROR: " + input + ": Can't write ASCII file " +
                                               ascii + ": No space left on device."});
  }
  for (const std::string& target : targets) EXPECT_EQ(ReadBytes(target), kOld) << target;
  if (full) {
    EXPECT_EQ(ReadBytes(ascii), kOld);
  }
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, SeveralOutputs,
                         ::testing::Values(LaterFailure{"OnAFullDevice", "full device"},
                                           LaterFailure{"OnAFullFileSystem", "full file system"},
                                           LaterFailure{"InAMissingFolder", "missing folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2: a link is written through, and /dev/stdout is standard output, redirected or not.
TEST_F(Outputs, ALinkIsWrittenThroughAndStandardOutputByItsNames) {
  fs::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/song.mid"), kOld);
  fs::create_symlink("real/song.mid", dir.File("link.mid"));
  TemporaryFolder temporary;
  CliResult r = RunCli({"-q", "-o", dir.File("link.mid"), input});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.File("link.mid")));
  EXPECT_EQ(ReadBytes(dir.File("real/song.mid")), reference);
  EXPECT_EQ(Entries(dir.File("real")), std::vector<std::string>{"song.mid"});
  for (const std::string name : {"/dev/stdout", "/dev/fd/1"}) {
    WriteBytes(dir.File("redirected.mid"), {});
    r = RunCli({"-q", "-o", name, input}, "/dev/null", dir.File("redirected.mid"));
    EXPECT_EQ(r.exitCode, 0) << name << r.err;
    EXPECT_EQ(ReadBytes(dir.File("redirected.mid")), reference) << name;
    r = RunCli({"-q", "-o", name, input});
    EXPECT_EQ(r.exitCode, 0) << name << r.err;
    EXPECT_EQ(r.out, std::string(reference.begin(), reference.end())) << name;
  }
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
}

// 3: a replaced file keeps its mode, and its owner where the program may give it.
TEST_F(Outputs, AReplacedFileKeepsItsModeAndOwner) {
  const std::string target = dir.File("private.mid");
  WriteBytes(target, kOld);
  chmod(target.c_str(), 0600);
  const passwd* nobody = getpwnam("nobody");
  const bool giveAway = geteuid() == 0 && nobody != nullptr;
  if (giveAway) {
    ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  TemporaryFolder temporary;
  const CliResult r = RunCli({"-q", "-o", target, input});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(target), reference);
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written over";
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
  if (!giveAway) GTEST_SKIP() << "not root: the owner was ours already, giving it was not tried";
}

// 4: "--gs-out=" with nothing after the "=" takes no value from the next argument.
TEST_F(Outputs, AnEmptyValueIsAUsageErrorAndTakesNoArgument) {
  WriteBytes(dir.File("take2.wav"), kOld);
  const CliResult r = RunCli({"--gs-out=", dir.File("take2.wav"), input});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
            std::vector<std::string>{
                "ERROR: --gs-out: an empty value (--gs-out=) is no value; give one after the ="});
  EXPECT_EQ(ReadBytes(dir.File("take2.wav")), kOld);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wav", "take2.wav"}));
}

// 5: numbers are decimal whatever zeros lead them.
TEST_F(Outputs, NumbersAreDecimal) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"-t", "010"}, {"-t", "10"}},
      {{"--bpm", "040"}, {"--bpm", "40"}},
      {{"-t", "08"}, {"-t", "8"}},
      {{"-d", "00"}, {"-d", "0"}}};
  for (const auto& [given, meant] : cases) {
    std::vector<std::string> a = given;
    std::vector<std::string> b = meant;
    a.insert(a.end(), {"-q", "-o", dir.File("a.mid"), input});
    b.insert(b.end(), {"-q", "-o", dir.File("b.mid"), input});
    const CliResult ra = RunCli(a);
    const CliResult rb = RunCli(b);
    EXPECT_EQ(ra.exitCode, 0) << given[1] << ra.err;
    EXPECT_EQ(ra.err, "");
    EXPECT_EQ(ReadBytes(dir.File("a.mid")), ReadBytes(dir.File("b.mid"))) << given[1];
  }
}

// 6: an interrupt while standard input is copied ends the run at once, with nothing left.
TEST_F(Outputs, AnInterruptDuringTheCopyOfStandardInputLeavesNothing) {
  const std::string fifo = dir.File("recorder");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TemporaryFolder temporary;
  // Held open at both ends, the pipe never blocks the program's open of it.
  const int recorder = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(recorder, 0);
  CliProcess child({"-o", dir.File("take.mid"), "-"}, fifo);
  // A recorder that has sent a part of the sound and goes on recording.
  const Bytes part(1 << 20, 0);
  ASSERT_EQ(write(recorder, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.Signal(SIGINT);
  const CliResult r = child.Finish();
  close(recorder);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_EQ(r.err, "NOTE: interrupted; 1 of 1 files not converted\n");
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wav", "recorder"}));
}

// 7: an interrupt after the spectrum step, while the note table is written (into a pipe that
// the test holds), replaces no target, and the summary says so.
TEST_F(Outputs, AnInterruptAfterTheSpectrumReplacesNoTarget) {
  const std::string table = dir.File("table");
  ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
  const std::vector<std::string> targets = {dir.File("out.mid"), dir.File("out.gs")};
  for (const std::string& target : targets) WriteBytes(target, kOld);
  TemporaryFolder temporary;
  CliProcess child({"-v", "-o", targets[0], "--gs-out", targets[1], "--notes-csv", table, input});
  ASSERT_TRUE(child.WaitForError("Making Mid track sequence done"));
  child.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The job waits for a reader of its note table (unless it found the interrupt before it came
  // to the table); now it goes on and finds the interrupt.
  const int reader = open(table.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const CliResult r = child.Finish();
  close(reader);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find("Frequency calculations done"), std::string::npos) << r.err;
  EXPECT_EQ(LinesStarting(r.err, "NOTE: "),
            std::vector<std::string>{"NOTE: interrupted; 1 of 1 files not converted"});
  for (const std::string& target : targets) EXPECT_EQ(ReadBytes(target), kOld) << target;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wav", "out.gs", "out.mid", "table"}));
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
}

// 8: the disk store grows with the sound read, in $TMPDIR; its failures name the folder.
TEST_F(Outputs, TheDiskStoreIsInTheTemporaryFolderAndGrowsWithTheSound) {
  // A FLAC file of one second whose header claims 13 hours, with a temporary folder of 4 MiB: the
  // store of the claimed frames (2.4 GB) would not fit, the frames of the second do.
  const std::string flac = dir.File("claims-hours.flac");
  testing::WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                      testing::ToneFrames({{440.0, 9000.0, 0.0, 1.0}}, 44100, 1.0, 1));
  std::fstream file(flac, std::ios::binary | std::ios::in | std::ios::out);
  char info[5];
  file.seekg(8 + 13);
  file.read(info, 5);
  uint64_t word = 0;
  for (char c : info) word = word << 8 | static_cast<uint8_t>(c);
  word = (word & ~((uint64_t{1} << 36) - 1)) | uint64_t{44100} * 3600 * 13;
  for (int i = 4; i >= 0; --i, word >>= 8) info[i] = static_cast<char>(word & 0xFF);
  file.seekp(8 + 13);
  file.write(info, 5);
  file.close();
  fs::create_directory(dir.File("small"));
  const bool small = mount("tonoscribe-small", dir.File("small").c_str(), "tmpfs", 0, "size=4m") == 0;
  if (small) {
    TemporaryFolder temporary(dir.File("small"));
    const CliResult r = RunCli({"-q", "--disk-store", "-o", dir.File("hours.mid"), flac});
    EXPECT_EQ(r.exitCode, 1);
    // The decoder's refusal of a file shorter than it claims, not a store that did not fit.
    const std::vector<std::string> errors = LinesStarting(r.err, "ERROR: ");
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_EQ(errors[0].rfind("ERROR: " + flac + ": Can't read sound file " + flac +
                                  ": the sound ends ",
                              0),
              0u)
        << errors[0];
    EXPECT_NE(errors[0].find("before its stated length"), std::string::npos) << errors[0];
    EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
    umount2(dir.File("small").c_str(), MNT_DETACH);
  }
  // A temporary folder that is missing, and one that is full.
  const std::string target = dir.File("out.mid");
  WriteBytes(target, kOld);
  {
    TemporaryFolder missing(dir.File("no-such-folder"));
    const CliResult r = RunCli({"-q", "--disk-store", "-o", target, input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
              std::vector<std::string>{"ERROR: " + input + ": hfmb:Can't create temp file (" +
                                       dir.File("no-such-folder") +
                                       ": No such file or directory)"});
  }
  FullFileSystem full(dir.File("full"), [](const std::string&) {});
  if (full.mounted()) {
    TemporaryFolder temporary(dir.File("full"));
    const CliResult r = RunCli({"-q", "--disk-store", "-o", target, input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
              std::vector<std::string>{"ERROR: " + input + ": hfmb:Error accessing disk (" +
                                       dir.File("full") + ": No space left on device)"});
    EXPECT_EQ(temporary.Entries(), std::vector<std::string>{FullFileSystem::kFillerName});
  }
  EXPECT_EQ(ReadBytes(target), kOld);
  if (!small || !full.mounted()) {
    GTEST_SKIP() << "this process may not mount a tmpfs: the small and the full folder are not "
                    "tried";
  }
}

// 9 and 14: a levels file is read past a byte-order mark, refused beyond 1 MiB, and a control
// character that it holds is shown escaped.
TEST_F(Outputs, LevelsFilesAreBoundedAndTheirTextShownSafely) {
  WriteBytes(dir.File("plain.txt"), {'A', '4', ' ', '0', '\n'});
  WriteBytes(dir.File("marked.txt"), {0xEF, 0xBB, 0xBF, 'A', '4', ' ', '0', '\n'});
  WriteBytes(dir.File("control.txt"), {'A', '4', ' ', '0', 0x1B, '[', '2', 'J', '\n'});
  CliResult r = RunCli({"-q", "--levels", dir.File("plain.txt"), "-o", dir.File("a.mid"), input});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunCli({"-q", "--levels", dir.File("marked.txt"), "-o", dir.File("b.mid"), input});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("a.mid")), ReadBytes(dir.File("b.mid")));
  r = RunCli({"-q", "--levels", dir.File("control.txt"), input});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
            std::vector<std::string>{"ERROR: --levels " + dir.File("control.txt") +
                                     ": line 1: level '0\\x1B[2J' is not a whole number"});
  r = RunCli({"-q", "--levels", "/dev/zero", input});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
            std::vector<std::string>{"ERROR: --levels /dev/zero: larger than 1 MiB, not a "
                                     "levels file"});
  EXPECT_FALSE(fs::exists(dir.File("in.mid")));
}

// 10, 11 and 13: a name of 237 to 255 bytes is written (the temporary has no name, or a short
// one), so is a path of more than 255 bytes; a longer name fails with the system's reason.
TEST_F(Outputs, NamesUpToTheSystemsLimitAreWrittenAndLongerOnesToldWhy) {
  TemporaryFolder temporary;
  for (const std::size_t length : {237, 255}) {
    const std::string name = std::string(length - 4, 'n') + ".mid";
    const CliResult r = RunCli({"-q", "-o", dir.File(name), input});
    EXPECT_EQ(r.exitCode, 0) << length << r.err;
    EXPECT_EQ(ReadBytes(dir.File(name)), reference);
    fs::remove(dir.File(name));
  }
  // A path of 128 characters in UTF-8 takes 370 bytes: more than 255, and any path goes.
  std::string folder;
  for (int i = 0; i < 80; ++i) folder += "\u97F3";
  std::string name;
  for (int i = 0; i < 44; ++i) name += "\u97F3";
  ASSERT_TRUE(fs::create_directory(dir.File(folder)));
  const std::string deep = dir.File(folder + "/" + name + ".mid");
  EXPECT_GT(deep.size(), 370u);
  const CliResult wide = RunCli({"-q", "-o", deep, input});
  EXPECT_EQ(wide.exitCode, 0) << wide.err;
  EXPECT_EQ(ReadBytes(deep), reference);
  fs::remove_all(dir.File(folder));
  const std::string tooLong = dir.File(std::string(252, 'n') + ".mid");
  const CliResult r = RunCli({"-q", "-o", tooLong, input});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(LinesStarting(r.err, "ERROR: "),
            std::vector<std::string>{"ERROR: " + input + ": Can't write MIDI file " + tooLong +
                                     ": File name too long."});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wav"});
  EXPECT_EQ(temporary.Entries(), std::vector<std::string>{});
}

// --no-clobber: an input whose MIDI file exists is skipped, named once, and counted apart.
TEST_F(Outputs, NoClobberSkipsWhatIsDoneAndSaysSo) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) fs::copy_file(input, dir.File(name));
  WriteBytes(dir.File("b.mid"), kOld);
  const CliResult r =
      RunCli({"-n", "--progress", "never", dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LinesStarting(r.err, "NOTE: "),
            (std::vector<std::string>{
                "NOTE: " + dir.File("b.wav") + ": " + dir.File("b.mid") + " exists, skipped",
                "NOTE: 2 of 3 files converted, 1 skipped: their MIDI file exists"}));
  EXPECT_EQ(ReadBytes(dir.File("a.mid")), reference);
  EXPECT_EQ(ReadBytes(dir.File("b.mid")), kOld);
  EXPECT_EQ(ReadBytes(dir.File("c.mid")), reference);
}

}  // namespace
}  // namespace tono
