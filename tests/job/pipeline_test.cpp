// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job/conversion_job.h"
#include "midi/midi_tracks.h"
#include "midi_notes.h"
#include "wav_writer.h"

namespace tono {
namespace {

using testing::MakeWav;
using testing::MidiNote;
using testing::ReadBytes;
using testing::ReadMidiNotes;
using testing::SynthesizeTones;
using testing::TempDir;
using testing::WavLayout;
using testing::WriteBytes;

// Records how a job ended, and what the job looked like at the moment it reported.
class RecordingReporter : public JobReporter {
 public:
  // Starts without a job by default, because a ConversionJob needs its reporter at construction
  // and so cannot exist yet. Until Watch() supplies one, both report callbacks leave
  // `runningWhileReporting` at -1.
  explicit RecordingReporter(const ConversionJob* job = nullptr) : job_(job) {}
  void Watch(const ConversionJob* job) { job_ = job; }

  // Samples the job from inside the callback, since the order of shutdown cannot be seen once
  // RunJob() has returned. At this point the state should be gone already while `jobRunning` is
  // still 1.
  void JobFailed(const char* text) override {
    failures.emplace_back(text);
    stateReleasedBeforeReport = job_ && !job_->holdsState();
    runningWhileReporting = job_ ? job_->control().flags.jobRunning.load() : -1;
  }
  // Counts instead of setting a flag, so a test that runs several jobs can check how many
  // succeeded. `stateReleasedBeforeReport` is left alone: it describes failures only.
  void JobFinished() override {
    ++finished;
    runningWhileReporting = job_ ? job_->control().flags.jobRunning.load() : -1;
  }
  void LogStep(const char* text) override { steps.emplace_back(text); }

  // These lists grow over all runs of a test. A test that checks them after each of several runs
  // has to clear them in between.
  std::vector<std::string> failures;
  std::vector<std::string> steps;
  int finished = 0;
  bool stateReleasedBeforeReport = false;
  // -1 means that nothing was reported yet or no job was watched, which keeps it apart from the
  // values 0 and 1 of `jobRunning`.
  int runningWhileReporting = -1;

 private:
  // Not owned, may be null.
  const ConversionJob* job_;
};

// Keeps what a job hands over; fails the job with `failure` when that is set.
class KeepingSink : public JobResultSink {
 public:
  // The largest number of level frames this sink accepts. The default of 10000 is far above what
  // the short recordings here give (3 s at 20 ms are 150 frames), so frames are merged only in a
  // test that lowers it.
  int32_t MaxLevelFrames() const override { return maxFrames; }
  void TakeResults(const JobResults& handed) override {
    // Stores a copy, so that a test can look at the results after the job has released its own
    // state. It comes before the failure below, so the hand-over is on record even when the sink
    // then fails the job.
    results.push_back(handed);
    if (!failure.empty()) JobFail(failure);
  }

  int32_t maxFrames = 10000;
  std::string failure;
  std::vector<JobResults> results;
};

// The notes as the MIDI file holds them, in the order that ReadMidiNotes() gives: times in whole
// MIDI ticks of 92 samples, 240 of which the file's tempo plays in a second.
std::vector<MidiNote> AsMidiNotes(const std::vector<NoteSpan>& spans) {
  // Example: an onset at sample 33075 (1.5 s) is 33075 / 92 = 359 whole ticks, which the file
  // plays at 359 / 240 = 1.4958 s. Expected times therefore differ slightly from the sample times,
  // and the comparison needs these rounded ones.
  constexpr double kTicksPerSecond = 240;
  std::vector<MidiNote> notes;
  for (const NoteSpan& s : spans) {
    // The inner parentheses matter: the division by the tick must drop its remainder before the
    // result becomes a fraction of a second. Dividing in floating point would give times that lie
    // between ticks.
    notes.push_back({s.key, (s.onset / kSamplesPerMidiTick) / kTicksPerSecond,
                     (s.offset / kSamplesPerMidiTick) / kTicksPerSecond, s.velocity});
  }
  // Sorted after the conversion, not before: two onsets a few samples apart can fall on the same
  // tick, and then the key decides their order. Notes equal in both keep the order in which they
  // came.
  std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  return notes;
}

// A size mismatch ends only this helper, not the calling test, but it keeps the loop from reading
// past the shorter list. The tolerance of 1e-9 s absorbs floating-point noise; one tick is about
// 0.004 s, so a note that is off by one tick still fails.
void ExpectSameNotes(const std::vector<MidiNote>& found, const std::vector<MidiNote>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].key, expected[i].key) << i;
    EXPECT_NEAR(found[i].start, expected[i].start, 1e-9) << i;
    EXPECT_NEAR(found[i].end, expected[i].end, 1e-9) << i;
    EXPECT_EQ(found[i].velocity, expected[i].velocity) << i;
  }
}

