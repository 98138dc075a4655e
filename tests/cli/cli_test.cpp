// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built tonoscribe-cli and compares what it writes with the engine's own RunJob.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine_job.h"
#include "job/conversion_job.h"
#include "long_recording.h"
#include "midi_notes.h"
#include "piano_roll/roll_layout.h"
#include "png_image.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::CliResult;
using testing::ReadBytes;
using testing::RunCli;
using testing::TempDir;
using testing::Tone;
using testing::WriteBytes;

// Note indices count semitones from C1, which is MIDI key 24, so A4 is 69 - 24 = 45 and E5 is 76 -
// 24 = 52. The engine's `levels` entries take these indices, while the command line takes note
// names or MIDI keys, so the two numberings must not be mixed.
constexpr int kA4 = 45;  // 440 Hz
constexpr int kE5 = 52;

// Two seconds of three overlapping tones: A4, E5 and C4.
const std::vector<Tone> kTones = {
    {440.0, 8000, 0.0, 1.0}, {659.26, 8000, 0.5, 1.0}, {261.63, 8000, 1.0, 1.0}};

// Writes the fixture that most tests share. The rate goes both into the header and into the
// synthesis, so the tones keep their pitch and length whichever rate is chosen. Files written with
// the same rate and length hold the same sound, which lets one reference conversion serve several
// inputs.
void WriteToneWav(const std::string& path, int32_t rate = 22050, double seconds = 2.0) {
  testing::WavLayout layout;
  layout.sampleRate = rate;
  WriteBytes(path,
             testing::MakeWav(layout, testing::SynthesizeTones(kTones, rate, seconds, 1, 16)));
}

// The engine's own conversion with the same settings, as a library caller runs it.
int RunEngine(const testing::EngineJob& run) {
  SilentReporter reporter;
  return testing::RunEngineJob(run, reporter);
}

// Lists one folder without descending into subfolders. The sort is needed because
// directory_iterator gives entries in an unspecified order, and the callers compare the result
// with fixed, ordered lists.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of `expected` exists with the same bytes in `actual`, and nothing else does.
void ExpectSameFiles(const std::string& actual, const std::string& expected) {
  // The name lists are compared first, so a surplus or a missing file fails before any content is
  // read. An ASSERT in this helper ends only the helper; the calling test goes on. The check for
  // an empty list matters because two empty folders would otherwise count as equal and prove
  // nothing.
  const std::vector<std::string> names = Names(expected);
  ASSERT_EQ(Names(actual), names);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_EQ(ReadBytes(actual + "/" + name), ReadBytes(expected + "/" + name)) << name;
  }
}

// The search resumes one character after the start of a match, so overlapping matches count too:
// "aa" occurs twice in "aaa". The parts counted in these tests cannot overlap themselves, so for
// them this is the plain number of occurrences. `part` must not be empty, since an empty string
// matches at every position.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// --- Modes ------------------------------------------------------------------------------------

