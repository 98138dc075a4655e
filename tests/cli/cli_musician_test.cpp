// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as musicians and scripts use it: tempo and grid, the note table, pipes, and
// quiet runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/help_formatter.h"
#include "cli_runner.h"
#include "midi_notes.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::CliResult;
using testing::ReadBytes;
using testing::ReadMidiNotes;
using Notes = std::vector<testing::MidiNote>;
using testing::RunCli;
using testing::TempDir;
using testing::WriteBytes;

// Known notes: A4 from 0 s to 1 s, E5 from 0.5 s to 1.5 s, C4 from 1 s to 2 s.
void WriteKnownNotes(const std::string& path, int32_t rate = 22050) {
  // The last two values of a tone are its start and its length in seconds: E5 with 0.5 and 1.0
  // ends at 1.5 s.
  const std::vector<testing::Tone> tones = {
      {440.0, 8000, 0.0, 1.0}, {659.26, 8000, 0.5, 1.0}, {261.63, 8000, 1.0, 1.0}};
  testing::WavLayout layout;
  layout.sampleRate = rate;
  WriteBytes(path, testing::MakeWav(layout, testing::SynthesizeTones(tones, rate, 2.0, 1, 16)));
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

using KeySpan = std::tuple<int, int64_t, int64_t>;  // key, on tick, off tick

// Sorting by key, then by on and off tick, lets tests pair the notes of two runs by index even
// when a change of tempo alters the ticks.
std::vector<KeySpan> Spans(const Notes& notes) {
  std::vector<KeySpan> spans;
  for (const auto& n : notes) spans.emplace_back(n.key, n.startTick, n.endTick);
  std::sort(spans.begin(), spans.end());
  return spans;
}

// The microseconds per quarter note of the file's tempo event (FF 51 03 tt tt tt).
int64_t TempoOf(const std::vector<uint8_t>& file) {
  // This searches the raw bytes rather than parsing events, and the first match wins. The bound
  // keeps file[i + 5] inside the file; without a tempo event the result is -1.
  for (std::size_t i = 0; i + 6 <= file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0x51 && file[i + 2] == 0x03) {
      // The value is stored with its high byte first: 07 A1 20 gives 500000, which is 120 bpm.
      return int64_t{file[i + 3]} << 16 | int64_t{file[i + 4]} << 8 | file[i + 5];
    }
  }
  return -1;
}

// Each test gets its own folder holding the known recording and default.mid, a conversion without
// tempo or grid options that serves as the reference. Convert makes the variants beside it.
class CliTempo : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteKnownNotes(wav);
    const CliResult r = RunCli({"-q", "-o", dir.File("default.mid"), wav});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // Converts the known recording with extra options and reads the notes back from the file
  // written. A failed run is reported but does not end the test, and using a name again replaces
  // the earlier output.
  Notes Convert(const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "-o", dir.File(name), wav});
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadMidiNotes(dir.File(name));
  }

  // The folder must be declared before wav, whose initializer asks it for a path; members are
  // built in the order of declaration.
  TempDir dir;
  const std::string wav = dir.File("known.wav");
};

// Whole files are compared, so a changed byte anywhere fails, not just a changed note. Asking for
// the table as well must not alter the MIDI file either.
TEST_F(CliTempo, TheDefaultTempoAndNoGridLeaveTheFileAsItWas) {
  const std::vector<uint8_t> plain = ReadBytes(dir.File("default.mid"));
  Convert({"--bpm", "120"}, "bpm120.mid");
  EXPECT_EQ(ReadBytes(dir.File("bpm120.mid")), plain);
  const CliResult withTable =
      RunCli({"-q", "--notes-csv", dir.File("t.csv"), "-o", dir.File("csv.mid"), wav});
  ASSERT_EQ(withTable.exitCode, 0) << withTable.err;
  EXPECT_EQ(ReadBytes(dir.File("csv.mid")), plain);
}