// Holds one job with its flags, reporter, parameters and temporary folder. GoogleTest builds a new
// fixture for each test, so nothing carries over between tests, but within a test all of it
// persists from one RunJob() to the next.
class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() : job(flags, reporter) {
    // Possible only here: the reporter is constructed before the job it is to watch.
    reporter.Watch(&job);
    for (int32_t& level : params.levels) level = 1000;
  }

  // Fills the parameters only; the job sees the paths when RunJob() is given `params`. snprintf()
  // bounds the copy by the size of the field and always ends it with a null character, so a path
  // that is too long is cut.
  void SetPaths(const std::string& source, const std::string& target) {
    std::snprintf(params.sourcePath, sizeof params.sourcePath, "%s", source.c_str());
    std::snprintf(params.targetPath, sizeof params.targetPath, "%s", target.c_str());
  }

  // The rate goes into both the header and the synthesis. If the two differed, the file would play
  // at another pitch and length than asked for.
  std::string WriteTone(const std::string& name, int32_t rate, double seconds) {
    WavLayout layout;
    layout.sampleRate = rate;
    const std::string path = dir.File(name);
    WriteBytes(path, MakeWav(layout, SynthesizeTones({{440.0, 8000.0}}, rate, seconds, 1, 16)));
    return path;
  }

  // A4 from 0.2 s to 1.2 s, then C5 from 1.5 s to 2.3 s, in 3 s.
  std::string WriteTwoNotes(const std::string& name) {
    // The samples are made at 22050 Hz, mono, 16 bit, and the default WavLayout has to describe
    // the same format. The last two numbers of a tone are its start and its length: 1.5 s + 0.8 s
    // ends at 2.3 s.
    const std::string path = dir.File(name);
    WriteBytes(path, MakeWav(WavLayout{}, SynthesizeTones({{440.0, 8000.0, 0.2, 1.0},
                                                           {523.25, 8000.0, 1.5, 0.8}},
                                                          22050, 3.0, 1, 16)));
    return path;
  }

  TempDir dir;
  SharedFlags flags;
  RecordingReporter reporter;
  // Declared after `flags` and `reporter`: members are built in this order and destroyed in
  // reverse, so both exist for as long as the job that uses them.
  ConversionJob job;
  // Not reset between runs. A test that runs several jobs changes single fields and keeps the
  // others as the run before had them.
  JobParams params;
};

TEST_F(PipelineTest, SetTimingDerivesTheTickInSamples) {
  // A tick is its milliseconds times 22.05 samples, cut to a whole number: 7 ms give 154.35, so
  // 154. The minimum is counted in these cut ticks, 2 * 154 = 308, and zero ticks give a minimum
  // of zero.
  const struct {
    int32_t tickMs, minTicks, samplesPerTick, minSamples;
  } cases[] = {{7, 2, 154, 308}, {20, 2, 441, 882}, {200, 3, 4410, 13230}, {20, 0, 441, 0}};
  for (const auto& c : cases) {
    job.SetTiming(c.tickMs, c.minTicks);
    EXPECT_EQ(job.timing().samplesPerTick, c.samplesPerTick) << c.tickMs;
    EXPECT_EQ(job.timing().minDurationSamples, c.minSamples) << c.tickMs;
    EXPECT_EQ(job.tables().samplesPerTick, c.samplesPerTick) << "tables rebuilt";
  }
  // Kept from the tick before when it is the same, built anew when it differs: either way the
  // tables of a fresh build.
  for (int32_t tickMs : {20, 7}) {
    // The cases above ended with 20 ms, so the first round sets the same tick again and the second
    // one changes it. That order is what covers both the kept and the rebuilt tables.
    job.SetTiming(tickMs, 2);
    auto fresh = std::make_unique<NoteTables>();
    BuildNoteTables(*fresh, SamplesPerTick(tickMs));
    EXPECT_EQ(std::memcmp(job.tables().windowTicks, fresh->windowTicks, sizeof fresh->windowTicks),
              0);
    for (int i = 0; i < kNoteCount; ++i) {
      // The number of entries compared in each row follows from the window of that note, plus two.
      // What a row holds beyond them is not compared. memcmp() asks for identical bits, not for
      // values that are merely close.
      const auto used = static_cast<std::size_t>(fresh->windowTicks[i] + 2) * sizeof(double);
      ASSERT_EQ(std::memcmp(job.tables().phaseSin[i], fresh->phaseSin[i], used), 0) << tickMs;
      ASSERT_EQ(std::memcmp(job.tables().phaseCos[i], fresh->phaseCos[i], used), 0) << tickMs;
    }
  }
}