struct ModeCase {
  // Becomes the last part of the test's name through the generator at the instantiation, so it
  // must be unique in the suite and hold only characters that GoogleTest accepts in a name.
  const char* name;
  JobInput input;
  // What the engine is asked to write. It has to agree with `flags`, which asks the program for
  // the same thing: {.gs = true} goes with "--gs-out". Nothing derives one from the other, so a
  // new case must set both by hand.
  JobOutputs outputs;
  std::vector<std::string> flags;  // beside the input and -o
  // The engine's counterpart of "--disk-store"; set it in the same cases that pass the flag.
  bool diskStore = false;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class CliModeTest : public ::testing::TestWithParam<ModeCase> {};

// Runs one conversion twice, by the program into the folder "cli" and by the engine into "ref",
// with equal file names in both, and then compares the folders byte for byte. The recording and
// the saved spectrum stay in the parent folder so that they don't take part in the comparison.
TEST_P(CliModeTest, WritesExactlyWhatTheEngineWrites) {
  const ModeCase& c = GetParam();
  TempDir dir;
  const std::string wav = dir.File("in.wav");
  WriteToneWav(wav);
  std::filesystem::create_directory(dir.File("cli"));
  std::filesystem::create_directory(dir.File("ref"));
  const bool fromGs = c.input == JobInput::kGsFile;
  const std::string gsInput = dir.File("saved.gs");
  // A GS case first needs a spectrum to read, and the engine makes it from the same recording.
  // This run keeps the default settings, so the 10 ms tick given later differs from the one in the
  // file, and the test can show that the file's own tick wins.
  if (fromGs) {
    ASSERT_EQ(
        RunEngine(
            {.outputs = {.gs = true}, .source = wav, .midi = dir.File("saved.mid"), .gs = gsInput}),
        0);
  }

  // Settings other than the defaults, so that each must reach the job.
  std::vector<std::string> args{"-t", "10", "-d", "3", "--level", "A4=400"};
  if (fromGs) {
    args.insert(args.end(), {"--from-gs", gsInput});
  } else {
    args.push_back(wav);
  }
  // The same settings as in `args`, in the engine's terms: "-t 10" is tickMs, "-d 3" is
  // minDurationTicks and "--level A4=400" is the entry {45, 400}. A change on one side only makes
  // the files differ or leaves a setting untested.
  testing::EngineJob ref{.input = c.input,
                         .outputs = c.outputs,
                         .source = wav,
                         .tickMs = 10,
                         .minDurationTicks = 3,
                         .levels = {{kA4, 400}},
                         .diskStore = c.diskStore};
  // For a GS job this field is the input path; for a recording with --gs-out the loop below makes
  // it the output path. The two uses don't meet, because --gs-out together with --from-gs is a
  // usage error.
  if (fromGs) ref.gs = gsInput;
  // -o is left out when no MIDI file is wanted, since the program refuses it together with
  // --no-midi.
  if (c.outputs.midi) {
    args.insert(args.end(), {"-o", dir.File("cli/out.mid")});
    ref.midi = dir.File("ref/out.mid");
  }
  // Flags that name an output get a path here, one in each folder, because the temporary folder is
  // not known when the cases are built. Other flags, such as --disk-store and --no-midi, take no
  // value and are passed on as they are.
  for (const std::string& flag : c.flags) {
    if (flag == "--gs-out") {
      args.insert(args.end(), {flag, dir.File("cli/out.gs")});
      ref.gs = dir.File("ref/out.gs");
    } else if (flag == "--ascii-out") {
      args.insert(args.end(), {flag, dir.File("cli/out.txt")});
      ref.ascii = dir.File("ref/out.txt");
    } else {
      args.push_back(flag);
    }
  }

  const CliResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The -t given beside a GS file is warned of; nothing else is said.
  EXPECT_EQ(r.err, fromGs ? "WARNING: --from-gs: the time tick is the GS file's own; -t 10 only "
                            "sets the tick that -d counts in.\n"
                          : "");
  // Standard output holds the information line of the WAV file and nothing else.
  EXPECT_EQ(Count(r.out, "\n"), fromGs ? 0u : 1u) << r.out;
  if (!fromGs) {
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The rest
    // of the line is left open.
    EXPECT_EQ(r.out.rfind("WAV name:" + wav, 0), 0u) << r.out;
  }
  ASSERT_EQ(RunEngine(ref), 0);
  ExpectSameFiles(dir.File("cli"), dir.File("ref"));
}

// Empty outputs mean the defaults, under which the MIDI file is written. GsToAscii has to switch
// it off, because the program accepts --ascii-out beside --from-gs only with --no-midi;
// AsciiAndMidiFromGs among the usage errors covers the refused combination.
INSTANTIATE_TEST_SUITE_P(
    Modes, CliModeTest,
    ::testing::Values(ModeCase{"WavToMidi", JobInput::kRecording, {}, {}},
                      ModeCase{"DiskStore", JobInput::kRecording, {}, {"--disk-store"}, true},
                      ModeCase{"SaveGs", JobInput::kRecording, {.gs = true}, {"--gs-out"}},
                      ModeCase{"Ascii", JobInput::kRecording, {.ascii = true}, {"--ascii-out"}},
                      ModeCase{"SaveGsAscii",
                               JobInput::kRecording,
                               {.gs = true, .ascii = true},
                               {"--gs-out", "--ascii-out"}},
                      ModeCase{"GsToMidi", JobInput::kGsFile, {}, {}},
                      ModeCase{"GsToAscii",
                               JobInput::kGsFile,
                               {.midi = false, .ascii = true},
                               {"--ascii-out", "--no-midi"}}),
    [](const auto& info) { return info.param.name; });

// --- Usage errors -----------------------------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "@" starts a path in the test's folder
  // A fragment that must occur somewhere in standard error, not the whole message. Where it
  // includes the rejected value, as in "not '6'", the case also checks that the user's text is
  // repeated.
  const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Usage errors must be found before anything is written. The folder's entries are therefore taken
// after the fixtures are in place and compared again after the run. Exit code 2 sets these errors
// apart from a conversion that fails, which ends with 1.
TEST_P(CliUsageTest, ExitsWithTwoAndSaysWhyAndWritesNothing) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  std::filesystem::create_directory(dir.File("x"));
  std::filesystem::create_directory(dir.File("y"));
  // Two inputs with one file name in different folders: sent to a common --output-dir, both would
  // become same.mid, which the case SameOutputTwice needs.
  WriteToneWav(dir.File("x/same.wav"));
  WriteToneWav(dir.File("y/same.wav"));
  // The line "A4 9999" has a valid note and a level beyond 1000, so BadLevelsFile can expect a
  // message that gives the file, the line and the value. No a.gs is created, yet cases name it:
  // their complaint concerns the combination of options and must appear all the same.
  WriteBytes(dir.File("gain.txt"), {'A', '4', ' ', '9', '9', '9', '9', '\n'});
  const std::vector<std::string> before = dir.Entries();
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    // Only an "@" in first place is replaced, so "@./a.wav" becomes the folder followed by
    // "/./a.wav", a second spelling of the same file for SameInputTwice. An empty argument has no
    // first character to match and is passed on empty, as EmptyInput needs.
    args.push_back(arg.rfind('@', 0) == 0 ? dir.path() + "/" + arg.substr(1) : arg);
  }
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.mid")));
}

// Longer than any path the system takes (PATH_MAX, 4096 bytes with the zero).
const std::string kLongName(4096, 'n');

