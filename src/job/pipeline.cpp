// The steps of the conversion pipeline and the order in which each mode runs them.
#include <cstdio>
#include <exception>

#include "analysis/corrections.h"
#include "analysis/spectrum.h"
#include "base/job_abort.h"
#include "job/conversion_job.h"
#include "midi/midi_file.h"
#include "midi/note_extraction.h"
#include "midi/voice_tracks.h"
#include "spectrum_files/ascii_dump.h"
#include "spectrum_files/gs_file.h"

namespace tono {

void ConversionJob::RunPipeline(int32_t mode) {
  state = std::make_unique<JobState>(useDiskStore);
  switch (mode) {
    case kModeWavToMidi:
      StepReadWav();
      StepSpectrum(true);
      StepCorrections(true);
      StepNotesToMidi(false);
      break;
    case kModeWavToMidiSaveGs:
      StepReadWav();
      StepSpectrum(false);
      StepWriteGs();  // the spectrum as computed, before the corrections
      StepCorrections(true);
      StepNotesToMidi(false);
      break;
    case kModeWavToMidiAscii:
      StepReadWav();
      StepSpectrum(true);
      StepCorrections(true);
      StepNotesToMidi(true);
      StepAsciiDump();
      break;
    case kModeWavToMidiSaveGsAscii:
      StepReadWav();
      StepSpectrum(false);
      StepWriteGs();
      StepCorrections(true);
      StepNotesToMidi(true);
      StepAsciiDump();
      break;
    case kModeGsToMidi:
      StepReadGs();
      StepCorrections(true);
      StepNotesToMidi(false);
      break;
    case kModeGsToAscii:
      StepReadGs();
      StepCorrections(false);
      StepAsciiDump();
      break;
    default:
      break;
  }
  control.flags.progressDone.store(control.flags.progressTotal.load());
  ReleaseState();
}

void ConversionJob::LogStorageKind() {
  control.LogDetail(useDiskStore ? "Temporary data is on Disk\n" : "Temporary data is in Memory\n");
}

void ConversionJob::StepReadWav() {
  WavSource& wav = state->wav;
  if (wav.WavOpen(sourcePath) != 0) JobFail("WAV file was not read correctly.");
  control.LogStep("WAV file read done ..\n");
  wav.WavPrintInfo();
  // The information line comes first, so a refused rate is still described.
  if (wav.sampleRate != 22050 && wav.sampleRate != 11025 && wav.sampleRate != 44100) {
    JobFail("Only 11025,22050,44100 Hz WAV files allowed.");
  }
}

void ConversionJob::StepSpectrum(bool withLevels) {
  state->spectrum.samplesPerTick = samplesPerTick;
  std::snprintf(traceText, sizeof traceText, "Time resolution is %d ms\n", tickMs);
  control.LogDetail(traceText);
  LogStorageKind();
  control.LogStep("Processing Wav File:\n");
  // Without a spectrum file to write first, the frames are weighted by the levels as they are
  // finished.
  LevelsWhileFinishing* levels = nullptr;
  if (withLevels) {
    state->levelsDone.levels = activeLevels;
    levels = &state->levelsDone;
  }
  WorkerTeam& team = Team(SpectrumThreads(state->wav, samplesPerTick, analysisThreads));
  ComputeSpectrumOnTeam(BestSimdLevel(), state->spectrum, state->wav, tables, control, team,
                        levels);
  control.LogStep("Frequency calculations done ..\n");
}

void ConversionJob::StepWriteGs() {
  WriteGsFile(state->spectrum, gsPath);
  control.LogStep("GS file write done ..\n");
}

void ConversionJob::StepReadGs() {
  gsReadResult = ReadGsFile(state->spectrum, gsPath);
  if (gsReadResult == 1) JobFail("GS file was not read correctly.");
  if (gsReadResult == 2) JobFail("GS file version incorrect.");
  LogStorageKind();
  control.LogStep("GS file read done ..\n");
}

void ConversionJob::StepCorrections(bool notesFollow) {
  Spectrum& spectrum = state->spectrum;
  int32_t peak = state->levelsDone.largest;
  if (!state->levelsDone.applied) {
    ApplyLevels(spectrum, activeLevels, analysisThreads);
    peak = LargestMagnitude(spectrum, analysisThreads);
  }
  // The note extraction scales each frame right before it reads it; anything after it finds
  // every frame scaled.
  if (notesFollow) {
    state->scalePeak = peak;
  } else {
    ScaleToPeak(spectrum, peak, analysisThreads);
  }
  control.LogStep("Frequency corrections done ..\n");
}

void ConversionJob::StepNotesToMidi(bool framesFollow) {
  std::snprintf(traceText, sizeof traceText, "Minimum note duration is %d ms \n",
                minDurationTicks * tickMs);
  control.LogDetail(traceText);
  WorkerTeam& team = Team(NoteExtractionThreads(state->spectrum, analysisThreads));
  ExtractNotes(state->spectrum, state->lists, minDurationSamples, team, state->scalePeak);
  control.LogStep("Export to MidEv structure done ..\n");
  OrderAndEncodeVoices(state->lists, state->tracks, team);
  control.LogStep("Export to Mid structure done ..\n");
  // Made before the store can go: while a helper gives the store back, the system holds up
  // this thread's faults into fresh memory.
  BuildMidiFile(state->tracks);
  control.LogStep("Making Mid track sequence done ..\n");
  // Unless a later step reads the frames, a helper gives the store back while this thread
  // writes the file: the release of a long recording's store takes a millisecond.
  const bool releaseBeside = !framesFollow && team.size() > 1;
  std::exception_ptr failure;
  team.Run([&](int32_t worker) {
    if (worker == 0) {
      try {
        WriteMidiFile(state->tracks, midiPath);
        control.LogStep("Writing Mid file done ..\n");
      } catch (...) {
        failure = std::current_exception();
      }
    } else if (worker == 1 && releaseBeside) {
      state->spectrum.ReleaseStore();
    }
  });
  // The last shared step: the cores are free for what follows.
  state->team.reset();
  if (failure) std::rethrow_exception(failure);
}

WorkerTeam& ConversionJob::Team(int32_t wanted) {
  if (!state->team) state->team = std::make_unique<WorkerTeam>(wanted);
  return *state->team;
}

void ConversionJob::StepAsciiDump() {
  WriteAsciiDump(state->spectrum, asciiPath);
  control.LogStep("Writing ASCII file done ..\n");
}

}  // namespace tono