// 20 ms are 441 samples, and the minimal duration of 882 samples is two such ticks.
TEST_F(PipelineTest, ANewJobStartsAtTheDefaultTiming) {
  EXPECT_EQ(job.params().tickMs, 20);
  EXPECT_EQ(job.timing().samplesPerTick, 441);
  EXPECT_EQ(job.timing().minDurationSamples, 882);
  EXPECT_EQ(job.params().sourcePath[0], '\0');
  EXPECT_FALSE(job.holdsState());
}

TEST_F(PipelineTest, AJobWithoutOutputsRunsNothingAndFinishes) {
  // Not even the input is read: neither file exists.
  for (JobInput input : {JobInput::kRecording, JobInput::kGsFile}) {
    params.input = input;
    // Naming one member leaves the others at their defaults. MIDI is the only output that is on by
    // default, so switching it off leaves none.
    params.outputs = {.midi = false};
    // Set anew in each round: otherwise the second job would find the full progress of the first
    // one and the check below would prove nothing.
    flags.progressTotal = 100;
    flags.progressDone = 0;
    SetPaths(dir.File("none.wav"), dir.File("none.mid"));
    std::snprintf(params.gsPath, sizeof params.gsPath, "%s", dir.File("none.gs").c_str());
    EXPECT_EQ(RunJob(job, params), 0);
    EXPECT_EQ(flags.progressDone.load(), 100);
    EXPECT_FALSE(job.holdsState());
    EXPECT_EQ(flags.jobRunning.load(), 0);
  }
  // One finish for each kind of input. The absence of failures shows that the missing files were
  // never opened for reading.
  EXPECT_EQ(reporter.finished, 2);
  EXPECT_TRUE(reporter.failures.empty());
  EXPECT_TRUE(reporter.steps.empty());
  EXPECT_TRUE(dir.Entries().empty());
}

// The notes mode hands the notes and the levels of every frame over instead of writing them:
// no file.
TEST_F(PipelineTest, NotesModeHandsOverTheResultsAndWritesNothing) {
  KeepingSink sink;
  SetPaths(WriteTone("tone.wav", 22050, 1.0), dir.File("unused.mid"));
  // A sink alone is output enough for the job to do the whole analysis, although no file is asked
  // for.
  params.outputs = {.midi = false, .notes = &sink};
  EXPECT_EQ(RunJob(job, params), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tone.wav"});
  ASSERT_EQ(sink.results.size(), 1u);
  const JobResults& results = sink.results[0];
  ASSERT_EQ(results.notes.size(), 1u);
  EXPECT_EQ(results.notes[0].key, 69);
  EXPECT_EQ(results.notes[0].onset, 0);
  // One second is 50 ticks of 441 samples, that is 22050 samples numbered from 0, so the last one
  // is 22049.
  EXPECT_EQ(results.notes[0].offset, 50 * 441 - 1) << "held to the end, where the frames end";
  EXPECT_EQ(results.levels.frameCount, 50);
  EXPECT_FLOAT_EQ(*std::max_element(results.levels.levels.begin(), results.levels.levels.end()),
                  static_cast<float>(MagnitudeLevel(2000000000)));
}

// The missing input makes the job fail at reading. The order is pieced together from two moments:
// what the reporter saw during its callback, and what the flags hold after RunJob() has returned.
TEST_F(PipelineTest, AFailingStepReleasesTheStateBeforeReportingAndClearsRunningLast) {
  SetPaths(dir.File("missing.wav"), dir.File("out.mid"));
  EXPECT_EQ(RunJob(job, params), 1);
  ASSERT_EQ(reporter.failures, std::vector<std::string>{"WAV file was not read correctly."});
  EXPECT_TRUE(reporter.stateReleasedBeforeReport);
  EXPECT_EQ(reporter.runningWhileReporting, 1);
  EXPECT_EQ(flags.jobRunning.load(), 0);
  EXPECT_EQ(reporter.finished, 0);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(PipelineTest, AnUnsupportedRateIsDescribedThenRefused) {
  const std::string source = WriteTone("high.wav", 48000, 0.5);
  SetPaths(source, dir.File("out.mid"));
  ::testing::internal::CaptureStdout();
  // The file itself is valid, so its description is printed before the rate is refused. The whole
  // line is compared: 24000 samples at 48000 Hz appear as 0.50s.
  EXPECT_EQ(RunJob(job, params), 1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "WAV name:" + source + " Length: 0.50s Freq: 48000 Channels: 1  16Bit\n");
  EXPECT_EQ(reporter.failures,
            std::vector<std::string>{"Only 11025,22050,44100 Hz WAV files allowed."});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"high.wav"});
}

