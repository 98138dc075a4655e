// SPDX-License-Identifier: GPL-3.0-or-later
// Faults at the outputs: a target in a missing folder, in a read-only folder, on a full file
// system, on /dev/full, and a job cancelled while its targets exist. Each writer (MIDI, GS,
// ASCII) must fail its job with a message naming the file, keep an existing target's contents
// and leave no temporary file, through the engine and through tonoscribe-cli.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "long_recording.h"
#include "reliability_support.h"
#include "wav_writer.h"

namespace tono {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::EngineJob;
using testing::Entries;
using testing::FullFileSystem;
using testing::ReadBytes;
using testing::RunCli;
using testing::RunEngineJob;
using testing::TempDir;
using testing::WriteBytes;

const std::vector<uint8_t> kOldContents = {'o', 'l', 'd'};

enum class Writer { kMidi, kGs, kAscii };
enum class Place { kMissingFolder, kReadOnlyFolder, kFullDisk, kDevFull, kCancel };

struct Fault {
  Writer writer;
  Place place;
};

const char* WriterName(Writer w) {
  switch (w) {
    case Writer::kMidi:
      return "Midi";
    case Writer::kGs:
      return "Gs";
    case Writer::kAscii:
      return "Ascii";
  }
  return "";
}

const char* PlaceName(Place p) {
  switch (p) {
    case Place::kMissingFolder:
      return "InAMissingFolder";
    case Place::kReadOnlyFolder:
      return "InAReadOnlyFolder";
    case Place::kFullDisk:
      return "OnAFullFileSystem";
    case Place::kDevFull:
      return "OnDevFull";
    case Place::kCancel:
      return "WhenCancelled";
  }
  return "";
}

void PrintTo(const Fault& f, std::ostream* os) {
  *os << WriterName(f.writer) << PlaceName(f.place);
}

const char* Extension(Writer w) {
  return w == Writer::kMidi ? ".mid" : w == Writer::kGs ? ".gs" : ".txt";
}

const char* What(Writer w) {
  return w == Writer::kMidi ? "MIDI file" : w == Writer::kGs ? "GS file" : "ASCII file";
}

// One fault set up in a fresh folder: the input, the faulty target, and a good folder for the
// outputs that are not at fault.
class FaultSetup {
 public:
  explicit FaultSetup(const Fault& f) : fault_(f) {
    input = dir.File("in.wav");
    testing::WriteToneWav(input);
    good = dir.File("good");
    fs::create_directory(good);
    const std::string name = std::string("out") + Extension(f.writer);
    switch (f.place) {
      case Place::kMissingFolder:
        folder = dir.File("missing");
        target = folder + "/" + name;
        break;
      case Place::kReadOnlyFolder:
        folder = dir.File("read-only");
        target = folder + "/" + name;
        fs::create_directory(folder);
        WriteBytes(target, kOldContents);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        // The unprivileged user reads the input and writes the good outputs.
        testing::OpenToOthers(dir.path());
        fs::permissions(good, fs::perms::all);
        break;
      case Place::kFullDisk:
        folder = dir.File("full");
        target = folder + "/" + name;
        full_ = std::make_unique<FullFileSystem>(
            folder, [&](const std::string&) { WriteBytes(target, kOldContents); });
        break;
      case Place::kDevFull:
        folder = "/dev";
        target = "/dev/full";
        break;
      case Place::kCancel:
        folder = dir.File("kept");
        target = folder + "/" + name;
        fs::create_directory(folder);
        WriteBytes(target, kOldContents);
        break;
    }
    before = Entries(folder);
  }

  // Why the fault cannot be made here, or "" when it can.
  std::string Unavailable() const {
    if (fault_.place == Place::kFullDisk && !full_->mounted()) {
      return "this process may not mount a tmpfs: the full file system is not tried";
    }
    if (fault_.place == Place::kDevFull && !fs::exists("/dev/full")) return "no /dev/full here";
    return "";
  }

  EngineJob Job() const {
    EngineJob job;
    job.source = input;
    job.midi = good + "/out.mid";
    job.cancelFirst = fault_.place == Place::kCancel;
    switch (fault_.writer) {
      case Writer::kMidi:
        job.midi = target;
        break;
      case Writer::kGs:
        job.outputs.gs = true;
        job.gs = target;
        break;
      case Writer::kAscii:
        job.outputs.ascii = true;
        job.ascii = target;
        break;
    }
    return job;
  }

  std::vector<std::string> CliArgs() const {
    const EngineJob job = Job();
    std::vector<std::string> args = {"-o", job.midi};
    if (!job.gs.empty()) args.insert(args.end(), {"--gs-out", job.gs});
    if (!job.ascii.empty()) args.insert(args.end(), {"--ascii-out", job.ascii});
    args.push_back(input);
    return args;
  }

  // The system's reason for the fault.
  std::string Reason() const {
    switch (fault_.place) {
      case Place::kMissingFolder:
        return "No such file or directory";
      case Place::kReadOnlyFolder:
        return "Permission denied";
      default:
        return "No space left on device";
    }
  }

  std::string Message() const {
    return std::string("Can't write ") + What(fault_.writer) + " " + target + ": " + Reason() + ".";
  }

  // The command line finds a missing or closed folder before the analysis: a usage error.
  bool FoundBeforeTheJob() const {
    return fault_.place == Place::kMissingFolder || fault_.place == Place::kReadOnlyFolder;
  }

  std::string CliMessage() const {
    if (!FoundBeforeTheJob()) return "ERROR: " + input + ": " + Message() + "\n";
    return "ERROR: output " + target + ": the folder " + folder + " cannot be written: " +
           Reason() + "\n";
  }

