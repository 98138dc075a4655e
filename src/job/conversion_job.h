// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion job: parameters handed to a worker, the job context, its working state and
// the pipeline of steps that turns a recording (or a saved spectrum) into files.
//
// A job runs on one thread. RunJob() copies the parameters, derives the timing, runs the
// pipeline of their input and outputs and tells its reporter how it ended. Any step may end the job
// through JobFail() (or JobCheckCancel() in the spectrum step); the working state is then
// released before the failure is reported, and jobRunning is cleared last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/found_note.h"
#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "analysis/spectrum.h"
#include "audio/analysis_source.h"
#include "audio/wav_source.h"
#include "base/analysis_timing.h"
#include "base/job_control.h"
#include "base/job_reporter.h"
#include "base/job_settings.h"
#include "base/output_file.h"
#include "base/shared_flags.h"
#include "job/job_results.h"
#include "beats/onset_envelope.h"
#include "midi/midi_event.h"
#include "midi/tempo_map.h"
#include "midi/midi_tracks.h"
#include "midi/midi_timing.h"
#include "midi/score_settings.h"
#include "parallel/worker_team.h"

namespace tono {

// Where a job's frames come from: a recording, analysed here, or a GS file of frames saved
// before.
enum class JobInput { kRecording, kGsFile };

// What a job makes of its frames, any set of them; the pipeline runs the steps they need, in one
// order. A GS file can only be written from a recording; the refined analysis, which has no
// frames, writes the MIDI file and hands over its notes only.
//
// The classic program numbered the sets it offered: 1 MIDI; 2 MIDI and GS; 3 MIDI and ASCII;
// 4 MIDI, GS and ASCII (all from a recording); 5 MIDI and 6 ASCII alone (from a GS file).
// The notes handed to a sink with no file (the Vamp plugin's run) were the seventh.
struct JobOutputs {
  bool midi = true;    // the MIDI file at targetPath, and the note table at notesCsvPath if set
  bool gs = false;     // the spectrum as computed, before the levels, at gsPath
  bool ascii = false;  // the text dump of the corrected spectrum at asciiPath
  // Given the notes and the levels of the frames once they are found (after the MIDI file).
  JobResultSink* notes = nullptr;
};

// Everything a job is given. Filled by the front end before a job starts; the worker copies
// it, once, at its start.
struct JobParams {
  JobInput input = JobInput::kRecording;
  JobOutputs outputs;
  char sourcePath[kJobPathCapacity] = {};  // recording to convert
  // Opens the recordings that the classic reader refuses; none: they are refused.
  RecordingDecoder decoder = nullptr;
  char targetPath[kJobPathCapacity] = {};  // MIDI file to write
  char gsPath[kJobPathCapacity] = {};      // GS file to write (outputs.gs) or to read (kGsFile)
  char asciiPath[kJobPathCapacity] = {};   // ASCII dump to write (outputs.ascii)
  int32_t levels[kNoteCount] = {};      // sensitivity levels 0..1000 by note index
  int32_t tickMs = kTickMs.defaultValue;
  int32_t minDurationTicks = kMinDurationTicks.defaultValue;
  bool useDiskStore = false;  // keep the frames in a temporary file
  // Threads that compute the spectrum, the job's own included (default: one per processor
  // core); the frames are the same for every count. Callers that run several jobs at once
  // share the cores out among them.
  int32_t analysisThreads = DefaultAnalysisThreads();
  // The classic analysis, or the refined one (from a recording, to MIDI and notes only).
  Analysis analysis = Analysis::kClassic;
  MidiTiming midiTiming;     // the MIDI file's tempo and grid
  ScoreSettings score;       // tracks, instrument, metre, key; whether the tempo follows the beats
  std::string notesCsvPath;  // the note table to write beside the MIDI file; empty: none
  // The command line's rule: a cancel ends the job at any step, up to the moment its outputs are
  // put in place, so that an interrupted run replaces no target. Without it a cancel counts
  // during the spectrum step only, as "Cancel" in the desktop program always has.
  bool cancelAtEveryStep = false;
};

// What the pipeline reads and writes: the sub-records, created together and released in the
// reverse order (spectrum, event lists, tracks, the recording's sources).
struct JobState {
  // With `cancel`, the staged outputs end the job once it is set.
  JobState(bool useDiskStore, const std::atomic<bool>* cancel);