// The input file does not exist either, yet the failure names the tick: the timing is checked
// before the recording is opened.
TEST_F(PipelineTest, ATooShortTickFailsTheJob) {
  SetPaths(dir.File("x.wav"), dir.File("x.mid"));
  params.tickMs = 6;  // 132 samples
  EXPECT_EQ(RunJob(job, params), 1);
  EXPECT_EQ(reporter.failures,
            std::vector<std::string>{"Incorrect block size & time resolution.\n"});
}

TEST_F(PipelineTest, ACancelEndsTheJobSilentlyAndWritesNothing) {
  const std::string source = WriteTone("tone.wav", 22050, 3.0);
  SetPaths(source, dir.File("tone.mid"));
  // Set before the start, so this also shows that the job does not clear a pending request when it
  // begins.
  flags.cancelRequested = 1;
  ::testing::internal::CaptureStdout();
  // A cancelled job returns 1 like a failed one. Only the reporter tells them apart: a cancel
  // calls neither JobFailed() nor JobFinished().
  EXPECT_EQ(RunJob(job, params), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(reporter.failures.empty());
  EXPECT_EQ(reporter.finished, 0);
  EXPECT_EQ(flags.jobRunning.load(), 0);
  EXPECT_FALSE(job.holdsState());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tone.wav"});
}

// Checks a plain successful run from end to end: the return value, the order of the log texts, the
// progress and the flag at the end. The step texts are compared in full, so a changed wording or a
// swapped step fails here.
TEST_F(PipelineTest, AFinishedConversionWritesTheMidiFileAndReportsInOrder) {
  const std::string source = WriteTone("tone.wav", 22050, 3.0);
  SetPaths(source, dir.File("tone.mid"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunJob(job, params), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reporter.finished, 1);
  EXPECT_EQ(reporter.runningWhileReporting, 1) << "jobRunning is cleared after the report";
  EXPECT_EQ(flags.jobRunning.load(), 0);
  EXPECT_EQ(flags.progressDone.load(), flags.progressTotal.load());
  EXPECT_EQ(reporter.steps,
            (std::vector<std::string>{
                "WAV file read done ..\n", "Processing Wav File:\n",
                "Frequency calculations done ..\n", "Frequency corrections done ..\n",
                "Export to MidEv structure done ..\n", "Export to Mid structure done ..\n",
                "Making Mid track sequence done ..\n", "Writing Mid file done ..\n"}));
  EXPECT_TRUE(std::filesystem::exists(dir.File("tone.mid")));
}

TEST_F(PipelineTest, AnUnwritableTargetFailsNamingTheFile) {
  const std::string source = WriteTone("tone.wav", 22050, 1.0);
  // The folder is never created, so the target cannot be opened. The end of the expected message
  // is the system's own text for that error.
  const std::string target = dir.File("missing-folder/tone.mid");
  SetPaths(source, target);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunJob(job, params), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reporter.failures, std::vector<std::string>{"Can't write MIDI file " + target + ": No such file or directory."});
}

// Long enough for the job to share its steps among threads: a helper then gives the frames
// back while the job's own thread writes the file.
TEST_F(PipelineTest, AJobOnSeveralThreadsWritesTheSameFileAndEndsTheSameWay) {
  const std::string source = WriteTone("long.wav", 22050, 16.0);
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::vector<std::string>> steps;
  // One thread comes first and gives the reference for three. Each count gets its own target name,
  // so the second run cannot overwrite the file of the first.
  for (const int32_t threads : {1, 3}) {
    params.analysisThreads = threads;
    reporter.steps.clear();
    const std::string target = dir.File("long-" + std::to_string(threads) + ".mid");
    SetPaths(source, target);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunJob(job, params), 0) << threads;
    ::testing::internal::GetCapturedStdout();
    files.push_back(testing::ReadBytes(target));
    // Copied before the failing run below, which goes through the same reporter and adds steps of
    // its own.
    steps.push_back(reporter.steps);

    // The same job with a target that cannot be written fails as on one thread.
    reporter.failures.clear();
    const std::string unwritable = dir.File("missing-folder/long.mid");
    SetPaths(source, unwritable);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunJob(job, params), 1) << threads;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reporter.failures,
              std::vector<std::string>{"Can't write MIDI file " + unwritable + ": No such file or directory."})
        << threads;
    EXPECT_TRUE(reporter.stateReleasedBeforeReport) << threads;
    EXPECT_EQ(flags.jobRunning.load(), 0) << threads;
  }
  EXPECT_GT(files[0].size(), 167u) << "more than the file of no notes";
  // Byte for byte: sharing the work among threads must not change a single note. The size check
  // before it rules out that two files without notes pass as equal.
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(steps[1], steps[0]);
  // One success for each number of threads; the runs with the unwritable target do not count.
  EXPECT_EQ(reporter.finished, 2);
}