// For the tick, the duration and the tempo the cases take the first value beyond each limit: 6 and
// 201 ms around 7 to 200, -1 and 10001 ticks around 0 to 10000, 19 and 401 beats around 20 to 400.
// Key 108 is likewise one above B7, which is 107. If a limit changes, both the value and the
// expected text have to follow.
INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsageTest,
    ::testing::Values(
        UsageCase{"NoInput", {}, "no input given"},
        UsageCase{"UnknownAnalysis", {"--analysis", "fast", "@a.wav"}, "--analysis"},
        UsageCase{"RefinedGsOut", {"--analysis", "refined", "--gs-out", "@a.gs", "@a.wav"},
                  "the refined analysis has none"},
        UsageCase{"RefinedAsciiOut", {"--analysis", "refined", "--ascii-out", "@a.txt", "@a.wav"},
                  "the refined analysis has none"},
        UsageCase{"RefinedFromGs", {"--analysis", "refined", "--from-gs", "@a.wav"},
                  "the refined analysis has none"},
        UsageCase{"EmptyInput", {""}, "an input path is empty"},
        UsageCase{"EmptyOutput", {"-o", "", "@a.wav"}, "--output: empty path"},
        UsageCase{"TickTooShort", {"-t", "6", "@a.wav"}, "time tick must be 7 to 200 ms, not '6'"},
        UsageCase{"TickTooLong", {"--tick", "201", "@a.wav"}, "time tick must be 7 to 200 ms"},
        UsageCase{"TickNotANumber", {"-t", "20ms", "@a.wav"}, "time tick must be 7 to 200 ms"},
        UsageCase{"DurationNegative",
                  {"-d", "-1", "@a.wav"},
                  "minimal note duration must be 0 to 10000 ticks"},
        UsageCase{"DurationTooLong", {"-d", "10001", "@a.wav"}, "0 to 10000 ticks, not '10001'"},
        UsageCase{"OutputForTwoInputs",
                  {"-o", "@o.mid", "@a.wav", "@x/same.wav"},
                  "-o/--output takes one input"},
        UsageCase{
            "OutputAndOutputDir", {"-o", "@o.mid", "--output-dir", "@x", "@a.wav"}, "excludes"},
        UsageCase{"MissingOutputDir", {"--output-dir", "@nowhere", "@a.wav"}, "--output-dir"},
        UsageCase{"NoMidiFromWav",
                  {"--no-midi", "--ascii-out", "@a.txt", "@a.wav"},
                  "--no-midi needs --from-gs and --ascii-out"},
        UsageCase{"NoMidiWithoutAscii",
                  {"--from-gs", "@a.gs", "--no-midi"},
                  "--no-midi needs --from-gs and --ascii-out"},
        UsageCase{"NoMidiWithOutput",
                  {"--from-gs", "@a.gs", "--ascii-out", "@a.txt", "--no-midi", "-o", "@o.mid"},
                  "--no-midi writes no MIDI file"},
        UsageCase{"GsOutFromGs",
                  {"--from-gs", "@a.gs", "--gs-out", "@b.gs"},
                  "--gs-out cannot be used with --from-gs"},
        UsageCase{
            "AsciiAndMidiFromGs", {"--from-gs", "@a.gs", "--ascii-out", "@a.txt"}, "add --no-midi"},
        UsageCase{"WavAndGsInput", {"--from-gs", "@a.gs", "@a.wav"}, "give either INPUT files"},
        UsageCase{"GsOutForTwoInputs",
                  {"--gs-out", "@a.gs", "@a.wav", "@x/same.wav"},
                  "--gs-out, --ascii-out and --notes-csv take one input"},
        UsageCase{"PlotNeitherPngNorSvg", {"--plot", "@a.jpg", "@a.wav"}, "name a .png or .svg"},
        UsageCase{"EmptyPlot", {"--plot", "", "@a.wav"}, "--plot: empty path"},
        UsageCase{"PlotForTwoInputs",
                  {"--plot", "@a.png", "@a.wav", "@x/same.wav"},
                  "--plot takes one input"},
        UsageCase{"PlotWithoutMidi",
                  {"--from-gs", "@a.gs", "--ascii-out", "@a.txt", "--no-midi", "--plot", "@a.png"},
                  "--plot draws the notes: drop --no-midi"},
        UsageCase{"PlotOverMidi", {"--plot", "@a.svg", "-o", "@a.svg", "@a.wav"}, "two outputs"},
        UsageCase{"NoJobs", {"-j", "0", "@a.wav"}, "1 or more"},
        UsageCase{"NoThreads", {"--threads", "0", "@a.wav"}, "1 or more"},
        UsageCase{"UnknownProgress", {"--progress", "sometimes", "@a.wav"}, "--progress"},
        UsageCase{"QuietAndVerbose", {"-q", "-v", "@a.wav"}, "excludes"},
        UsageCase{"UnknownOption", {"--frobnicate", "@a.wav"}, "frobnicate"},
        UsageCase{"MissingLevelsFile", {"--levels", "@none.txt", "@a.wav"}, "--levels"},
        UsageCase{"BadLevelsFile",
                  {"--levels", "@gain.txt", "@a.wav"},
                  "gain.txt: line 1: level 9999 is outside 0 to 1000"},
        UsageCase{"BadLevel", {"--level", "A4=2000", "@a.wav"}, "--level A4=2000: level 2000"},
        UsageCase{"UnknownLevelNote",
                  {"--level", "H4=0", "@a.wav"},
                  "--level H4=0: unknown note name; use C1..B7 (A4 = 440 Hz) or a MIDI key "
                  "24..107\n"},
        UsageCase{"LevelKeyOutside", {"--level", "108=0", "@a.wav"}, "--level 108=0: unknown note"},
        UsageCase{"LevelEqualizerCaption", {"--level", "A 1=0", "@a.wav"}, "--level A 1=0: unknown"},
        UsageCase{"BpmTooSlow", {"--bpm", "19", "@a.wav"}, "tempo must be 20 to 400 beats per minute"},
        UsageCase{"BpmTooFast", {"--bpm", "401", "-o", "-", "@a.wav"}, "not '401'"},
        UsageCase{"BpmNeitherNumberNorAuto", {"--bpm", "fast", "@a.wav"}, "or auto, not 'fast'"},
        UsageCase{"BpmAutoWithoutRecording", {"--bpm", "auto", "--from-gs", "@a.wav"},
                  "--bpm auto follows the beats of a recording"},
        UsageCase{"MeterUnitNotAPowerOfTwo", {"--meter", "3/5", "@a.wav"}, "not '3/5'"},
        UsageCase{"KeyUnknown", {"--key", "H", "@a.wav"}, "the key must be"},
        UsageCase{"KeyBeyondSevenSharps", {"--key", "G#", "@a.wav"}, "not 'G#'"},
        UsageCase{"ProgramZero", {"--program", "0", "@a.wav"}, "the program must be 1 to 128"},
        UsageCase{"ProgramUnknownName", {"--program", "kazoo", "@a.wav"}, "not 'kazoo'"},
        UsageCase{"TracksUnknown", {"--tracks", "choir", "@a.wav"}, "choir"},
        UsageCase{"UnknownGrid",
                  {"--quantize", "1/3", "@a.wav"},
                  "the grid must be one of 1/4, 1/8, 1/16, 1/32, 1/8t, 1/16t, not '1/3'"},
        UsageCase{"NotesCsvWithoutMidi",
                  {"--from-gs", "@a.gs", "--ascii-out", "@a.txt", "--no-midi", "--notes-csv", "@n.csv"},
                  "--notes-csv lists the MIDI file's notes"},
        UsageCase{"NotesCsvForTwoInputs",
                  {"--notes-csv", "@n.csv", "@a.wav", "@x/same.wav"},
                  "--notes-csv take one input"},
        UsageCase{"NotesCsvOverMidi", {"--notes-csv", "@a.mid", "@a.wav"}, "two outputs"},
        UsageCase{"NotesCsvOverInput", {"--notes-csv", "@a.wav", "@a.wav"}, "overwrite the input"},
        UsageCase{"NotesCsvToStandardOutput",
                  {"--notes-csv", "-", "@a.wav"},
                  "--notes-csv -: only the MIDI file can go to standard output (-o -)"},
        UsageCase{"GsToStandardOutput", {"--gs-out", "-", "@a.wav"}, "--gs-out -: only the MIDI"},
        UsageCase{"StandardInputWithoutOutput", {"-"}, "input - (standard input) has no name"},
        UsageCase{"StandardInputIntoAFolder",
                  {"--output-dir", "@x", "-"},
                  "add -o FILE or -o -"},
        UsageCase{"GsFromStandardInputWithoutOutput", {"--from-gs", "-"}, "has no name"},
        UsageCase{"StandardOutputForTwoInputs", {"-o", "-", "@a.wav", "-"}, "-o/--output takes one"},
        UsageCase{"LongInputPath", {"@" + kLongName}, "longer than 4095 bytes"},
        UsageCase{"LongOutputPath", {"-o", "@" + kLongName, "@a.wav"}, "longer than 4095"},
        UsageCase{"SameOutputTwice",
                  {"--output-dir", "@x", "@x/same.wav", "@y/same.wav"},
                  "two outputs would be written to"},
        UsageCase{"SameInputTwice", {"@a.wav", "@./a.wav"}, "two outputs would be written to"},
        UsageCase{"GsOutOverMidi", {"--gs-out", "@a.mid", "@a.wav"}, "two outputs"},
        UsageCase{"OutputOverInput", {"-o", "@a.wav", "@a.wav"}, "would overwrite the input"},
        UsageCase{"OutputOverLevels",
                  {"--levels", "@gain.txt", "-o", "@gain.txt", "@a.wav"},
                  "would overwrite the input"}),
    [](const auto& info) { return info.param.name; });

