// The conversion job: parameters handed to a worker, the job context, its working state and
// the pipeline of steps that turns a recording (or a saved spectrum) into files.
//
// A job runs on one thread. RunJob() copies the parameters, derives the timing, runs the
// pipeline of the given mode and tells its reporter how it ended. Any step may end the job
// through JobFail() (or JobCheckCancel() in the spectrum step); the working state is then
// released before the failure is reported, and jobRunning is cleared last.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/frame_store.h"
#include "analysis/note_tables.h"
#include "analysis/spectrum.h"
#include "audio/wav_source.h"
#include "base/job_control.h"
#include "base/job_reporter.h"
#include "base/job_settings.h"
#include "base/shared_flags.h"
#include "midi/mid_ev.h"
#include "midi/mid_tracks.h"
#include "parallel/worker_team.h"

namespace tono {

// Filled by the front end before a job starts; the worker only reads it, once, at its start.
struct JobParams {
  char sourcePath[kPathCapacity] = {};  // WAV file to convert
  char targetPath[kPathCapacity] = {};  // MIDI file to write
  int32_t levels[kNoteCount] = {};      // sensitivity levels 0..1000 by note index
  int32_t tickMs = kTickMs.defaultValue;
  int32_t minDurationTicks = kMinDurationTicks.defaultValue;
};

// What the pipeline reads and writes: the sub-records, created together and released in the
// reverse order (spectrum, event lists, tracks, WAV source).
struct JobState {
  explicit JobState(bool useDiskStore);

  WavSource wav;
  MidTracks tracks;
  MidEvLists lists;
  Spectrum spectrum;
  // Set by the spectrum step when it applied the levels itself, with the largest magnitude.
  LevelsWhileFinishing levelsDone;
  // The largest magnitude, when the note extraction is left to scale the frames by it.
  int32_t scalePeak = 0;
  // The threads of the shared steps (the spectrum, the note extraction, the ordering and
  // encoding of the voices), kept from one to the next; made by the first of them.
  std::unique_ptr<WorkerTeam> team;
};

// Pipeline modes. 1 is the desktop program's conversion; 2 to 6 add or read spectrum files.
enum PipelineMode : int32_t {
  kModeWavToMidi = 1,
  kModeWavToMidiSaveGs = 2,
  kModeWavToMidiAscii = 3,
  kModeWavToMidiSaveGsAscii = 4,
  kModeGsToMidi = 5,
  kModeGsToAscii = 6,
};

class ConversionJob {
 public:
  // A job that reports through `reporter` and publishes its progress in `flags`. Starts with
  // empty paths, a tick of 20 ms and a minimal duration of 2 ticks.
  ConversionJob(SharedFlags& flags, JobReporter& reporter);
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // Stores the timing, derives samplesPerTick (= tickMs * 22050 / 1000) and
  // minDurationSamples, and rebuilds the note tables for that tick.
  void SetTiming(int32_t tickMs, int32_t minDurationTicks);
  // Creates the working state, runs the steps of `mode`, sets progressDone to progressTotal
  // and releases the state. Any other mode runs no step.
  void RunPipeline(int32_t mode);
  // Releases the working state, if any.
  void ReleaseState();

  char sourcePath[kPathCapacity] = {};
  char midiPath[kPathCapacity] = {};
  char gsPath[kPathCapacity] = {};
  char asciiPath[kPathCapacity] = {};
  std::unique_ptr<JobState> state;
  int32_t tickMs = 0;
  int32_t minDurationTicks = 0;
  int32_t samplesPerTick = 0;
  int32_t minDurationSamples = 0;

  // Job-wide values kept beside the job.
  int32_t activeLevels[kNoteCount] = {};
  char traceText[256] = {};
  int32_t gsReadResult = 0;
  bool useDiskStore = false;  // keep the frames in a temporary file
  NoteTables tables;          // window and phase tables for samplesPerTick
  // Threads that compute the spectrum, the job's own included (default: one per processor
  // core); the frames are the same for every count. Callers that run several jobs at once
  // share the cores out among them.
  int32_t analysisThreads = DefaultAnalysisThreads();

  JobControl control;

 private:
  void StepReadWav();
  // With `withLevels` the spectrum comes out weighted by the levels already (levelsDone).
  void StepSpectrum(bool withLevels);
  void StepWriteGs();
  void StepReadGs();
  // With `notesFollow` the scaling is left to the note extraction.
  void StepCorrections(bool notesFollow);
  // With `framesFollow` a later step reads the frames, so they stay until the job ends.
  void StepNotesToMidi(bool framesFollow);
  void StepAsciiDump();
  void LogStorageKind();
  // The job's team: made by the first shared step with the `wanted` threads it can use.
  WorkerTeam& Team(int32_t wanted);
};

// Runs one job on the calling thread: sets jobRunning, copies `params` (levels, source and
// target paths), calls SetTiming and RunPipeline(mode), reports the end and clears jobRunning.
// gsPath, asciiPath and useDiskStore are taken from `job` as the caller set them.
// Returns 0 after a finished job, 1 after a failed or cancelled one.
int RunJob(ConversionJob& job, const JobParams& params, int32_t mode);

}  // namespace tono