  // The job's outputs, written and waiting to be put in place together at the job's end;
  // removed when the state goes without that.
  StagedOutputs outputs;

  WavSource wav;
  // The decoder's source of a recording that the classic reader refused.
  std::unique_ptr<AnalysisSource> decoded;
  // What the spectrum reads: `wav` or `decoded`.
  AnalysisSource* input = nullptr;
  MidiTracks tracks;
  // With the tempo following the beats: what starts in each frame, and the map of the beats
  // that tracks.timing points to.
  beats::OnsetEnvelope onsets;
  std::unique_ptr<TempoMap> tempoMap;
  std::vector<double> beatSeconds;  // the beats found, in seconds of the recording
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

  // Stores the settings, makes the job's timing of them and builds the note tables for its tick
  // (unless they are built for it already).
  void SetTiming(int32_t tickMs, int32_t minDurationTicks);

  // The parameters of the last job run (the defaults before the first).
  const JobParams& params() const { return params_; }
  // The timing of the last job: of its settings, the tick a GS file's when it read one.
  const AnalysisTiming& timing() const { return timing_; }
  const NoteTables& tables() const { return tables_; }
  // Whether the working state is held: from the start of the pipeline until it is released.
  bool holdsState() const { return state_ != nullptr; }
  const JobControl& control() const { return control_; }

 private:
  friend int RunJob(ConversionJob& job, const JobParams& params);

  // Creates the working state, runs the steps that params_.input and params_.outputs need, sets
  // progressDone to progressTotal and releases the state.
  void RunPipeline();
  // Releases the working state, if any.
  void ReleaseState();

  void StepReadWav();
  // Without a GS file to write the spectrum comes out weighted by the levels already
  // (levelsDone).
  void StepSpectrum();
  void StepWriteGs();
  void StepReadGs();
  // When notes are found next, the scaling is left to the note extraction.
  void StepCorrections();
  // The note extraction: the notes in the event lists, not yet ordered.
  void StepExtractNotes();
  // The refined analysis of the recording, its notes placed on the voices, written to the MIDI
  // file and handed over, as the outputs ask.
  void StepRefinedNotes();
  // Orders and encodes the voices and writes the MIDI file and the note table. Unless a later
  // step reads the frames, a helper of `team` gives the frame store back meanwhile.
  void WriteVoices(WorkerTeam& team);
  // The layout, instrument, metre and key of params_.score in the tracks.
  void SetUpScore();
  // The onset envelope of the recording, read in a pass of its own (the refined analysis fills
  // it as it goes).
  void StepReadOnsets();
  // The beats of the onset envelope, the first downbeat among them by `notes`, and the tempo map
  // that the tracks' timing follows from then on. Without beats (a recording too short or
  // silent) the timing keeps its fixed tempo.
  void StepFollowBeats(const std::vector<FoundNote>& notes);
  // The key of the notes, when asked for, and what was found said in the score's line.
  void FindScoreKey();
  void StepAsciiDump();
  // Hands the notes and the levels of the corrected frames to params_.outputs.notes.
  void StepHandOverResults();
  // Completes `results` with what every analysis hands over alike (the timing, the beats, the
  // staged outputs) and gives them to params_.outputs.notes, which is set.
  void HandOver(JobResults& results);
  // The detail line of the minimal duration, in the settings' milliseconds.
  void LogMinimumDuration();
  void LogStorageKind();
  // Ends the job if it was cancelled and cancels at every step (params_.cancelAtEveryStep).
  void CheckCancelBetweenSteps();
  // The job's team: made by the first shared step with the `wanted` threads it can use.
  WorkerTeam& Team(int32_t wanted);

  JobControl control_;
  JobParams params_;
  AnalysisTiming timing_;
  NoteTables tables_;  // window and phase tables for the settings' tick
  std::unique_ptr<JobState> state_;
};

// Runs one job on the calling thread: sets jobRunning, copies `params` into the job, sets its
// timing, runs the pipeline of its outputs, reports the end and clears jobRunning.
// Returns 0 after a finished job, 1 after a failed or cancelled one.
int RunJob(ConversionJob& job, const JobParams& params);

}  // namespace tono