TEST(CliUsage, HelpAndVersionGoToStandardOutput) {
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Examples:"), std::string::npos);
  EXPECT_NE(help.out.find("--from-gs"), std::string::npos);
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // TONOSCRIBE_VERSION has to be a string literal, because the compiler joins it with its
  // neighbours. The newline belongs to the expected prefix, so a longer version string, or words
  // after it on that line, would fail.
  EXPECT_EQ(version.out.rfind("tonoscribe-cli " TONOSCRIBE_VERSION "\n", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("GPL-3.0-or-later"), std::string::npos) << version.out;
}

// Takes the option names out of the program's own help instead of a list kept here, so an option
// added to the help without a word in the manual page fails this test by itself.
TEST(CliUsage, TheManPageDescribesEveryOption) {
  const std::vector<uint8_t> bytes = ReadBytes(TONOSCRIBE_MAN_PAGE);
  std::string page;
  for (uint8_t c : bytes) {
    if (c != '\\') page += static_cast<char>(c);  // roff writes "--tick" as "\-\-tick"
  }
  const std::string help = RunCli({"--help"}).out;
  std::size_t options = 0;
  // A name runs from "--" up to the first character that is neither a lower-case letter nor a
  // hyphen: "--from-gs FILE" gives "--from-gs". The search goes on after the two dashes, and the
  // single hyphen inside a name doesn't match "--". If the help ended with an option, `end` would
  // be npos and substr would take the rest.
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    const std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    const std::string option = help.substr(at, end - at);
    EXPECT_NE(page.find(option), std::string::npos) << option;
    ++options;
  }
  // Guards against a pass without any check: with an empty help text the loop above would not run
  // at all. An option that the help mentions twice is counted twice, so this is a number of
  // mentions, not of different options.
  EXPECT_GT(options, 15u);
}

// --- Batches and outputs ----------------------------------------------------------------------

TEST(CliBatch, OneBadFileFailsAloneAndIsNamed) {
  TempDir dir;
  WriteToneWav(dir.File("one.wav"));
  // 48000 Hz is not among the three accepted rates, so this file can be read but is refused,
  // whereas missing.wav cannot be read at all. The two kinds of failure stand between good files
  // to show that later inputs are still converted.
  WriteToneWav(dir.File("bad.wav"), 48000);
  WriteToneWav(dir.File("two.wav"));
  const CliResult r = RunCli({"--strict", "-j", "2", dir.File("one.wav"), dir.File("bad.wav"),
                              dir.File("missing.wav"), dir.File("two.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ERROR: " + dir.File("bad.wav") +
                       ": Only 11025,22050,44100 Hz WAV files allowed.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("ERROR: " + dir.File("missing.wav") + ": WAV file was not read correctly.\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("2 of 4 files failed"), std::string::npos) << r.err;
  // The three are one.wav, bad.wav and two.wav; missing.wav has no header to describe.
  EXPECT_EQ(Count(r.out, "WAV name:"), 3u) << "the refused rate is still described";
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"bad.wav", "one.mid", "one.wav", "two.mid", "two.wav"}));
  // The reference is written only after the folder's entries were checked, or it would appear
  // among them. Both good inputs hold the same sound, so one reference serves for both.
  ASSERT_EQ(RunEngine({.source = dir.File("one.wav"), .midi = dir.File("ref.mid")}), 0);
  EXPECT_EQ(ReadBytes(dir.File("one.mid")), ReadBytes(dir.File("ref.mid")));
  EXPECT_EQ(ReadBytes(dir.File("two.mid")), ReadBytes(dir.File("ref.mid")));
}