TEST_F(CliTempo, EveryEventFollowsTheTempo) {
  EXPECT_EQ(TempoOf(ReadBytes(dir.File("default.mid"))), 500000);
  const std::vector<KeySpan> plainNotes = Spans(ReadMidiNotes(dir.File("default.mid")));
  ASSERT_EQ(plainNotes.size(), 3u);
  for (const int bpm : {60, 97, 400, 20}) {
    const Notes other = Convert({"--bpm", std::to_string(bpm)}, "other.mid");
    const int64_t tempo = TempoOf(ReadBytes(dir.File("other.mid")));
    // Half the divisor is added so that the division rounds to the nearest microsecond: 97 bpm
    // gives 618557, where plain truncation would give 618556.
    EXPECT_EQ(tempo, (60000000 + bpm / 2) / bpm);
    for (const auto& n : other) {
      EXPECT_DOUBLE_EQ(n.start, n.startTick * tempo / 120e6) << "120 ticks a quarter note";
    }
    const std::vector<KeySpan> notes = Spans(other);
    ASSERT_EQ(notes.size(), plainNotes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      // An event at default tick t lies at analysis sample 92 t to 92 t + 91; at this tempo a
      // tick is tempo / 120 microseconds.
      const auto expected = [&](int64_t t, int64_t sampleOffset) {
        return (92 * t + sampleOffset) * 120000000 / (22050 * tempo);
      };
      const auto [key, on, off] = notes[i];
      const auto [plainKey, plainOn, plainOff] = plainNotes[i];
      EXPECT_EQ(key, plainKey);
      EXPECT_GE(on, expected(plainOn, 0)) << bpm << " bpm, key " << key;
      EXPECT_LE(on, expected(plainOn, 91)) << bpm << " bpm, key " << key;
      EXPECT_GE(off, expected(plainOff, 0)) << bpm << " bpm, key " << key;
      EXPECT_LE(off, expected(plainOff, 91)) << bpm << " bpm, key " << key;
    }
  }
  // At 60 bpm a beat is a second: the tones' ends (1, 1.5 and 2 s) fall on ticks 120, 180 and
  // 240, less the analysis tick by which each note ends early.
  const Notes slow = Convert({"--bpm", "60"}, "slow.mid");
  const std::vector<KeySpan> notes = Spans(slow);
  // Listed by key, in the order that Spans returns. The loop above has already asserted that 60
  // bpm yields three notes, so the indexes below stay in range.
  const std::vector<KeySpan> tones = {{60, 120, 240}, {69, 0, 120}, {76, 60, 180}};
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(std::get<0>(notes[i]), std::get<0>(tones[i]));
    // At 60 bpm a tick lasts 1/120 s, so a start may be 0.15 s off but an end only 0.025 s.
    EXPECT_NEAR(std::get<1>(notes[i]), std::get<1>(tones[i]), 18);  // low notes start early
    EXPECT_NEAR(std::get<2>(notes[i]), std::get<2>(tones[i]), 3);
  }
}

// The refined analysis places its notes for the file's clock: at 60 bpm as at the default
// tempo, a player hears them at the same seconds, and a grid applies as well.
TEST_F(CliTempo, TheRefinedAnalysisFollowsTheTempoToo) {
  const Notes plain = Convert({"--analysis", "refined"}, "refined.mid");
  const Notes slow = Convert({"--analysis", "refined", "--bpm", "60"}, "refined60.mid");
  EXPECT_EQ(TempoOf(ReadBytes(dir.File("refined60.mid"))), 1000000);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(slow.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(slow[i].key, plain[i].key);
    // A tick lasts 8.3 ms at 60 bpm and 4.2 ms at the default tempo. The 5 ms tolerance leaves
    // room for the coarser rounding but not for a note that is a whole slow tick out.
    EXPECT_NEAR(slow[i].start, plain[i].start, 0.005) << slow[i].key;
    EXPECT_NEAR(slow[i].end, plain[i].end, 0.005) << slow[i].key;
  }
  const Notes snapped =
      Convert({"--analysis", "refined", "--bpm", "60", "--quantize", "1/4"}, "refinedq.mid");
  // The grid may move notes but must not drop or merge them. A quarter note is 120 ticks, so each
  // start has to be a multiple of 120.
  ASSERT_EQ(snapped.size(), plain.size());
  for (const auto& n : snapped) EXPECT_EQ(n.startTick % 120, 0u);
}