// --- The results handed to a sink ------------------------------------------------------------

TEST_F(PipelineTest, ASinkGetsTheNotesOfTheMidiFileAndTheLevelsOfTheFramesAndChangesNoByte) {
  const std::string source = WriteTwoNotes("two.wav");
  SetPaths(source, dir.File("plain.mid"));
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunJob(job, params), 0);
  KeepingSink sink;
  // 150 / 3 = 50 frames just fit the limit, so a merged frame lasts 3 * 0.02 = 0.06 s.
  sink.maxFrames = 50;  // 150 frames of 20 ms, merged by three
  // Sets this one member and keeps the rest, so MIDI stays on and the second file can be compared
  // with the first.
  params.outputs.notes = &sink;
  SetPaths(source, dir.File("with-sink.mid"));
  ASSERT_EQ(RunJob(job, params), 0);
  ::testing::internal::GetCapturedStdout();

  const std::vector<uint8_t> midi = ReadBytes(dir.File("with-sink.mid"));
  EXPECT_EQ(midi, ReadBytes(dir.File("plain.mid")));
  ASSERT_EQ(sink.results.size(), 1u);
  const JobResults& results = sink.results[0];
  // The spans are in samples and the file is in ticks, so AsMidiNotes() rounds and sorts the spans
  // as the file has them before the two are compared.
  ExpectSameNotes(ReadMidiNotes(midi), AsMidiNotes(results.notes));
  const auto hasKey = [&](int key) {
    return std::any_of(results.notes.begin(), results.notes.end(),
                       [key](const NoteSpan& n) { return n.key == key; });
  };
  EXPECT_TRUE(hasKey(69) && hasKey(72)) << "A4 and C5";

  const LevelMap& levels = results.levels;
  EXPECT_EQ(levels.frameCount, 50);
  EXPECT_DOUBLE_EQ(levels.frameSeconds, 0.06);
  EXPECT_EQ(results.analysis, Analysis::kClassic);
  EXPECT_EQ(results.timing.samplesPerTick, 441);
  EXPECT_EQ(results.timing.minDurationSamples, 882);
  EXPECT_EQ(results.timing.tickSource, TickSource::kSettings);
  // Rows of the level map count from MIDI key 24: A4 is 69 - 24 = 45 and C5 is 72 - 24 = 48.
  const int a4 = 45;
  const int c5 = 48;
  // A frame number times 0.06 s gives its start: 8 * 0.06 = 0.48 s lies within A4 (0.2 to 1.2 s),
  // and 33 * 0.06 = 1.98 s within C5 (1.5 to 2.3 s).
  const int32_t atHalfSecond = 8;   // 0.48 .. 0.54 s
  const int32_t atTwoSeconds = 33;  // 1.98 .. 2.04 s
  EXPECT_GT(levels.At(atHalfSecond, a4), levels.quiet);
  EXPECT_GT(levels.At(atHalfSecond, a4), levels.At(atHalfSecond, c5));
  EXPECT_GT(levels.At(atTwoSeconds, c5), levels.At(atTwoSeconds, a4));
  EXPECT_LE(*std::max_element(levels.levels.begin(), levels.levels.end()), levels.loud);
}