TEST(CliBatch, TheNumberOfAnalysisThreadsDoesNotChangeTheMidiFile) {
  TempDir dir;
  // Notes throughout 30 s: enough ticks for several threads, and sound in every block.
  const std::vector<Tone> tones = {
      {440.0, 8000}, {261.63, 6000, 4.0, 9.0}, {659.26, 6000, 12.0, 10.0}, {98.0, 9000, 20.0}};
  WriteBytes(dir.File("long.wav"),
             testing::MakeWav({}, testing::SynthesizeTones(tones, 22050, 30.0, 1, 16)));
  // At 7 ms the 4295 ticks are enough for the note extraction to be shared as well; the
  // spectrum table shows the frames that it leaves.
  for (const char* tick : {"20", "7"}) {
    for (const char* threads : {"1", "3"}) {
      const std::string name = std::string(tick) + "-" + threads;
      ASSERT_EQ(RunCli({"--threads", threads, "-t", tick, "--ascii-out", dir.File(name + ".txt"),
                        "-o", dir.File(name + ".mid"), dir.File("long.wav")})
                    .exitCode,
                0);
    }
    // The run with one thread is the reference. The text table is compared beside the MIDI file
    // because a difference in the spectrum may be too small to change any note.
    const std::string one = std::string(tick) + "-1";
    const std::string three = std::string(tick) + "-3";
    EXPECT_EQ(ReadBytes(dir.File(three + ".mid")), ReadBytes(dir.File(one + ".mid"))) << tick;
    EXPECT_EQ(ReadBytes(dir.File(three + ".txt")), ReadBytes(dir.File(one + ".txt"))) << tick;
  }
}

TEST(CliRefined, TheNumberOfThreadsDoesNotChangeTheMidiFile) {
  TempDir dir;
  // The tones last from 0.5 to 3.5 s, 4 to 13 s, 12 to 22 s and from 20 s on, so some of them
  // overlap. There are four, which is the number of notes expected below.
  const std::vector<Tone> tones = {
      {440.0, 8000, 0.5, 3.0}, {261.63, 6000, 4.0, 9.0}, {659.26, 6000, 12.0, 10.0}, {98.0, 9000, 20.0}};
  WriteBytes(dir.File("long.wav"),
             testing::MakeWav({}, testing::SynthesizeTones(tones, 22050, 30.0, 1, 16)));
  for (const char* threads : {"1", "2", "8"}) {
    ASSERT_EQ(RunCli({"--analysis", "refined", "--threads", threads, "-o",
                      dir.File(std::string(threads) + ".mid"), dir.File("long.wav")})
                  .exitCode,
              0);
  }
  // The default: every processor core.
  ASSERT_EQ(RunCli({"--analysis", "refined", "-o", dir.File("all.mid"), dir.File("long.wav")})
                .exitCode,
            0);
  // One thread gives the reference for the other runs. Its notes are counted first, because files
  // that were all without notes would be equal too.
  const std::vector<uint8_t> one = ReadBytes(dir.File("1.mid"));
  EXPECT_EQ(testing::ReadMidiNotes(one).size(), 4u) << "the notes are written";
  EXPECT_EQ(ReadBytes(dir.File("2.mid")), one);
  EXPECT_EQ(ReadBytes(dir.File("8.mid")), one);
  EXPECT_EQ(ReadBytes(dir.File("all.mid")), one);
}

// A conversion that finds no notes still writes its MIDI file and exits 0, and says so in one
// line on standard error; one that finds notes says nothing.
struct NoNotesCase {
  const char* name;
  // The word "OFF" stands for the path of a levels file that the test writes, since the folder is
  // not known yet when the cases are built.
  std::vector<std::string> options;
  const char* sound;  // "silence", "noise" or "tone"
  // Decides two things together: whether the warning line must appear, and whether the MIDI file
  // must be free of notes.
  bool warned;
};

class CliNoNotes : public ::testing::TestWithParam<NoNotesCase> {};

TEST_P(CliNoNotes, OneWarningLine) {
  const NoNotesCase& c = GetParam();
  TempDir dir;
  // Two seconds at 22050 Hz, all zero. This is already the "silence" case; the branches below
  // replace the samples for the other sounds.
  std::vector<int32_t> samples(2 * 22050, 0);
  if (std::string(c.sound) == "noise") {
    // A linear congruential generator with a fixed seed, so the noise is the same in each run and
    // the outcome can't vary. The unsigned arithmetic wraps at 2^32, as it is meant to. The shift
    // keeps the top 12 bits, 0 to 4095, and the subtraction centres them: -2048 to 2047. The low
    // bits of such a generator repeat after short periods and would be poor noise.
    uint32_t seed = 99;
    for (int32_t& v : samples) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<int32_t>(seed >> 20) - 2048;
    }
  } else if (std::string(c.sound) == "tone") {
    samples = testing::SynthesizeTones({{440.0, 8000, 0.3, 1.0}}, 22050, 2.0, 1, 16);
  }
  WriteBytes(dir.File("a.wav"), testing::MakeWav({}, samples));
  // One zero for each note from C1 to B7, MIDI keys 24 to 107, which makes 84 values and switches
  // every note off.
  std::string zeros;
  for (int i = 0; i < 84; ++i) zeros += "0\n";
  WriteBytes(dir.File("off.txt"), std::vector<uint8_t>(zeros.begin(), zeros.end()));
  std::vector<std::string> args = c.options;
  for (std::string& a : args) {
    if (a == "OFF") a = dir.File("off.txt");
  }
  // -q is given in every case, so the test also shows that the warning is not silenced by it.
  args.insert(args.end(), {"-q", "-o", dir.File("a.mid"), dir.File("a.wav")});
  const CliResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(ReadBytes(dir.File("a.mid")).empty());
  if (c.warned) {
    EXPECT_EQ(r.err, "WARNING: " + dir.File("a.wav") + ": No notes found: the MIDI file holds none.\n");
    EXPECT_TRUE(testing::ReadMidiNotes(ReadBytes(dir.File("a.mid"))).empty());
  } else {
    EXPECT_EQ(r.err, "");
  }
}