TEST_F(CliTempo, AGridPutsStartsAndEndsOnItsLines) {
  // 60 bpm on eighths: a line every 60 ticks (0.5 s), where every tone starts and ends.
  const Notes eighths = Convert({"--bpm", "60", "--quantize", "1/8"}, "eighths.mid");
  const std::vector<KeySpan> notes = Spans(eighths);
  // Here the ticks must match exactly, unlike the tolerances used without a grid. A start that is
  // up to 18 ticks early is still nearer to its own line than to the one 60 ticks before.
  for (const KeySpan& tone : {KeySpan{60, 120, 240}, KeySpan{69, 0, 120}, KeySpan{76, 60, 180}}) {
    EXPECT_NE(std::find(notes.begin(), notes.end(), tone), notes.end())
        << "key " << std::get<0>(tone);
  }
  for (const auto& a : eighths) {
    EXPECT_EQ(a.startTick % 60, 0u);
    EXPECT_EQ(a.endTick % 60, 0u);
    // A note shorter than the grid must still last one step; with both ends snapped to the same
    // line it would have no length.
    EXPECT_GE(a.endTick, a.startTick + 60);
    for (const auto& b : eighths) {
      if (&a == &b || a.key != b.key) continue;
      // Notes of one key may touch but not overlap, since a note-off names just its key and could
      // not tell which of two sounding notes it ends.
      EXPECT_TRUE(a.endTick <= b.startTick || b.endTick <= a.startTick) << "key " << a.key;
    }
  }
  // Triplets at 100 bpm: 40 ticks a line.
  const Notes triplets = Convert({"--bpm", "100", "--quantize", "1/8t"}, "triplets.mid");
  EXPECT_EQ(TempoOf(ReadBytes(dir.File("triplets.mid"))), 600000);
  for (const auto& n : triplets) {
    EXPECT_EQ(n.startTick % 40, 0u);
    EXPECT_GE(n.endTick, n.startTick + 40);
  }
}

// The table's lines, split at the commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  // A plain split that knows no quoting, which suffices for numbers and note names. The newline
  // that ends the last line adds no row, so the row count is the header plus the notes.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The parameter holds the timing options of one run. Through CliTempo each case also gets the
// recording and the default conversion.
class CliNotesCsv : public CliTempo, public ::testing::WithParamInterface<std::vector<std::string>> {
};

TEST_P(CliNotesCsv, HoldsExactlyTheNotesOfTheMidiFile) {
  std::vector<std::string> args = GetParam();
  // The table and the MIDI file come from the same run, so the comparison shows that both describe
  // the notes after tempo and grid were applied, not the raw analysis.
  args.insert(args.end(), {"--notes-csv", dir.File("notes.csv"), "-o", dir.File("out.mid"), wav});
  const CliResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Read back as a sequencer reads it: sorted by start, then key.
  const Notes midi = ReadMidiNotes(dir.File("out.mid"));
  ASSERT_FALSE(midi.empty());
  const std::vector<std::vector<std::string>> rows = CsvRows(Text(ReadBytes(dir.File("notes.csv"))));
  ASSERT_EQ(rows.size(), midi.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"onset_s", "offset_s", "midi_key", "velocity", "name"}));
  const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  for (std::size_t i = 0; i < midi.size(); ++i) {
    const auto& note = midi[i];
    // MIDI octaves start at C and key 60 is C4, hence the minus one: key 69 gives 69 % 12 = 9,
    // "A", and 69 / 12 - 1 = 4, so "A4".
    const std::string name = names[note.key % 12] + std::to_string(note.key / 12 - 1);
    // Fields are compared as text, so the table must also agree in its three decimals and in the
    // order of its lines.
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{Seconds(note.start), Seconds(note.end),
                                                     std::to_string(note.key),
                                                     std::to_string(note.velocity), name}))
        << "line " << i + 2;
  }
}

// The three cases are the defaults, a tempo whose ticks are no round number of microseconds, and a
// grid of 20 ticks together with another analysis tick.
INSTANTIATE_TEST_SUITE_P(Timings, CliNotesCsv,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--bpm", "97"},
                                           std::vector<std::string>{"--bpm", "72", "--quantize",
                                                                    "1/16t", "-t", "10"}));

// --- Pipes and quiet runs -------------------------------------------------------------------

// Points the children's temporary folder at a folder of the test's, to see what they leave.
class ChildTemporaryFolder {
 public:
  explicit ChildTemporaryFolder(const std::string& path) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ChildTemporaryFolder() {
    // An unset and an empty TMPDIR both leave old_ empty, and both end up unset here.
    if (old_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

// The MIDI file converted from file to file in SetUp is the reference: a run through a pipe has to
// give the same bytes. After each test the children's temporary folder must be empty again.
class CliPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The member childTemporary has only set the variable, so the folder itself must be made
    // before the first run.
    std::filesystem::create_directory(temporary);
    WriteKnownNotes(wav);
    const CliResult r = RunCli({"-q", "--gs-out", gs, "-o", dir.File("file.mid"), wav});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    midi = Text(ReadBytes(dir.File("file.mid")));
  }
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a run left its temporary folder";
  }

