// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion job: parameters handed to a worker, the job context, its working state and
// the pipeline of steps that turns a recording (or a saved spectrum) into files.
//
// A job runs on one thread. RunJob() copies the parameters, derives the timing, runs the
// pipeline of their mode and tells its reporter how it ended. Any step may end the job
// through JobFail() (or JobCheckCancel() in the spectrum step); the working state is then
// released before the failure is reported, and jobRunning is cleared last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "analysis/spectrum.h"
#include "audio/analysis_source.h"
#include "audio/wav_source.h"
#include "base/job_control.h"
#include "base/job_reporter.h"
#include "base/job_settings.h"
#include "base/shared_flags.h"
#include "job/job_results.h"
#include "midi/midi_event.h"
#include "midi/midi_tracks.h"
#include "midi/midi_timing.h"
#include "parallel/worker_team.h"

namespace tono {

// Pipeline modes: which steps a job runs. The desktop program runs kWavToMidi; the others add
// or read spectrum files.
enum class PipelineMode : int32_t {
  kWavToMidi = 1,
  kWavToMidiSaveGs = 2,         // also writes the spectrum as computed to a GS file
  kWavToMidiAscii = 3,          // also writes the ASCII dump of the corrected spectrum
  kWavToMidiSaveGsAscii = 4,    // both
  kGsToMidi = 5,                // the MIDI file of a saved spectrum
  kGsToAscii = 6,               // the ASCII dump of a saved spectrum, no MIDI file
  kWavToNotes = 7,              // the notes and levels to params.resultSink, no file
};

// Modes 5 and 6 convert a saved spectrum; the others read a WAV file.
inline bool ReadsGsFile(PipelineMode mode) {
  return mode == PipelineMode::kGsToMidi || mode == PipelineMode::kGsToAscii;
}

// Everything a job is given. Filled by the front end before a job starts; the worker copies
// it, once, at its start.
struct JobParams {
  PipelineMode mode = PipelineMode::kWavToMidi;
  char sourcePath[kPathCapacity] = {};  // recording to convert
  // Opens the recordings that the classic reader refuses; none: they are refused.
  RecordingDecoder decoder = nullptr;
  char targetPath[kPathCapacity] = {};  // MIDI file to write
  char gsPath[kPathCapacity] = {};      // GS file to write (modes 2, 4) or to read (5, 6)
  char asciiPath[kPathCapacity] = {};   // ASCII dump to write (modes 3, 4, 6)
  int32_t levels[kNoteCount] = {};      // sensitivity levels 0..1000 by note index
  int32_t tickMs = kTickMs.defaultValue;
  int32_t minDurationTicks = kMinDurationTicks.defaultValue;
  bool useDiskStore = false;  // keep the frames in a temporary file
  // Threads that compute the spectrum, the job's own included (default: one per processor
  // core); the frames are the same for every count. Callers that run several jobs at once
  // share the cores out among them.
  int32_t analysisThreads = DefaultAnalysisThreads();
  // When set, the modes that write a MIDI file hand it the notes and levels right after; the
  // notes mode hands them over instead of writing anything.
  JobResultSink* resultSink = nullptr;
  // The classic analysis, or the refined one (kWavToMidi and kWavToNotes only).
  Analysis analysis = Analysis::kClassic;
  MidiTiming midiTiming;     // the MIDI file's tempo and grid
  std::string notesCsvPath;  // the note table to write beside the MIDI file; empty: none
};

// What the pipeline reads and writes: the sub-records, created together and released in the
// reverse order (spectrum, event lists, tracks, the recording's sources).
struct JobState {
  explicit JobState(bool useDiskStore);

  WavSource wav;
  // The decoder's source of a recording that the classic reader refused.
  std::unique_ptr<AnalysisSource> decoded;
  // What the spectrum reads: `wav` or `decoded`.
  AnalysisSource* input = nullptr;
  MidiTracks tracks;
  MidiEventLists lists;
  Spectrum spectrum;
  // Set by the spectrum step when it applied the levels itself, with the largest magnitude.
  LevelsWhileFinishing levelsDone;
  // The largest magnitude, when the note extraction is left to scale the frames by it.
  int32_t scalePeak = 0;
  // The threads of the shared steps (the spectrum, the note extraction, the ordering and
  // encoding of the voices), kept from one to the next; made by the first of them.
  std::unique_ptr<WorkerTeam> team;
};

class ConversionJob {
 public:
  // A job that reports through `reporter` and publishes its progress in `flags`. Starts with
  // the default JobParams (empty paths, a tick of 20 ms, a minimal duration of 2 ticks).
  ConversionJob(SharedFlags& flags, JobReporter& reporter);
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // Stores the timing, derives samplesPerTick (SamplesPerTick(tickMs)) and minDurationSamples,
  // and builds the note tables for that tick (unless they are built for it already).
  void SetTiming(int32_t tickMs, int32_t minDurationTicks);

  // The parameters of the last job run (the defaults before the first).
  const JobParams& params() const { return params_; }
  int32_t samplesPerTick() const { return samplesPerTick_; }
  int32_t minDurationSamples() const { return minDurationSamples_; }
  const NoteTables& tables() const { return tables_; }
  // Whether the working state is held: from the start of the pipeline until it is released.
  bool holdsState() const { return state_ != nullptr; }
  const JobControl& control() const { return control_; }

 private:
  friend int RunJob(ConversionJob& job, const JobParams& params);

  // Creates the working state, runs the steps of params_.mode, sets progressDone to
  // progressTotal and releases the state.
  void RunPipeline();
  // Releases the working state, if any.
  void ReleaseState();

  void StepReadWav();
  // With `withLevels` the spectrum comes out weighted by the levels already (levelsDone).
  void StepSpectrum(bool withLevels);
  void StepWriteGs();
  void StepReadGs();
  // With `notesFollow` the scaling is left to the note extraction.
  void StepCorrections(bool notesFollow);
  // The note extraction alone: the notes in the event lists, not yet ordered.
  void StepExtractNotes();
  // With `framesFollow` a later step reads the frames, so they stay until the job ends.
  void StepNotesToMidi(bool framesFollow);
  // The refined analysis of the recording, its notes placed on the voices, written to the MIDI
  // file when `writeMidi`, and handed to params_.resultSink, if set.
  void StepRefinedNotes(bool writeMidi);
  // Orders and encodes the voices and writes the MIDI file; with `releaseStore` a helper of
  // `team` gives the frame store back meanwhile.
  void WriteVoices(WorkerTeam& team, bool releaseStore);
  void StepAsciiDump();
  // Hands the notes and the levels of the corrected frames to params_.resultSink, if set.
  void StepHandOverResults();
  void LogStorageKind();
  // The job's team: made by the first shared step with the `wanted` threads it can use.
  WorkerTeam& Team(int32_t wanted);

  JobControl control_;
  JobParams params_;
  int32_t samplesPerTick_ = 0;
  int32_t minDurationSamples_ = 0;
  NoteTables tables_;  // window and phase tables for samplesPerTick_
  std::unique_ptr<JobState> state_;
};

// Runs one job on the calling thread: sets jobRunning, copies `params` into the job, sets its
// timing, runs the pipeline of params.mode, reports the end and clears jobRunning.
// Returns 0 after a finished job, 1 after a failed or cancelled one.
int RunJob(ConversionJob& job, const JobParams& params);

}  // namespace tono