  // Runs `action` as the fault needs: under another user for the read-only folder.
  // `program`: the one the action starts.
  std::optional<std::string> Run(const std::function<std::string()>& action,
                                 const std::string& program = "") const {
    if (fault_.place != Place::kReadOnlyFolder) return action();
    return testing::AsUnprivilegedUser(folder, W_OK, action, program);
  }

  // The target as it was, nothing beside it, and nothing in the good folder: the outputs of a job
  // are put in place together or not at all.
  void ExpectNothingLost() const {
    if (fault_.place == Place::kDevFull) {
      // A device is written directly: no temporary file may appear beside it.
      for (const std::string& name : Entries(folder))
        EXPECT_EQ(name.find(".full."), std::string::npos) << name;
    } else {
      EXPECT_EQ(Entries(folder), before);
    }
    if (fault_.place != Place::kMissingFolder && fault_.place != Place::kDevFull) {
      EXPECT_EQ(ReadBytes(target), kOldContents);
    }
    EXPECT_EQ(Entries(good), std::vector<std::string>{});
  }

  TempDir dir;
  std::string input;
  std::string good;
  std::string folder;
  std::string target;
  std::vector<std::string> before;

 private:
  Fault fault_;
  std::unique_ptr<FullFileSystem> full_;
};

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, TheEngineFailsClearlyAndLosesNothing) {
  FaultSetup setup(GetParam());
  if (const std::string why = setup.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::optional<std::string> outcome =
      setup.Run([&] { return Describe(RunEngineJob(setup.Job())); });
  if (!outcome) GTEST_SKIP() << "no unprivileged user to deny the write: not tried";
  if (GetParam().place == Place::kCancel) {
    EXPECT_EQ(*outcome, "result 1, finished 0");
  } else {
    EXPECT_EQ(*outcome, "result 1, finished 0, failed: " + setup.Message());
  }
  setup.ExpectNothingLost();
}

// The program is cancelled by a signal: CliFault.AnInterruptKeepsEveryExistingTarget.
class CliFaultTest : public FaultTest {};

TEST_P(CliFaultTest, TheCommandLineFailsClearlyAndLosesNothing) {
  FaultSetup setup(GetParam());
  if (const std::string why = setup.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::optional<std::string> text = setup.Run(
      [&] {
        const CliResult r = RunCli(setup.CliArgs());
        return std::to_string(r.exitCode) + "\n" + r.err;
      },
      TONOSCRIBE_CLI_PATH);
  if (!text) {
    GTEST_SKIP() << "no unprivileged user to deny the write, or it cannot start tonoscribe-cli: "
                    "not tried";
  }
  EXPECT_EQ(text->substr(0, 2), setup.FoundBeforeTheJob() ? "2\n" : "1\n") << *text;
  EXPECT_NE(text->find(setup.CliMessage()), std::string::npos) << *text;
  setup.ExpectNothingLost();
}

std::vector<Fault> Faults(bool withCancel) {
  std::vector<Fault> faults;
  for (Writer w : {Writer::kMidi, Writer::kGs, Writer::kAscii}) {
    for (Place p : {Place::kMissingFolder, Place::kReadOnlyFolder, Place::kFullDisk,
                    Place::kDevFull, Place::kCancel}) {
      if (p != Place::kCancel || withCancel) faults.push_back({w, p});
    }
  }
  return faults;
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  return std::string(WriterName(info.param.writer)) + PlaceName(info.param.place);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest, ::testing::ValuesIn(Faults(true)), FaultName);
INSTANTIATE_TEST_SUITE_P(Table, CliFaultTest, ::testing::ValuesIn(Faults(false)), FaultName);

// A recording whose spectrum takes seconds even on the fastest machine, so that the signal comes
// while it runs: hours of silence in a sparse file, on one spectrum thread. The memory store
// holds every frame, so that run takes the longer tick and fewer hours.
struct InterruptRun {
  const char* name;
  std::vector<std::string> options;
  int64_t hours;
};

TEST(CliFault, AnInterruptKeepsEveryExistingTarget) {
  for (const InterruptRun& run : {InterruptRun{"disk store", {"--disk-store", "-t", "7"}, 4},
                                  InterruptRun{"memory store", {"-t", "20"}, 1}}) {
    SCOPED_TRACE(run.name);
    TempDir dir;
    const std::string input = dir.File("long.wav");
    testing::WavLayout layout;
    layout.sampleRate = 11025;
    layout.bitsPerSample = 8;
    testing::WriteSparseRecording(input, layout, run.hours * 3600);
    const std::vector<std::string> targets = {dir.File("out.mid"), dir.File("out.gs"),
                                              dir.File("out.txt")};
    for (const std::string& target : targets) WriteBytes(target, kOldContents);
    const std::vector<std::string> before = dir.Entries();
    std::vector<std::string> args = {"-v",       "--threads", "1",           "-o",       targets[0],
                                     "--gs-out", targets[1],  "--ascii-out", targets[2], input};
    args.insert(args.begin(), run.options.begin(), run.options.end());
    testing::CliProcess child(args);
    ASSERT_TRUE(child.WaitForError("Processing Wav File:\n"));
    child.Signal(SIGINT);
    const CliResult r = child.Finish();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.err.find("Frequency calculations done"), std::string::npos)
        << "the signal must come during the spectrum step; make the recording longer";
    EXPECT_EQ(dir.Entries(), before);
    for (const std::string& target : targets) EXPECT_EQ(ReadBytes(target), kOldContents) << target;
  }
}

}  // namespace
}  // namespace tono