// classic_every_level_off and classic_tone use the same sound and differ only in the levels, so
// the missing notes of the first come from the levels and not from the recording.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliNoNotes,
    ::testing::Values(NoNotesCase{"refined_silence", {"--analysis", "refined"}, "silence", true},
                      NoNotesCase{"refined_noise", {"--analysis", "refined"}, "noise", true},
                      NoNotesCase{"refined_tone", {"--analysis", "refined"}, "tone", false},
                      NoNotesCase{"classic_every_level_off", {"--levels", "OFF"}, "tone", true},
                      NoNotesCase{"classic_tone", {}, "tone", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliRefined, ClassicStaysTheDefault) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  ASSERT_EQ(RunCli({"-o", dir.File("default.mid"), dir.File("a.wav")}).exitCode, 0);
  ASSERT_EQ(RunCli({"--analysis", "classic", "-o", dir.File("classic.mid"), dir.File("a.wav")})
                .exitCode,
            0);
  ASSERT_EQ(RunCli({"--analysis", "refined", "-o", dir.File("refined.mid"), dir.File("a.wav")})
                .exitCode,
            0);
  EXPECT_EQ(ReadBytes(dir.File("default.mid")), ReadBytes(dir.File("classic.mid")));
  // Without this the equality above would say little: if both analyses gave the same file, it
  // would hold whichever of them was the default.
  EXPECT_NE(ReadBytes(dir.File("refined.mid")), ReadBytes(dir.File("classic.mid")));
}

// Only the last extension is replaced, so take.one.wav becomes take.one.mid and not take.mid. A
// name without an extension gets .mid added.
TEST(CliBatch, OutputsGoBesideTheInputWithTheExtensionReplaced) {
  TempDir dir;
  WriteToneWav(dir.File("take.one.wav"));
  WriteToneWav(dir.File("noext"));
  const CliResult r = RunCli({dir.File("take.one.wav"), dir.File("noext")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"noext", "noext.mid", "take.one.mid", "take.one.wav"}));
}

// The second input has an upper-case extension and another sample rate, to show that neither
// changes where the output goes or what it is called. The folder "in" must be left with its
// recordings alone, as --output-dir replaces the place beside the input.
TEST(CliBatch, OutputDirHoldsEveryMidiFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("in"));
  std::filesystem::create_directory(dir.File("out"));
  WriteToneWav(dir.File("in/a.wav"));
  WriteToneWav(dir.File("in/b.WAV"), 44100);
  const CliResult r =
      RunCli({"--output-dir", dir.File("out"), dir.File("in/a.wav"), dir.File("in/b.WAV")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Names(dir.File("in")), (std::vector<std::string>{"a.wav", "b.WAV"}));
  EXPECT_EQ(Names(dir.File("out")), (std::vector<std::string>{"a.mid", "b.mid"}));
  ASSERT_EQ(RunEngine({.source = dir.File("in/b.WAV"), .midi = dir.File("ref.mid")}), 0);
  EXPECT_EQ(ReadBytes(dir.File("out/b.mid")), ReadBytes(dir.File("ref.mid")));
}

TEST(CliBatch, VerboseTracesEveryStepOfEachJobOnStandardError) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  WriteToneWav(dir.File("b.wav"));
  const CliResult single = RunCli({"-v", dir.File("a.wav")});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  // Two neighbouring lines are matched as one string, which checks their order and that nothing
  // comes between them. The 20 ms is the tick used when no -t is given.
  EXPECT_NE(single.err.find("WAV file read done ..\nTime resolution is 20 ms\n"), std::string::npos)
      << single.err;
  EXPECT_NE(single.err.find("Writing Mid file done ..\nProcessing finished\n"), std::string::npos);
  EXPECT_EQ(Count(single.out, "\n"), 1u);

  const CliResult batch = RunCli({"-v", "-j", "2", dir.File("a.wav"), dir.File("b.wav")});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  // With two jobs at once the trace lines of both files may be mixed, so each line must start with
  // its file's name. The count of exactly one per file would show a step that was lost, repeated
  // or put down to the wrong file.
  for (const std::string& file : {dir.File("a.wav"), dir.File("b.wav")}) {
    EXPECT_EQ(Count(batch.err, file + ": Writing Mid file done ..\n"), 1u) << batch.err;
    EXPECT_EQ(Count(batch.err, file + ": Frequency calculations done ..\n"), 1u);
  }
}

TEST(CliBatch, ProgressBarOnlyWhenAskedOrOnATerminal) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  WriteToneWav(dir.File("b.wav"));
  const CliResult always = RunCli({"--progress", "always", dir.File("a.wav"), dir.File("b.wav")});
  ASSERT_EQ(always.exitCode, 0);
  // The bar stays on its last line, full, with every file counted.
  const std::string last = "[" + std::string(30, '=') + "] 100%  2/2 files\n";
  // The sizes are unsigned: with a shorter text the subtraction in the next line would wrap to a
  // huge position and substr would throw. The ASSERT ends the test before that.
  ASSERT_GE(always.err.size(), last.size());
  EXPECT_EQ(always.err.substr(always.err.size() - last.size()), last) << always.err;
  const CliResult automatic = RunCli({dir.File("a.wav")});  // standard error is a pipe here
  EXPECT_EQ(automatic.err, "");
  const CliResult never = RunCli({"--progress", "never", dir.File("a.wav"), dir.File("b.wav")});
  EXPECT_EQ(never.err, "");
}

// --- Levels -----------------------------------------------------------------------------------