  // The order matters: the paths need dir, and childTemporary needs temporary. Destruction runs
  // backwards, so TMPDIR is restored before dir goes.
  TempDir dir;
  const std::string temporary = dir.File("tmp");
  ChildTemporaryFolder childTemporary{temporary};
  const std::string wav = dir.File("known.wav");
  const std::string gs = dir.File("known.gs");
  std::string midi;
};

TEST_F(CliPipes, StandardInputToAFile) {
  const CliResult r = RunCli({"-o", dir.File("in.mid"), "-"}, wav);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Text(ReadBytes(dir.File("in.mid"))), midi);
  EXPECT_EQ(r.out, "WAV name:- Length: 2.00s Freq: 22050 Channels: 1  16Bit\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliPipes, AFileToStandardOutputWithTheInformationOnStandardError) {
  const CliResult r = RunCli({"-o", "-", wav});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, midi);
  // Standard output carries the MIDI bytes, so the information line has to go to standard error; a
  // single line of text among them would spoil the file.
  EXPECT_EQ(r.err, "WAV name:" + wav + " Length: 2.00s Freq: 22050 Channels: 1  16Bit\n");
}

TEST_F(CliPipes, StandardInputToStandardOutputBesideOtherOutputs) {
  const CliResult r = RunCli({"--notes-csv", dir.File("n.csv"), "-o", "-", "-"}, wav);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, midi);
  // The leading newline ties 0.000 to the start of a line. A4 ends at tick 239, and 239 * 500000 /
  // 120 microseconds is 0.996 s.
  EXPECT_NE(Text(ReadBytes(dir.File("n.csv"))).find("\n0.000,0.996,69,"), std::string::npos);
}

TEST_F(CliPipes, ASavedSpectrumFromStandardInput) {
  // SetUp saved this spectrum in the run that wrote the reference, so converting it must give the
  // same MIDI bytes.
  const CliResult r = RunCli({"--from-gs", "-", "-o", "-"}, gs);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, midi);
  EXPECT_EQ(r.err, "");
}

struct PipeFailure {
  // Becomes the last part of the test's name, for which GoogleTest takes letters and digits but no
  // spaces or dashes.
  const char* name;
  std::vector<uint8_t> input;  // standard input, and the file that "@in" names
  // "@wav" names the known notes' recording
  std::vector<std::string> args;
  const char* message;
};

class CliPipeFailure : public CliPipes, public ::testing::WithParamInterface<PipeFailure> {};

TEST_P(CliPipeFailure, WritesNothingToStandardOutput) {
  const std::string input = dir.File("in");
  WriteBytes(input, GetParam().input);
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    // The cases are built before a test has its folder, so they hold placeholders that are
    // replaced by real paths here.
    args.push_back(arg == "@in" ? input : arg == "@wav" ? wav : arg);
  }
  // Listed after the input is written, so a difference after the run can only be an output or a
  // temporary that the failed run left.
  const std::vector<std::string> before = dir.Entries();
  const CliResult r = RunCli(args, input);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(dir.Entries(), before);
}

