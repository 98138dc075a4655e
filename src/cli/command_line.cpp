// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "base/licence.h"
#include "base/output_file.h"
#include "cli/console.h"
#include "cli/help_formatter.h"
#include "cli/levels_file.h"
#include "cli/standard_streams.h"
#include "midi/gm_programs.h"
#include "midi/key_signature.h"
#include "midi/midi_timing.h"
#include "midi/score_settings.h"
#include "parallel/processors.h"
#include "piano_roll/picture_file.h"

namespace tono::cli {
namespace {

namespace fs = std::filesystem;

// Turns the argument list into a CliPlan of jobs, or into an exit code when nothing is to run.
// ParseCommandLine lets CLI11 fill a local Options and parts of the plan, with validators judging
// single values; checks that weigh options against each other come afterwards. ChooseSteps sets
// the job's input and outputs, MakeTasks derives the FileTasks from them, and CheckPaths compares
// the paths of all tasks, so these three run in that order. Checks outside the parser throw
// UsageError, which ParseCommandLine prints and turns into kExitUsage. ShareProcessors follows
// once the number of tasks is known.
constexpr const char* kMidiExtension = ".mid";
// One byte under kJobPathCapacity: a path of exactly this many bytes still passes CheckLength, one
// byte more is refused.
constexpr int kMaxPathLength = kJobPathCapacity - 1;

// Handed to app.footer for the help text. Its numbers are written by hand and have to follow the
// code: keys 24 to 107 are 84 notes, as many as a levels file holds, and 130 is kExitSignalBase
// plus 2, the number of SIGINT.
constexpr const char* kExamples = R"(Examples:
  tonoscribe-cli song.wav                  writes song.mid beside song.wav
  tonoscribe-cli -t 10 -d 3 -o out.mid song.wav
  tonoscribe-cli -j 4 --output-dir midi takes/*.wav
  tonoscribe-cli take.flac memo.m4a        FLAC, MP3, M4A, Ogg, any WAV: decoded
  tonoscribe-cli --levels eq.txt --level A4=0 --level C#3=500 song.wav
  tonoscribe-cli --gs-out song.gs song.wav also saves the spectrum
  tonoscribe-cli --from-gs song.gs -o song.mid
  tonoscribe-cli --from-gs song.gs --ascii-out song.txt --no-midi
  tonoscribe-cli --plot song.png song.wav  also draws the notes and the spectrum
  tonoscribe-cli --bpm 96 --quantize 1/16 song.wav   tempo 96, on sixteenths
  tonoscribe-cli --notes-csv song.csv song.wav       also a table of the notes
  arecord -f S16_LE -r 22050 -d 10 | tonoscribe-cli -o take.mid -
                                           from a pipe
  tonoscribe-cli -q -o - song.wav | gzip > song.mid.gz
                                           MIDI to standard output

PCM WAV files of 1 or 2 channels, 8 to 32 bits, at 11025, 22050 or 44100 Hz
are read as the desktop program reads them. Every other file is decoded (any
rate from 8000 to 384000 Hz, any channels), mixed to mono and resampled to
22050 Hz: by libsndfile (WAV of any encoding, RF64, AIFF, FLAC, Ogg Vorbis and
Opus, ...), or by FFmpeg's libraries (MP3, M4A with AAC or ALAC, WMA, AAC, and
the first sound of MP4, MOV, MKV and WebM videos). --strict reads only the
first kind. A named pipe is read once, as - is.

A note is named in scientific pitch, C1 to B7 with # or b (A4 = 440 Hz, C#3,
Bb2), or given as its MIDI key, 24 to 107 (A4 = 69). A levels file holds 84
levels (0 to 1000, from C1 to B7) or lines "NOTE LEVEL" (e.g. "A4 0", "69 0").

Exit status: 0 all converted, 1 a job failed, 2 usage error, 130 interrupted.)";

// Carries the message of a refused command line from the checks to ParseCommandLine. It does not
// derive from std::exception, so a handler for that type would miss it. The text comes without
// "ERROR: ", which PrintUsageError puts in front.
class UsageError {
 public:
  explicit UsageError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Numbers are decimal, as every user means them: "010" is ten, not the octal eight that the
// option parser would read, and "08" is eight. Leading zeros go before the parser sees the text.
CLI::Validator Decimal() {
  // A CLI11 validator returns an empty string to accept and a message to refuse. This one only
  // rewrites the text and leaves the judging to the check after it. It has to be attached with
  // transform, because check works on a copy and would drop the change.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // A sign stays where it is; the zeros are counted from the character after it.
        std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        // The loop stops before the last character, so "000" becomes "0" and not an empty text.
        // With "-007", `digits` is 1 and `zeros` ends at 3, two characters go, and "-7" is left.
        std::size_t zeros = digits;
        while (zeros + 1 < text.size() && text[zeros] == '0') ++zeros;
        // Only a text of plain digits is changed: "0x10" or "00.5" goes on as typed for the next
        // check to judge.
        if (zeros > digits && text.find_first_not_of("0123456789", digits) == std::string::npos) {
          text.erase(digits, zeros - digits);
        }
        return "";
      },
      "");
}

// An option given as "--name=" with nothing after the "=": the parser would take the next
// argument as its value (a recording named as the GS file to write), so it is refused first.
void RefuseEmptyValues(int argc, char** argv) {
  // Starts at 1 to pass over the program name. A bare "--" ends the options, so what follows it is
  // an input even when it looks like "--name=".
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;
    // The first "=" must also be the last character: "--gs-out=" is refused, while "--level=A4="
    // has a value after its first "=" and is left to the later checks. The size test lets "--="
    // through, as it names no option.
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      throw UsageError(arg.substr(0, arg.size() - 1) + ": an empty value (" + arg +
                       ") is no value; give one after the =");
    }
  }
}

// Checks an integer option against its entry of the settings table.
CLI::Validator InRange(const SettingRange& range) {
  // `range` is captured by value, because the option keeps the validator and runs it after this
  // function has returned. The last argument is the validator's description, here the limits in
  // the form "min..max"; the validators below pass "" to add none.
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        int32_t value = 0;
        // ParseInteger has to come first: if it fails, `value` says nothing about the text, and
        // its initial 0 must not be taken for what the user typed.
        if (ParseInteger(text, value) && range.Contains(value)) return "";
        return std::string("the ") + range.name + " must be " + std::to_string(range.minimum) +
               " to " + std::to_string(range.maximum) + " " + range.unit + ", not '" + text + "'";
      },
      std::to_string(range.minimum) + ".." + std::to_string(range.maximum));
}

CLI::Validator GridName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (GridTicksFromName(text)) return "";
        std::string names;
        // The names in the message come from the table itself, so a grid added there shows up here
        // without a change.
        for (const QuantizeGrid& grid : kQuantizeGrids) {
          names += std::string(names.empty() ? "" : ", ") + grid.name;
        }
        return "the grid must be one of " + names + ", not '" + text + "'";
      },
      "");
}

// A validator of a name that `valid` knows; `what` says in the message what the name stands for.
template <typename Parse>
CLI::Validator Named(Parse valid, std::string what) {
  // `valid` may return a bool or an optional, since only its truth is used. Both captures are
  // copies, as the validator outlives this call.
  return CLI::Validator(
      [valid, what](std::string& text) -> std::string {
        if (valid(text)) return "";
        return what + ", not '" + text + "'";
      },
      "");
}

CLI::Validator TempoOrAuto() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int32_t value = 0;
        // "auto" is accepted before any number is tried. Decimal has already run on the option, so
        // "096" arrives here as "96".
        if (text == "auto" || (ParseInteger(text, value) && kBpm.Contains(value))) return "";
        return std::string("the ") + kBpm.name + " must be " + std::to_string(kBpm.minimum) +
               " to " + std::to_string(kBpm.maximum) + " " + kBpm.unit + " or auto, not '" +
               text + "'";
      },
      "");
}

CLI::Validator AtLeastOne() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int32_t value = 0;
        // The lower bound matters beyond the message: ShareProcessors divides by the thread count
        // and by the number of jobs at once, so a 0 from the user must not get that far.
        if (ParseInteger(text, value) && value >= 1) return "";
        return "expected a whole number of 1 or more, not '" + text + "'";
      },
      "");
}

// A levels file is a few kilobytes; anything past this is no levels file (/dev/zero, a
// recording given by mistake) and is refused before it fills the memory.
constexpr std::size_t kMostLevelsFileBytes = std::size_t{1} << 20;

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw UsageError("--levels " + path + ": cannot be opened");
  // One byte more than the limit tells a file of exactly 1 MiB, which leaves the last byte unused
  // and passes, from a larger one, which fills the buffer. Reading stops there, even on a device
  // without end.
  std::string text(kMostLevelsFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read with failbit and eofbit set, which is the normal
  // case here. Only badbit means a read error; a test of fail() would refuse every file of proper
  // size.
  if (in.bad()) throw UsageError("--levels " + path + ": cannot be read");
  // gcount is the number of bytes really read; cutting to it removes the zero bytes that filled
  // the buffer.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMostLevelsFileBytes) {
    throw UsageError("--levels " + path + ": larger than 1 MiB, not a levels file");
  }
  return text;
}

// The key under which two spellings of one file compare equal ("a.mid", "./a.mid", a link).
std::string FileKey(const std::string& path) {
  std::error_code error;
  // Made absolute first, because weakly_canonical can leave a relative path relative when no part
  // of it exists: "new.mid" and "/work/new.mid" would then get two keys for one file.
  fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal().string();
  // Resolves links in the part of the path that exists and only tidies the rest, so an output that
  // is not written yet has a key too. If that fails, the key rests on the spelling alone.
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

void CheckLength(const std::string& path) {
  if (path.size() > static_cast<std::size_t>(kMaxPathLength)) {
    throw UsageError("path longer than " + std::to_string(kMaxPathLength) + " bytes: " + path);
  }
}

// An output whose folder is missing or closed is refused before any analysis: the job would
// otherwise fail only at its end, after minutes of work.
void CheckFolderOf(const std::string& output) {
  // A link is written through: the file it names is replaced, in that file's folder.
  std::string folder = fs::path(FileBehindLinks(output)).parent_path().string();
  // A bare name such as "song.mid" has no parent path; its folder is the current one.
  if (folder.empty()) folder = ".";
  struct stat info {};
  // Holds an errno value, or 0 when the folder will do, so strerror can word each case; ENOTDIR is
  // set by hand because stat succeeds on a plain file too. Creating a file takes both write and
  // search permission on the folder, hence W_OK together with X_OK.
  int problem = 0;
  if (stat(folder.c_str(), &info) != 0) {
    problem = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    problem = ENOTDIR;
  } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = errno;
  }
  if (problem != 0) {
    throw UsageError("output " + output + ": the folder " + folder + " cannot be written: " +
                     std::strerror(problem));
  }
}

// The option values that need more work after parsing, kept as the user typed them. An empty
// string means "not given" for the options without a default; the others start with the text of
// their default, which capture_default_str shows in the help.
struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string outputDir;
  std::string gsOut;
  std::string asciiOut;
  std::string fromGs;
  std::string plot;
  bool noMidi = false;
  std::string levelsFile;
  std::vector<std::string> levelAssignments;
  std::string progress = "auto";
  std::string analysis = AnalysisName(Analysis::kClassic);
  std::string notesCsv;
  std::string quantize;
  // Text rather than a number, because the option also takes "auto"; ApplyScore converts it.
  std::string bpm = std::to_string(kBpm.defaultValue);
  std::string meter = "4/4";
  std::string key = "C";
  std::string tracks;
  std::string program;
};

// "-o -", and the names of standard output itself, which a job must not replace by a file.
bool ToStandardOutput(const std::string& output) {
  return IsStandardStream(output) || IsStandardOutputName(output);
}

void CheckNotEmpty(const Options& o, const CLI::App& app) {
  // The order of the entries counts: the second loop picks them by index and leaves out 0,
  // --output, which may be "-", and 4, --from-gs, which is read and not written.
  const std::pair<const char*, const std::string*> paths[] = {{"--output", &o.output},
                                                              {"--gs-out", &o.gsOut},
                                                              {"--ascii-out", &o.asciiOut},
                                                              {"--notes-csv", &o.notesCsv},
                                                              {"--from-gs", &o.fromGs},
                                                              {"--plot", &o.plot}};
  for (const auto& [name, value] : paths) {
    // The count tells an option given with an empty argument (-o "") from one that was not given;
    // both leave the string empty. The form "--output=" was refused before parsing.
    if (app.count(name) > 0 && value->empty()) throw UsageError(std::string(name) + ": empty path");
  }
  // Only the MIDI file goes to standard output: the others would mix with it.
  for (const auto& [name, value] : {paths[1], paths[2], paths[3], paths[5]}) {
    if (ToStandardOutput(*value)) {
      throw UsageError(std::string(name) +
                       " -: only the MIDI file can go to standard output (-o -)");
    }
  }
  for (const std::string& input : o.inputs) {
    if (input.empty()) throw UsageError("an input path is empty");
  }
}

// Checks the options that choose the job's files and sets its input and outputs from them.
void ChooseSteps(const Options& o, const CLI::App& app, JobParams& params) {
  // Runs first so that the checks below, and the functions after this one, can take an empty path
  // to mean that the option was not given, as the tests of o.notesCsv do.
  CheckNotEmpty(o, app);
  const bool fromGs = app.count("--from-gs") > 0;
  const bool gsOut = app.count("--gs-out") > 0;
  const bool asciiOut = app.count("--ascii-out") > 0;
  const bool plot = app.count("--plot") > 0;
  const bool hasOutput = app.count("--output") > 0 || app.count("--output-dir") > 0;
  const bool fromStandardInput =
      IsStandardStream(o.fromGs) || std::any_of(o.inputs.begin(), o.inputs.end(), IsStandardStream);
  // Only --output settles this, not --output-dir: MidiPathFor would make the name "-.mid" from
  // "-".
  if (fromStandardInput && app.count("--output") == 0) {
    throw UsageError(
        "input - (standard input) has no name to give the MIDI file: add -o FILE or -o -");
  }
  if (fromGs && !o.inputs.empty()) {
    throw UsageError("--from-gs replaces the recording: give either INPUT files or --from-gs");
  }
  if (!fromGs && o.inputs.empty()) throw UsageError("no input given: name a recording or --from-gs");
  // Past this test --no-midi implies --from-gs and --ascii-out, so the later tests of o.noMidi
  // need not repeat them.
  if (o.noMidi && !(fromGs && asciiOut)) {
    throw UsageError(
        "--no-midi needs --from-gs and --ascii-out: every other conversion writes MIDI");
  }
  if (o.noMidi && plot) throw UsageError("--plot draws the notes: drop --no-midi");
  if (plot && roll::PictureFormatOf(o.plot) == roll::PictureFormat::kUnknown) {
    throw UsageError("--plot " + o.plot + ": name a .png or .svg file");
  }
  if (o.noMidi && hasOutput) {
    throw UsageError("--no-midi writes no MIDI file: drop -o/--output-dir");
  }
  if (o.noMidi && !o.notesCsv.empty()) {
    throw UsageError("--notes-csv lists the MIDI file's notes: it cannot be used with --no-midi");
  }
  if (fromGs && gsOut) {
    throw UsageError("--gs-out cannot be used with --from-gs: the spectrum is already saved");
  }
  // The counterpart of the --no-midi test above: one run over a GS file writes the MIDI file or
  // the ASCII table, not both.
  if (fromGs && asciiOut && !o.noMidi) {
    throw UsageError(
        "--from-gs with --ascii-out writes only the ASCII file: add --no-midi, "
        "or run once more without --ascii-out for the MIDI file");
  }
  // Each of these options names one file, which every job would write. Refusing them here lets
  // MakeTasks copy the paths into each task without looking at the number of inputs.
  if (o.inputs.size() > 1) {
    if (app.count("--output") > 0) {
      throw UsageError("-o/--output takes one input; use --output-dir for several");
    }
    if (gsOut || asciiOut || !o.notesCsv.empty()) {
      throw UsageError("--gs-out, --ascii-out and --notes-csv take one input");
    }
    if (plot) throw UsageError("--plot takes one input");
  }
  if (o.analysis == AnalysisName(Analysis::kRefined) && (fromGs || gsOut || asciiOut)) {
    throw UsageError(
        "--gs-out, --ascii-out and --from-gs hold the classic spectrum: the refined analysis "
        "has none; drop them or use --analysis classic");
  }
  if (fromGs && o.bpm == "auto") {
    throw UsageError("--bpm auto follows the beats of a recording: --from-gs has none");
  }
  params.input = fromGs ? JobInput::kGsFile : JobInput::kRecording;
  // At least one output is set: with --no-midi, which clears `midi`, the checks above have made
  // sure of --ascii-out.
  params.outputs = {.midi = !o.noMidi, .gs = gsOut, .ascii = asciiOut};
}

// Gives "takes/a.mid" for "takes/a.wav", or "midi/a.mid" with --output-dir midi. An explicit
// --output goes before both and is used for any input, which is right only because ChooseSteps
// allows it with a single one.
std::string MidiPathFor(const std::string& input, const Options& o) {
  if (ToStandardOutput(o.output)) return kStandardOutputTarget;
  if (!o.output.empty()) return o.output;
  fs::path name = fs::path(input);
  // Only the file name moves to the new folder, so "x/a.wav" and "y/a.wav" both give "midi/a.mid";
  // CheckPaths refuses such a pair.
  if (!o.outputDir.empty()) name = fs::path(o.outputDir) / name.filename();
  // Only the last extension is replaced: "a.b.wav" gives "a.b.mid". An input that already ends in
  // .mid gives its own name back, which CheckPaths then refuses.
  return name.replace_extension(kMidiExtension).string();
}

// Relies on ChooseSteps having set params.input and params.outputs. With --from-gs the list is the
// one GS file, since INPUT arguments were refused beside it.
std::vector<FileTask> MakeTasks(const Options& o, const JobParams& params) {
  const bool fromGs = params.input == JobInput::kGsFile;
  const bool writesMidi = params.outputs.midi;
  const std::vector<std::string> inputs = fromGs ? std::vector<std::string>{o.fromGs} : o.inputs;
  std::vector<FileTask> tasks;
  for (const std::string& input : inputs) {
    FileTask task;
    task.input = input;
    task.source = input;
    if (writesMidi) task.midiPath = MidiPathFor(input, o);
    task.midiToStandardOutput = writesMidi && ToStandardOutput(o.output);
    // Two meanings: with --from-gs the file that is read, otherwise the spectrum to write, or
    // empty. CheckPaths must therefore not count it as an output in the first case.
    task.gsPath = fromGs ? o.fromGs : o.gsOut;
    task.asciiPath = o.asciiOut;
    task.plotPath = o.plot;
    tasks.push_back(task);
  }
  return tasks;
}

// Refuses paths that the job cannot hold and outputs that would overwrite an input or each
// other: the later job would silently destroy what the earlier one wrote or read.
void CheckPaths(const std::vector<FileTask>& tasks, const Options& o, const JobParams& params) {
  const bool fromGs = params.input == JobInput::kGsFile;
  // Both maps go from a FileKey to a name for the message: `read` holds the path as the user gave
  // it, `written` the input whose job writes the file.
  std::map<std::string, std::string> read;
  std::map<std::string, std::string> written;
  if (!o.levelsFile.empty()) read[FileKey(o.levelsFile)] = o.levelsFile;
  for (const FileTask& task : tasks) {
    // Standard input is no file on disk, so no output can overwrite it and its name needs no key.
    if (IsStandardStream(task.input)) continue;
    CheckLength(task.input);
    read[FileKey(task.input)] = task.input;
  }
  // A second loop, because an output has to be compared with the inputs of all tasks, also those
  // of jobs that come later in the list.
  for (const FileTask& task : tasks) {
    std::vector<std::string> outputs{task.midiPath, task.asciiPath, task.plotPath, o.notesCsv};
    if (!fromGs) outputs.push_back(task.gsPath);
    for (const std::string& output : outputs) {
      // With -o - the MIDI path stands for standard output, so neither its folder nor a clash with
      // another file is checked.
      if (output.empty() || (task.midiToStandardOutput && output == task.midiPath)) continue;
      CheckLength(output);
      CheckFolderOf(output);
      const std::string key = FileKey(output);
      if (auto it = read.find(key); it != read.end()) {
        throw UsageError("output " + output + " would overwrite the input " + it->second);
      }
      // emplace leaves an existing entry alone, so on a clash `it` still names the input that
      // claimed the file first. "song.wav" and "song.flac" in one folder clash this way, as both
      // give "song.mid".
      if (auto [it, added] = written.emplace(key, task.input); !added) {
        throw UsageError("two outputs would be written to " + output + " (from " + it->second +
                         " and " + task.input + ")");
      }
    }
  }
}

void ApplyLevels(const Options& o, int32_t (&levels)[kNoteCount]) {
  // The order sets the precedence: the default for every note, then the file, then the --level
  // assignments as they stand on the command line. With "--levels eq.txt --level A4=0", A4 ends at
  // 0 whatever the file says.
  for (int32_t& level : levels) level = kLevel.defaultValue;
  if (!o.levelsFile.empty()) {
    const std::string problem = ApplyLevelsText(ReadTextFile(o.levelsFile), levels);
    if (!problem.empty()) throw UsageError("--levels " + o.levelsFile + ": " + problem);
  }
  for (const std::string& assignment : o.levelAssignments) {
    const std::string problem = ApplyLevelAssignment(assignment, levels);
    if (!problem.empty()) throw UsageError("--level " + assignment + ": " + problem);
  }
}

// Reads the optionals without a test, because the parser's checks have already accepted each name
// the user gave. The defaults "4/4" and "C" pass through no check, so a new default must be a name
// that MeterFromName or KeyFromName knows.
void ApplyScore(const Options& o, JobParams& params) {
  ScoreSettings& score = params.score;
  score.followBeats = o.bpm == "auto";
  // The result can be ignored: TempoOrAuto let only "auto" or a number within kBpm through. With
  // "auto" the bpm keeps the value it had.
  if (!score.followBeats) ParseInteger(o.bpm, params.midiTiming.bpm);
  score.meter = *MeterFromName(o.meter);
  score.findKey = o.key == "auto";
  if (!score.findKey) score.key = *KeyFromName(o.key);
  // Without --tracks the layout is left untouched, as the default differs between the classic and
  // the refined analysis.
  if (!o.tracks.empty()) score.tracks = TrackLayoutFromName(o.tracks);
  if (!o.program.empty()) score.program = *GmProgramFromName(o.program);
}

// The message may repeat an argument as typed, so Printable escapes its control characters; the
// line breaks around it belong to the format and stay.
void PrintUsageError(const std::string& text) {
  std::fprintf(stderr, "ERROR: %s\nRun 'tonoscribe-cli --help' for the options.\n",
               Printable(text).c_str());
}

}  // namespace

void ShareProcessors(int processors, bool jobsGiven, bool threadsGiven, std::size_t files,
                     CliPlan& plan) {
  if (!jobsGiven) {
    // With 8 processors and --threads 3, two jobs run at once. More threads than processors divide
    // to 0, which is raised to one job.
    plan.jobs = threadsGiven ? std::max(processors / plan.params.analysisThreads, 1) : processors;
  }
  if (!threadsGiven) {
    // Jobs beyond the number of files would never run, so they must not take a share. With 8
    // processors, 3 files and neither option given, plan.jobs is 8 but only 3 run at once, and
    // each gets 8 / 3 = 2 threads. The inner max keeps the divisor from being 0 when there are no
    // files.
    const auto atOnce = std::min<std::size_t>(plan.jobs, std::max<std::size_t>(files, 1));
    plan.params.analysisThreads = std::max(processors / static_cast<int>(atOnce), 1);
  }
}

int ParseCommandLine(int argc, char** argv, CliPlan& plan) {
  CLI::App app{"Converts recordings to Standard MIDI Files.", "tonoscribe-cli"};
  app.set_version_flag("--version", std::string("tonoscribe-cli " TONOSCRIBE_VERSION "\n") +
                                        kLicenceLine + ", " + kLicenceName);
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(kExamples);
  // Lives as long as `app`, which holds references to its members. Values that need no further
  // work are bound to `plan` directly, so `plan` may be partly filled when an error code is
  // returned.
  Options o;

  app.add_option("INPUT", o.inputs,
                 "recordings to convert: WAV, AIFF, FLAC, Ogg, MP3, M4A, MP4, ... (see below); "
                 "- reads standard input")
      ->type_name("FILE");
  auto* output = app.add_option("-o,--output", o.output,
                                "MIDI file to write, - for standard output (one input only; "
                                "default: the input's name with .mid)")
                     ->type_name("FILE");
  // ExistingDirectory is a shared constant of CLI11, so it is copied before its description is
  // cleared. The clearing keeps that description out of the help, where type_name already says
  // DIR.
  app.add_option("--output-dir", o.outputDir, "folder for the MIDI files (name.mid each)")
      ->type_name("DIR")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->excludes(output);
  app.add_option("--analysis", o.analysis,
                 "classic: the notes of the per-tick spectrum; refined: notes found by their "
                 "onsets, with harmonics and drums set apart (MIDI output only)")
      ->type_name("KIND")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kAnalysisNames),
                                                     std::end(kAnalysisNames))))
      ->capture_default_str();
  // The default shown in the help is whatever plan.params holds at this moment, so the caller must
  // pass a plan whose values are still the defaults.
  app.add_option("-t,--tick", plan.params.tickMs,
                 "time tick in ms: the analysis step; with --analysis refined the grid that "
                 "note starts and ends are placed on (it analyses in 10 ms steps)")
      ->type_name("MS")
      ->transform(Decimal())
      ->check(InRange(kTickMs))
      ->capture_default_str();
  app.add_option("-d,--min-duration", plan.params.minDurationTicks,
                 "a note must last longer than this many ticks")
      ->type_name("TICKS")
      ->transform(Decimal())
      ->check(InRange(kMinDurationTicks))
      ->capture_default_str();
  app.add_option("--levels", o.levelsFile, "sensitivity levels from a file (see below)")
      ->type_name("FILE")
      ->check(CLI::Validator(CLI::ExistingFile).description(""));
  app.add_option("--level", o.levelAssignments,
                 "sensitivity of one note (A4, C#3, Bb2 or MIDI key 24..107), 0 to 1000 "
                 "(default 1000); repeatable, after --levels")
      ->type_name("NOTE=LEVEL")
      ->allow_extra_args(false);  // one value per --level: the inputs that follow stay inputs
  app.add_option("--bpm", o.bpm,
                 "tempo of the MIDI file: a beat lasts 60/N s of the recording; auto: the "
                 "tempo follows the beats found in it, the first downbeat on a bar line")
      ->type_name("N|auto")
      ->transform(Decimal())
      ->check(TempoOrAuto())
      ->capture_default_str();
  app.add_option("--quantize", o.quantize,
                 "snap note starts and ends to a grid of the tempo: 1/4, 1/8, 1/16, 1/32, "
                 "1/8t or 1/16t (triplets); default: not snapped")
      ->type_name("GRID")
      ->check(GridName());
  app.add_option("--meter", o.meter, "time signature, e.g. 3/4 or 6/8")
      ->type_name("N/D")
      ->check(Named([](const std::string& t) { return MeterFromName(t).has_value(); },
                    "the meter must be BEATS/UNIT, 1 to 32 beats of 1, 2, 4, 8, 16 or 32"))
      ->capture_default_str();
  app.add_option("--key", o.key,
                 "key signature: C, F#, Bb, Am, C#m, ...; auto: the key that the notes suggest")
      ->type_name("KEY|auto")
      ->check(Named([](const std::string& t) { return t == "auto" || KeyFromName(t); },
                    "the key must be a note A to G, then # or b, then m for minor, or auto"))
      ->capture_default_str();
  app.add_option("--tracks", o.tracks,
                 "voices: ten tracks, the k-th strongest note on the k-th (classic default); "
                 "single: one track (refined default); piano: right and left hand at C4")
      ->type_name("LAYOUT")
      ->check(CLI::IsMember({"voices", "single", "piano"}));
  app.add_option("--program", o.program,
                 "General MIDI instrument of the notes, 1 to 128 or a name (violin, flute, "
                 "acoustic-grand, ...); default: none given (a piano)")
      ->type_name("N|NAME")
      ->check(Named([](const std::string& t) { return GmProgramFromName(t).has_value(); },
                    "the program must be 1 to 128 or a General MIDI name such as violin"));
  app.add_option("--notes-csv", o.notesCsv,
                 "also write the MIDI file's notes as a table "
                 "(onset_s,offset_s,midi_key,velocity,name)")
      ->type_name("FILE");
  app.add_option("--gs-out", o.gsOut, "also save the spectrum as a GS file")->type_name("FILE");
  app.add_option("--ascii-out", o.asciiOut, "also write the spectrum as an ASCII table")
      ->type_name("FILE");
  app.add_option("--from-gs", o.fromGs,
                 "convert a saved GS spectrum instead of a recording (- reads standard input)")
      ->type_name("FILE");
  app.add_option("--plot", o.plot,
                 "also draw a piano roll: the notes over the spectrum (PNG or SVG by the name)")
      ->type_name("FILE");
  app.add_flag("--no-midi", o.noMidi, "with --from-gs and --ascii-out: write only the ASCII table");
  app.add_flag("--strict", plan.strict,
               "read only PCM WAV files of 1 or 2 channels, 8 to 32 bits, at 11025, 22050 or "
               "44100 Hz, and refuse the rest, as the desktop program does");
  app.add_flag("--disk-store", plan.params.useDiskStore,
               "keep the spectrum in a temporary file (for very long recordings)");
  // No default is captured here or for --threads: the value in `plan` is only a starting value
  // that ShareProcessors replaces. The returned pointers are kept to ask later whether the user
  // gave the option.
  auto* jobs = app.add_option("-j,--jobs", plan.jobs,
                              "files converted at once (default: the processors this program "
                              "may use)")
      ->type_name("N")
      ->transform(Decimal())
      ->check(AtLeastOne());
  auto* threads = app.add_option("--threads", plan.params.analysisThreads,
                                 "threads that analyse each file, its spectrum and its notes "
                                 "(default: the processors this program may use, shared among "
                                 "the files converted at once)")
      ->type_name("N")
      ->transform(Decimal())
      ->check(AtLeastOne());
  app.add_flag("-n,--no-clobber", plan.noClobber,
               "skip an input whose MIDI file exists (to go on with a batch that was stopped)");
  auto* quiet = app.add_flag("-q,--quiet", plan.quiet, "print only errors");
  app.add_flag("-v,--verbose", plan.verbose, "print each step of each job")->excludes(quiet);
  app.add_option("--progress", o.progress, "progress bar on standard error")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();

  try {
    // Has to look at the raw arguments before the parser does, because after parsing a swallowed
    // argument can no longer be told from a real value.
    RefuseEmptyValues(argc, argv);
    app.parse(argc, argv);
  } catch (const UsageError& e) {
    PrintUsageError(e.text());
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    PrintUsageError(e.what());
    return kExitUsage;
  }

  // A second block, since these checks need the complete set of options. Nothing here calls the
  // parser, so UsageError is the one type to catch.
  try {
    plan.params.analysis = o.analysis == AnalysisName(Analysis::kRefined) ? Analysis::kRefined
                                                                            : Analysis::kClassic;
    ChooseSteps(o, app, plan.params);
    plan.tasks = MakeTasks(o, plan.params);
    CheckPaths(plan.tasks, o, plan.params);
    ApplyLevels(o, plan.params.levels);
    // GridName has accepted the text, so the optional holds a value. Without --quantize gridTicks
    // keeps its default.
    if (!o.quantize.empty()) plan.params.midiTiming.gridTicks = *GridTicksFromName(o.quantize);
    ApplyScore(o, plan.params);
    plan.params.notesCsvPath = o.notesCsv;
  } catch (const UsageError& e) {
    PrintUsageError(e.text());
    return kExitUsage;
  }
  if (app.count("--from-gs") > 0 && app.count("--tick") > 0 && !plan.quiet) {
    // A GS file holds the tick it was analysed with; -t keeps the one role it has left there.
    std::fprintf(stderr,
                 "WARNING: --from-gs: the time tick is the GS file's own; -t %d only sets the "
                 "tick that -d counts in.\n",
                 plan.params.tickMs);
  }
  // Comes after MakeTasks for the number of files. The counts matter, not the values: "-j 1" has
  // to stay 1, though it equals the initial value of plan.jobs.
  ShareProcessors(UsableProcessors(), jobs->count() > 0, threads->count() > 0, plan.tasks.size(),
                  plan);
  plan.progress = o.progress == "always"  ? ProgressMode::kAlways
                  : o.progress == "never" ? ProgressMode::kNever
                                          : ProgressMode::kAuto;
  return -1;
}

}  // namespace tono::cli