TEST(CliLevels, EachFileFormatAndLevelOptionReachTheJob) {
  TempDir dir;
  const std::string wav = dir.File("in.wav");
  WriteToneWav(wav);
  // A4 removed, E5 at 400: the same levels in each form.
  std::string list;
  // Writes the levels as a bare list in note order, twelve to a line, so each line is one octave.
  // A4 has index 45 = 3 * 12 + 9 and is the tenth value of the fourth line, 0; E5 has index 52 = 4
  // * 12 + 4 and is the fifth value of the next line, 400.
  for (int i = 0; i < kNoteCount; ++i) {
    list += std::to_string(i == kA4 ? 0 : i == kE5 ? 400 : 1000) + (i % 12 == 11 ? "\n" : " ");
  }
  // The second form has a comment line and a note name in lower case, and the third uses MIDI
  // keys. All three have to lead to the levels of the one reference below.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"list.txt", list},
      {"named.txt", "# A4 off\na4 0\nE5 400\n"},
      {"keys.txt", "69 0\n76 400\n"}};
  ASSERT_EQ(
      RunEngine({.source = wav, .midi = dir.File("ref.mid"), .levels = {{kA4, 0}, {kE5, 400}}}), 0);
  ASSERT_EQ(RunEngine({.source = wav, .midi = dir.File("plain.mid")}), 0);
  ASSERT_NE(ReadBytes(dir.File("ref.mid")), ReadBytes(dir.File("plain.mid")))
      << "the fixture must show the levels";
  for (const auto& [name, text] : files) {
    WriteBytes(dir.File(name), std::vector<uint8_t>(text.begin(), text.end()));
    const std::string out = dir.File(name + ".mid");
    const CliResult r = RunCli({"--levels", dir.File(name), "-o", out, wav});
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(ReadBytes(out), ReadBytes(dir.File("ref.mid"))) << name;
  }
  // --level alone, and after a file whose value it overrides.
  const CliResult options =
      RunCli({"--level", "69=0", "--level", "E5=400", "-o", dir.File("options.mid"), wav});
  ASSERT_EQ(options.exitCode, 0) << options.err;
  EXPECT_EQ(ReadBytes(dir.File("options.mid")), ReadBytes(dir.File("ref.mid")));
  // Uses keys.txt, which the loop above has written. The file turns A4 off and lowers E5, and the
  // options set both back to 1000. The result must equal the conversion without any levels, so
  // nothing of the file's values may remain.
  const CliResult overridden = RunCli({"--levels", dir.File("keys.txt"), "--level", "A4=1000",
                                       "--level", "E5=1000", "-o", dir.File("over.mid"), wav});
  ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_EQ(ReadBytes(dir.File("over.mid")), ReadBytes(dir.File("plain.mid")));
}

// --- Interrupt --------------------------------------------------------------------------------

// Minutes of sound whose spectrum takes long enough that the signal arrives while it runs.
constexpr int kLongHours = 1;
// The lowest rate that the program accepts. One hour is 3600 * 11025 = 39,690,000 samples per
// channel. If machines become fast enough to finish the spectrum before the signal arrives, raise
// kLongHours.
constexpr int32_t kLongRate = 11025;

// Hours of silence in a sparse file: a spectrum step that lasts seconds even on one fast thread,
// so the signal surely arrives during it, at no cost in disk space or writing time.
void WriteLongWav(const std::string& path) {
  testing::WavLayout layout;
  layout.sampleRate = kLongRate;
  layout.bitsPerSample = 8;
  testing::WriteSparseRecording(path, layout, kLongHours * 3600);
}

struct InterruptCase {
  int signal;
  bool diskStore;
  bool batch;  // a second, short input after the long one, with one job at a time
  // 128 plus the signal's number, as shells report it: SIGINT is 2 and gives 130, SIGTERM is 15
  // and gives 143.
  int exitCode;
  // Started with the signal ignored, as a shell starts a background job: a script that sends
  // it must still end the conversion.
  bool ignoredByCaller = false;
};

// Starts tonoscribe-cli, with SIGINT ignored from the start if `ignored`.
std::unique_ptr<testing::CliProcess> StartCli(const std::vector<std::string>& args, bool ignored) {
  // An ignored signal stays ignored in a child process, even across exec, whereas a handler would
  // be reset. The test process therefore ignores SIGINT itself just before it starts the child and
  // restores its former setting right afterwards, so that Ctrl-C still stops the tests. The child
  // has to be started between the two calls. `before` is filled and read only when `ignored` is
  // true.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  if (ignored) sigaction(SIGINT, &ignore, &before);
  auto child = std::make_unique<testing::CliProcess>(args);
  if (ignored) sigaction(SIGINT, &before, nullptr);
  return child;
}

// The cases share one folder, and each must leave it with the two recordings alone. A file left
// behind by one case would therefore make the later ones fail too.
TEST(CliInterrupt, ASignalDuringTheSpectrumEndsTheJobsAndLeavesNoOutput) {
  TempDir dir;
  const std::string wav = dir.File("long.wav");
  WriteLongWav(wav);
  WriteToneWav(dir.File("short.wav"));
  for (const InterruptCase& c :
       {InterruptCase{SIGINT, false, false, 130}, InterruptCase{SIGTERM, true, false, 143},
        InterruptCase{SIGINT, false, true, 130}, InterruptCase{SIGINT, false, false, 130, true}}) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.batch ? " batch" : "") +
                 (c.ignoredByCaller ? " ignored by the caller" : ""));
    // One analysis thread keeps the spectrum step long enough for the signal to arrive in it.
    std::vector<std::string> args{"-v", "--threads", "1", "--gs-out", dir.File("long.gs"), wav};
    if (c.diskStore) args.insert(args.begin(), "--disk-store");
    // Replaces the whole list, because --gs-out takes one input only. A --disk-store inserted
    // above is lost as well, so a case should not set both `batch` and `diskStore`. With -j 1 the
    // short file has to wait behind the long one.
    if (c.batch) args = {"-v", "--threads", "1", "-j", "1", wav, dir.File("short.wav")};
    const auto child = StartCli(args, c.ignoredByCaller);
    // The signal is sent only once the program has reported this step, which it does because of
    // -v. A fixed delay instead could fire before the program is ready on a slow machine, or too
    // late on a fast one.
    ASSERT_TRUE(child->WaitForError("Processing Wav File:\n"));
    child->Signal(c.signal);
    const CliResult r = child->Finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err.find("Frequency calculations done"), std::string::npos)
        << "the signal must come during the spectrum step; make the recording longer";
    // The waiting file counts as not converted too, hence 2 of 2 in the batch although only the
    // long one was running.
    const std::string note = c.batch ? "2 of 2" : "1 of 1";
    EXPECT_NE(r.err.find("NOTE: interrupted; " + note + " files not converted"), std::string::npos)
        << r.err;
    // An interruption is the user's wish and is reported as a NOTE; it must not look like a failed
    // conversion.
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.wav", "short.wav"}));
  }
}