// A well-formed recording whose rate is not among the three that --strict takes, so the rate alone
// causes the refusal.
std::vector<uint8_t> Wav48k() {
  testing::WavLayout layout;
  layout.sampleRate = 48000;
  return testing::MakeWav(layout, std::vector<int32_t>(4800, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPipeFailure,
    ::testing::Values(
        PipeFailure{"RefusedRateFromAFile", Wav48k(), {"--strict", "-o", "-", "@in"},
                    "Only 11025,22050,44100 Hz WAV files allowed."},
        PipeFailure{"RefusedRateFromStandardInput", Wav48k(), {"--strict", "-o", "-", "-"},
                    "ERROR: -: Only 11025,22050,44100 Hz WAV files allowed.\n"},
        PipeFailure{"NotAWav", {'n', 'o', 'i', 's', 'e'}, {"--strict", "-o", "-", "-"},
                    "ERROR: -: WAV file was not read correctly.\n"},
        // The decoder names the file as the user did, not the copy that it read.
        PipeFailure{"NotASoundFile", {'n', 'o', 'i', 's', 'e'}, {"-o", "-", "-"},
                    "ERROR: -: Can't read sound file -: Format not recognised.\n"},
        PipeFailure{"EmptyStandardInput", {}, {"-o", "-", "-"}, "ERROR: -: Can't read sound file -"},
        PipeFailure{"NotAGsFile", {'x'}, {"--from-gs", "-", "-o", "-"},
                    "ERROR: -: GS file was not read correctly."},
        // The MIDI file is complete, but the note table cannot be written: nothing is sent.
        PipeFailure{"NoteTableOnAFullDevice", {}, {"--notes-csv", "/dev/full", "-o", "-", "@wav"},
                    "Can't write note table /dev/full: No space left on device."}),
    [](const auto& info) { return info.param.name; });

// A terminal at either end of "-" is a mistake in the command: a usage error, nothing written.
TEST_F(CliPipes, ATerminalIsAUsageError) {
  // A pseudo-terminal stands in for the user's. O_NOCTTY keeps it from becoming the test's
  // controlling terminal, and grantpt and unlockpt must come before the other end can be opened by
  // name.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string tty = ptsname(terminal);
  struct Case {
    std::vector<std::string> args;
    std::string input, output, err;
  };
  const Case cases[] = {
      {{"-o", dir.File("t.mid"), "-"}, tty, "",
       "ERROR: -: standard input is a terminal: pipe or redirect a file into it\n"},
      {{"-o", "-", wav}, "/dev/null", tty,
       "ERROR: " + wav +
           ": standard output is a terminal: redirect the MIDI file into a file or a pipe\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args, c.input, c.output);
    // Exit code 2 marks a mistake in the command; a file that cannot be converted gives 1.
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // Our end stays open until both runs are over, because closing it would hang up the terminal
  // that they are given.
  close(terminal);
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.mid")));
}

// A GS file brings its own tick: a -t beside --from-gs is said to change only what -d counts.
TEST_F(CliPipes, ATickBesideAGsFileIsWarnedOf) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Only the first case warns: the others lack -t, ask for quiet, or read a recording, where -t
  // does apply. The warning does not change the exit code.
  const Case cases[] = {
      {{"--from-gs", gs, "-t", "10", "-o", dir.File("t10.mid")},
       "WARNING: --from-gs: the time tick is the GS file's own; -t 10 only sets the tick that -d "
       "counts in.\n"},
      {{"--from-gs", gs, "-o", dir.File("plain.mid")}, ""},
      {{"-q", "--from-gs", gs, "-t", "10", "-o", dir.File("quiet.mid")}, ""},
      {{"-t", "10", "-o", dir.File("wav.mid"), wav}, ""},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliPipes, QuietPrintsNothingButErrors) {
  const CliResult good = RunCli({"-q", "-o", dir.File("q.mid"), wav});
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(Text(ReadBytes(dir.File("q.mid"))), midi);
  const CliResult piped = RunCli({"-q", "-o", "-", "-"}, wav);
  EXPECT_EQ(piped.out, midi);
  EXPECT_EQ(piped.err, "");
  WriteBytes(dir.File("high.wav"), Wav48k());
  // With -q the error is still printed, and comparing the whole text shows that nothing else comes
  // with it.
  const CliResult bad =
      RunCli({"-q", "--strict", "-o", dir.File("high.mid"), dir.File("high.wav")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "ERROR: " + dir.File("high.wav") + ": Only 11025,22050,44100 Hz WAV files allowed.\n");
}

}  // namespace
}  // namespace tono

namespace tono {
namespace {

TEST(CliHelp, EveryLineFitsEightyColumns) {
  const CliResult r = RunCli({"--help"});
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream lines(r.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  // Without this check an empty help text would pass, as the loop would have no line to measure.
  EXPECT_GT(count, 40);
}

TEST(CliHelp, WrapsAtWordsAndKeepsLineBreaks) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* wrapped;
  };
  // A line may fill the width exactly: "one two" is 7 wide and "second line" is 11. A word longer
  // than the width stands uncut on its own line, and a break in the text starts the count afresh.
  const Case cases[] = {
      {"one two three", 7, "one two\nthree"},
      {"one two three", 13, "one two three"},
      {"a reallylongword b", 5, "a\nreallylongword\nb"},
      {"first\nsecond line here", 11, "first\nsecond line\nhere"},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::WrapWords(c.text, c.width), c.wrapped) << c.text;
}

}  // namespace
}  // namespace tono