// Runs the same recording through different combinations of input and outputs and compares what
// each sink received with the first result. The jobs that start from the GS file depend on the
// first case, which writes it.
TEST_F(PipelineTest, EverySetOfOutputsHandsOverTheSameResults) {
  const std::string source = WriteTwoNotes("two.wav");
  SetPaths(source, dir.File("two.mid"));
  std::snprintf(params.gsPath, sizeof params.gsPath, "%s", dir.File("two.gs").c_str());
  std::snprintf(params.asciiPath, sizeof params.asciiPath, "%s", dir.File("two.txt").c_str());
  struct Case {
    const char* name;
    JobInput input;
    JobOutputs outputs;
  };
  // The GS file comes first, for the jobs that read it.
  const Case cases[] = {
      {"recording to MIDI and GS", JobInput::kRecording, {.gs = true}},
      {"recording to MIDI", JobInput::kRecording, {}},
      {"recording to MIDI and ASCII", JobInput::kRecording, {.ascii = true}},
      {"recording to MIDI, GS and ASCII", JobInput::kRecording, {.gs = true, .ascii = true}},
      {"recording to notes alone", JobInput::kRecording, {.midi = false}},
      {"GS file to MIDI", JobInput::kGsFile, {}},
      {"GS file to ASCII", JobInput::kGsFile, {.midi = false, .ascii = true}},
      {"GS file to notes alone", JobInput::kGsFile, {.midi = false}},
  };
  std::vector<JobResults> all;
  for (const Case& c : cases) {
    KeepingSink sink;
    params.input = c.input;
    params.outputs = c.outputs;
    // Has to follow the assignment above, which replaces all outputs. The sink lives for one round
    // only, so every round must set its own before the job runs.
    params.outputs.notes = &sink;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunJob(job, params), 0) << c.name;
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(sink.results.size(), 1u) << c.name;
    all.push_back(sink.results[0]);
  }
  // Without a sink among the outputs nothing is handed over.
  KeepingSink unused;
  params.input = JobInput::kGsFile;
  // Replacing the whole struct also drops the pointer to the last round's sink, which no longer
  // exists.
  params.outputs = {.midi = false, .ascii = true};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunJob(job, params), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(unused.results.empty());
  // Without this check, results that are all empty would count as equal.
  ASSERT_FALSE(all[0].notes.empty());
  for (const JobResults& results : all) {
    // Exact equality, for the levels as well: a spectrum saved to the GS file and read back must
    // give the same values as the analysis that wrote it.
    EXPECT_EQ(results.notes, all[0].notes);
    EXPECT_EQ(results.levels.frameCount, all[0].levels.frameCount);
    EXPECT_EQ(results.levels.levels, all[0].levels.levels);
  }
}