// --- The piano roll ---------------------------------------------------------------------------

// The pixel in the middle of `key`'s row at `seconds`, in the picture of a 2-second recording.
std::pair<int, int> PixelOf(int key, double seconds) {
  // `key` is a MIDI key, so A4 is 69 here and not kA4. The layout is computed for 2 seconds, the
  // length that WriteToneWav uses by default; for a recording of another length the column would
  // not fit the picture.
  const roll::RollLayout layout = roll::LayoutFor(2.0);
  return {layout.Column(seconds), layout.RowTop(key) + roll::kRowPixels / 2};
}

// The number of pixels below the titles (which name the inputs) in which two pictures differ.
int DifferingPixels(const testing::PngImage& a, const testing::PngImage& b) {
  // The first 50 rows hold the titles and are skipped. The bounds come from `a` alone, so both
  // pictures should have the same size.
  int differing = 0;
  for (int row = 50; row < a.height(); ++row) {
    for (int column = 0; column < a.width(); ++column) {
      if (!(a.At(column, row) == b.At(column, row))) ++differing;
    }
  }
  return differing;
}

TEST(CliPlot, DrawsTheNotesOfAWavTheSameFromItsSpectrumAPipeAndWithAnyTempoOrGrid) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  const CliResult fromWav =
      RunCli({"-q", "--gs-out", dir.File("a.gs"), "--plot", dir.File("a.png"), dir.File("a.wav")});
  ASSERT_EQ(fromWav.exitCode, 0) << fromWav.err;
  // Reads the a.gs that the first run saved, so the order of these two runs matters. The first run
  // had no -o, and its MIDI file is therefore a.mid beside the recording.
  const CliResult fromGs = RunCli(
      {"-q", "--from-gs", dir.File("a.gs"), "-o", dir.File("b.mid"), "--plot", dir.File("b.png")});
  ASSERT_EQ(fromGs.exitCode, 0) << fromGs.err;
  EXPECT_EQ(ReadBytes(dir.File("b.mid")), ReadBytes(dir.File("a.mid")));
  // The "-" makes the program read standard input, and the second argument of RunCli names the
  // file that is fed to it. -o is required here, because an input without a name gives none to the
  // output.
  const CliResult fromPipe =
      RunCli({"-q", "-o", dir.File("c.mid"), "--plot", dir.File("c.png"), "-"}, dir.File("a.wav"));
  ASSERT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
  // The bars stand where the notes were found: the tempo and the grid are the MIDI file's.
  const CliResult quantized = RunCli({"-q", "-o", dir.File("d.mid"), "--bpm", "90", "--quantize",
                                      "1/8", "--plot", dir.File("d.png"), dir.File("a.wav")});
  ASSERT_EQ(quantized.exitCode, 0) << quantized.err;

  const testing::PngImage wav(dir.File("a.png"));
  const testing::PngImage gs(dir.File("b.png"));
  const testing::PngImage pipe(dir.File("c.png"));
  const testing::PngImage grid(dir.File("d.png"));
  ASSERT_TRUE(wav.ok() && gs.ok() && pipe.ok() && grid.ok());
  ASSERT_EQ(wav.width(), 1600);
  ASSERT_EQ(wav.height(), 900);
  // A bar where each tone sounds (A4 0 to 1 s, E5 0.5 to 1.5 s, C4 1 to 2 s), none far below.
  for (const auto& [key, seconds] : {std::pair{69, 0.5}, {76, 1.0}, {60, 1.5}}) {
    // The times are the middle of each tone, far from the edges, so a bar that starts or ends a
    // little early or late is still hit.
    const auto [x, y] = PixelOf(key, seconds);
    EXPECT_FALSE(testing::PngImage::IsGrey(wav.At(x, y))) << key << " at " << seconds << " s";
  }
  // Key 30 is F#1, where no tone sounds. This is the counterpart of the checks above: it shows
  // that an empty place is grey, so that a coloured pixel really means a bar.
  const auto [x, y] = PixelOf(30, 1.0);
  EXPECT_TRUE(testing::PngImage::IsGrey(wav.At(x, y))) << "F#1";
  EXPECT_EQ(DifferingPixels(wav, gs), 0);
  EXPECT_EQ(DifferingPixels(wav, pipe), 0);
  EXPECT_EQ(DifferingPixels(wav, grid), 0);
}

TEST(CliPlot, APictureThatCannotBeWrittenFailsTheJobAndAFailedJobKeepsTheOldPicture) {
  TempDir dir;
  WriteToneWav(dir.File("a.wav"));
  // A folder where the picture should go: the job fails at its end, and its MIDI file, written
  // before the picture, is not put in place either.
  const std::string unwritable = dir.File("a.png");
  // A folder under the picture's name makes the write fail whatever the user's permissions are,
  // which a read-only file would not do for root.
  std::filesystem::create_directory(unwritable);
  const CliResult r = RunCli({"-q", "--plot", unwritable, dir.File("a.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can't write picture " + unwritable + ": Is a directory."),
            std::string::npos)
      << r.err;

  // Six bytes that are no WAV header, so this job fails on its input, before there are any notes
  // to draw. The old picture has known content, and the comparison below shows that it was neither
  // emptied nor replaced.
  WriteBytes(dir.File("bad.wav"), {'n', 'o', ' ', 'W', 'A', 'V'});
  WriteBytes(dir.File("old.svg"), {'<', 's', 'v', 'g', '/', '>'});
  const CliResult bad = RunCli({"-q", "--plot", dir.File("old.svg"), dir.File("bad.wav")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(ReadBytes(dir.File("old.svg")), (std::vector<uint8_t>{'<', 's', 'v', 'g', '/', '>'}));
  // Covers both runs: there is no a.mid from the first and no bad.mid from the second, and no
  // temporary file stays behind.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.png", "a.wav", "bad.wav", "old.svg"}));
}

}  // namespace
}  // namespace tono