TEST_F(PipelineTest, FromASavedSpectrumTheResultsKeepItsStepAndTheJobsMinimalDuration) {
  SetPaths(WriteTwoNotes("two.wav"), dir.File("two.mid"));
  std::snprintf(params.gsPath, sizeof params.gsPath, "%s", dir.File("two.gs").c_str());
  params.outputs.gs = true;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunJob(job, params), 0);
  KeepingSink sink;
  params.input = JobInput::kGsFile;
  // Switches the GS output off again, so the second job reads the file without writing it, while
  // MIDI stays on by default.
  params.outputs = {.notes = &sink};
  params.tickMs = 10;  // the frames stay those of the file, 20 ms
  params.minDurationTicks = 3;
  ASSERT_EQ(RunJob(job, params), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(sink.results.size(), 1u);
  EXPECT_EQ(sink.results[0].timing.samplesPerTick, 441);
  // Two steps are in play here: the frames keep the 441 samples of the file, while the minimal
  // duration follows the 10 ms asked for, 220.5 cut to 220 samples, times 3 = 660.
  EXPECT_EQ(sink.results[0].timing.minDurationSamples, 3 * 220);
  EXPECT_EQ(sink.results[0].timing.tickSource, TickSource::kGsFile);
  EXPECT_EQ(sink.results[0].timing.tickMs, 10);
  EXPECT_DOUBLE_EQ(sink.results[0].levels.frameSeconds, 0.02);
}

TEST_F(PipelineTest, TheRefinedAnalysisHandsOverItsNotesAndItsOwnLevels) {
  SetPaths(WriteTwoNotes("two.wav"), dir.File("two.mid"));
  KeepingSink sink;
  params.outputs.notes = &sink;
  params.analysis = Analysis::kRefined;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunJob(job, params), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(sink.results.size(), 1u);
  const JobResults& results = sink.results[0];
  EXPECT_EQ(results.analysis, Analysis::kRefined);
  EXPECT_EQ(results.timing.samplesPerTick, 441);
  std::vector<int> keys;
  for (const NoteSpan& n : results.notes) keys.push_back(n.key);
  std::vector<int> fileKeys;
  for (const MidiNote& n : ReadMidiNotes(ReadBytes(dir.File("two.mid")))) fileKeys.push_back(n.key);
  // Compares the keys and their order only; the times are not checked here.
  EXPECT_EQ(keys, fileKeys);
  EXPECT_NE(std::find(keys.begin(), keys.end(), 69), keys.end()) << "A4";
  const LevelMap& levels = results.levels;
  ASSERT_GT(levels.frameCount, 0);
  // The refined analysis may have its own frame length, so the test asks only that the frames
  // together cover the 3 s recording.
  EXPECT_NEAR(levels.frameCount * levels.frameSeconds, 3.0, 0.1);
  EXPECT_LT(levels.quiet, levels.loud);
}

// The refined analysis reads through the same reader: what it refuses, the refined job refuses
// with the same text, and it writes nothing.
TEST_F(PipelineTest, TheRefinedAnalysisRefusesWhatTheClassicReaderRefuses) {
  // Building this table already writes high.wav, whereas text.wav is only named here and gets its
  // content below, before the first job runs.
  const struct {
    const char* name;
    std::string source;
    const char* failure;
  } cases[] = {
      {"missing", dir.File("missing.wav"), "WAV file was not read correctly."},
      {"not a WAV file", dir.File("text.wav"), "WAV file was not read correctly."},
      {"48000 Hz", WriteTone("high.wav", 48000, 0.5), "Only 11025,22050,44100 Hz WAV files allowed."},
  };
  WriteBytes(dir.File("text.wav"), {'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'});
  // An existing target with known content: a refused job must leave it untouched, not just avoid
  // creating a new file.
  WriteBytes(dir.File("kept.mid"), {'M', 'T', 'h', 'd'});
  params.analysis = Analysis::kRefined;
  for (const auto& c : cases) {
    reporter.failures.clear();
    SetPaths(c.source, dir.File("kept.mid"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunJob(job, params), 1) << c.name;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reporter.failures, std::vector<std::string>{c.failure}) << c.name;
    EXPECT_EQ(ReadBytes(dir.File("kept.mid")), (std::vector<uint8_t>{'M', 'T', 'h', 'd'})) << c.name;
  }
}

TEST_F(PipelineTest, ARefinedJobEndsSilentlyOnCancelAndWritesNothing) {
  const std::string source = WriteTone("tone.wav", 22050, 3.0);
  SetPaths(source, dir.File("tone.mid"));
  params.analysis = Analysis::kRefined;
  flags.cancelRequested = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunJob(job, params), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(reporter.failures.empty());
  EXPECT_EQ(reporter.finished, 0);
  EXPECT_FALSE(job.holdsState());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tone.wav"});
}

TEST_F(PipelineTest, TheRefinedAnalysisWritesNoSpectrumFiles) {
  const std::string source = WriteTone("tone.wav", 22050, 1.0);
  SetPaths(source, dir.File("tone.mid"));
  params.analysis = Analysis::kRefined;
  // Either a spectrum file among the outputs or a GS file as input is enough for a refusal, even
  // when the only output is MIDI.
  const std::pair<JobInput, JobOutputs> refused[] = {
      {JobInput::kRecording, {.gs = true}},
      {JobInput::kRecording, {.ascii = true}},
      {JobInput::kGsFile, {}},
      {JobInput::kGsFile, {.midi = false, .ascii = true}},
  };
  for (const auto& [input, outputs] : refused) {
    reporter.failures.clear();
    params.input = input;
    params.outputs = outputs;
    std::snprintf(params.gsPath, sizeof params.gsPath, "%s", dir.File("tone.gs").c_str());
    std::snprintf(params.asciiPath, sizeof params.asciiPath, "%s", dir.File("tone.txt").c_str());
    EXPECT_EQ(RunJob(job, params), 1);
    // tone.gs never exists, but the text is about the analysis and not about a missing file: the
    // combination is refused before any input is read.
    EXPECT_EQ(reporter.failures,
              std::vector<std::string>{"The refined analysis writes MIDI files only."});
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tone.wav"});
}

TEST_F(PipelineTest, ASinkThatFailsFailsTheJobWithItsText) {
  SetPaths(WriteTone("tone.wav", 22050, 1.0), dir.File("tone.mid"));
  KeepingSink sink;
  // Any text would do; the job has to pass it to the reporter unchanged.
  sink.failure = "Can't write picture /nowhere/tone.png.";
  params.outputs.notes = &sink;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunJob(job, params), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reporter.failures, std::vector<std::string>{sink.failure});
  EXPECT_TRUE(reporter.stateReleasedBeforeReport);
  EXPECT_EQ(flags.jobRunning.load(), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tone.wav"}) << "the MIDI file stays staged";
}

// A sink that presses "Cancel" when it is handed the notes: after the spectrum step, once the
// MIDI file is written.
class CancellingSink : public KeepingSink {
 public:
  explicit CancellingSink(SharedFlags& flags) : flags_(flags) {}
  // Records the results first, then asks for the cancel. `failure` is empty here, so the base
  // class returns normally and the cancel alone decides how the job ends.
  void TakeResults(const JobResults& handed) override {
    KeepingSink::TakeResults(handed);
    flags_.cancelRequested.store(true);
  }

 private:
  // The same flags that the job polls, so the request reaches it while it is still running.
  SharedFlags& flags_;
};

// The desktop program's Cancel counts during the spectrum step only; the command line's cancel
// counts up to the moment the outputs are put in place, and then no target is replaced.
TEST_F(PipelineTest, ACancelAfterTheSpectrumCountsOnlyWhereTheJobCancelsAtEveryStep) {
  SetPaths(WriteTone("tone.wav", 22050, 1.0), dir.File("tone.mid"));
  // Stands for the result of an earlier job, so that the test can tell a kept target from a
  // replaced one by its size.
  WriteBytes(dir.File("tone.mid"), {'o', 'l', 'd'});
  // The cancelled round has to come first: it leaves the old file in place for the second round to
  // replace. The other way round, the old content would be gone before the cancel is tested.
  for (const bool atEveryStep : {true, false}) {
    SCOPED_TRACE(atEveryStep ? "at every step" : "during the spectrum");
    CancellingSink sink(flags);
    // The sink of the round before left the request set, and it would stop the next job during its
    // spectrum step.
    flags.cancelRequested.store(false);
    params.outputs.notes = &sink;
    params.cancelAtEveryStep = atEveryStep;
    reporter.failures.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunJob(job, params), atEveryStep ? 1 : 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reporter.failures, std::vector<std::string>{});
    // Three bytes mean that the old content is still there. A MIDI file cannot be that short, as
    // its header chunk alone takes 14 bytes.
    EXPECT_EQ(testing::ReadBytes(dir.File("tone.mid")).size() == 3, atEveryStep);
    // Neither way of ending leaves a staged file behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"tone.mid", "tone.wav"}));
  }
}

}  // namespace
}  // namespace tono
