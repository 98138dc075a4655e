// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the conversion pipeline and the one order in which a job's outputs run them.
#include <cstdio>
#include <exception>
#include <numeric>

#include "analysis/corrections.h"
#include "analysis/spectrum.h"
#include "base/job_abort.h"
#include "beats/beat_tracker.h"
#include "beats/downbeat.h"
#include "job/conversion_job.h"
#include "midi/key_signature.h"
#include "midi/midi_file.h"
#include "midi/note_extraction.h"
#include "midi/note_spans.h"
#include "midi/note_voices.h"
#include "midi/notes_csv.h"
#include "midi/track_layout.h"
#include "midi/voice_tracks.h"
#include "refined/recording_notes.h"
#include "spectrum_files/ascii_dump.h"
#include "spectrum_files/gs_file.h"

namespace tono {

// Carries one job from its input to its output files, with all intermediate data kept in state_.
// The classic route reads a recording or a GS file into the spectrum, corrects it and extracts
// notes from it; the refined route finds its notes straight from the recording in
// StepRefinedNotes(). For a MIDI output both end in WriteVoices(), which encodes the note lists
// and writes the file. Each step reads what earlier ones left in state_, so their order is fixed.
// Files are staged as they are written and replace their targets in a single call near the end,
// which a step that throws keeps from running.
void ConversionJob::RunPipeline() {
  state_ = std::make_unique<JobState>(
      params_.useDiskStore, params_.cancelAtEveryStep ? &control_.flags.cancelRequested : nullptr);
  state_->tracks.timing = params_.midiTiming;
  const JobOutputs& outputs = params_.outputs;
  const bool fromRecording = params_.input == JobInput::kRecording;
  const bool refined = params_.analysis == Analysis::kRefined;
  // Both checks come before any input is read, so a combination that cannot work costs no analysis
  // time.
  if (refined && (!fromRecording || outputs.gs || outputs.ascii)) {
    JobFail("The refined analysis writes MIDI files only.");
  }
  if (outputs.gs && !fromRecording) JobFail("A GS file is saved from a recording only.");
  const bool findsNotes = outputs.midi || outputs.notes != nullptr;
  if (findsNotes || outputs.gs || outputs.ascii) {
    if (!fromRecording) {
      StepReadGs();
    } else {
      StepReadWav();
      if (!refined) StepSpectrum();
    }
    if (outputs.gs) StepWriteGs();  // the spectrum as computed, before the corrections
    if (refined) {
      StepRefinedNotes();
    } else {
      StepCorrections();
      if (findsNotes) StepExtractNotes();
      // The beats come after the extraction, because finding the downbeat needs the notes, and
      // before WriteVoices(), because the tempo track is written from the tempo map.
      if (findsNotes && params_.score.followBeats) {
        StepReadOnsets();
        std::vector<FoundNote> found;
        for (const NoteSpan& span : NoteSpansOf(state_->lists)) {
          found.push_back({span.onset, span.offset, span.key, static_cast<float>(span.velocity)});
        }
        StepFollowBeats(found);
      }
      // outputs.midi implies findsNotes, so StepExtractNotes() has already made the team
      // dereferenced here. WriteVoices() destroys it, and the two steps below run without one.
      if (outputs.midi) WriteVoices(*state_->team);
      StepHandOverResults();
      if (outputs.ascii) StepAsciiDump();
    }
  }
  // Only a warning: the file has been written by now, with its tempo track, and still goes into
  // place.
  if (outputs.midi && !HoldsNotes(state_->lists)) {
    control_.Warn("No notes found: the MIDI file holds none.");
  }
  // Every output is written: they replace their targets together.
  state_->outputs.PutInPlace();
  // Whatever the steps counted, the progress ends at exactly its total.
  control_.flags.progressDone.store(control_.flags.progressTotal.load());
  ReleaseState();
}

void ConversionJob::LogStorageKind() {
  control_.LogDetail(params_.useDiskStore ? "Temporary data is on Disk\n" : "Temporary data is in Memory\n");
}

void ConversionJob::CheckCancelBetweenSteps() {
  if (params_.cancelAtEveryStep) control_.CheckCancel();
}

void ConversionJob::StepReadWav() {
  CheckCancelBetweenSteps();
  WavSource& wav = state_->wav;
  const bool classic = wav.WavOpen(params_.sourcePath) == WavOpenResult::kOpened;
  // What the classic reader takes it reads, as it always has. Every other file goes to the
  // decoder, if the front end gave one; it refuses what it cannot read, with its reason.
  if (params_.decoder != nullptr && !(classic && WavSource::RateConverted(wav.sampleRate))) {
    // The classic reader may still hold the file open when only its rate was refused, so it lets
    // go before the decoder opens the same path.
    wav.WavClose();
    state_->decoded = params_.decoder(params_.sourcePath);
    // input only borrows the decoder's object; state_->decoded owns it and has to outlive every
    // use of input.
    state_->input = state_->decoded.get();
    control_.LogStep("WAV file read done ..\n");
    control_.reporter.WavInformation(state_->input->InformationLine().c_str());
    return;
  }
  // With a decoder given, this point is reached only by a file that the classic reader opened, so
  // this failure belongs to jobs without one.
  if (!classic) JobFail(kWavNotRead);
  control_.LogStep("WAV file read done ..\n");
  control_.reporter.WavInformation(wav.InformationLine().c_str());
  // The information line comes first, so a refused rate is still described.
  if (!WavSource::RateConverted(wav.sampleRate)) {
    JobFail("Only 11025,22050,44100 Hz WAV files allowed.");
  }
  // The note steps compare input with this address to tell the classic reader's samples from a
  // decoder's.
  state_->input = &wav;
}

void ConversionJob::StepSpectrum() {
  CheckCancelBetweenSteps();
  char trace[64];
  std::snprintf(trace, sizeof trace, "Time resolution is %d ms\n", params_.tickMs);
  control_.LogDetail(trace);
  LogStorageKind();
  control_.LogStep("Processing Wav File:\n");
  // Without a spectrum file to write first, the frames are weighted by the levels as they are
  // finished.
  LevelsWhileFinishing* levels = nullptr;
  // A GS file has to hold the spectrum before the corrections, so with outputs.gs the pointer
  // stays null and StepCorrections() applies the levels after the file is written.
  if (!params_.outputs.gs) {
    state_->levelsDone.levels = params_.levels;
    levels = &state_->levelsDone;
  }
  WorkerTeam& team =
      Team(SpectrumThreads(*state_->input, tables_.samplesPerTick, params_.analysisThreads));
  ComputeSpectrumOnTeam(state_->spectrum, *state_->input, tables_, control_, team, levels);
  control_.LogStep("Frequency calculations done ..\n");
}

void ConversionJob::StepWriteGs() {
  CheckCancelBetweenSteps();
  WriteGsFile(state_->spectrum, params_.gsPath, &state_->outputs);
  control_.LogStep("GS file write done ..\n");
}

void ConversionJob::StepReadGs() {
  CheckCancelBetweenSteps();
  const GsReadResult read = ReadGsFile(state_->spectrum, params_.gsPath);
  if (read == GsReadResult::kNotRead) JobFail("GS file was not read correctly.");
  if (read == GsReadResult::kWrongVersion) JobFail("GS file version incorrect.");
  // The frames keep the tick they were computed with; -d still counts the settings' ticks.
  timing_ = timing_.WithGsFileTick(state_->spectrum.samplesPerTick);
  LogStorageKind();
  control_.LogStep("GS file read done ..\n");
}

void ConversionJob::StepCorrections() {
  CheckCancelBetweenSteps();
  Spectrum& spectrum = state_->spectrum;
  // Valid only if the levels were applied while the frames were finished; otherwise the branch
  // below replaces it.
  int32_t peak = state_->levelsDone.largest;
  // The levels must be applied once only. A spectrum read from a GS file or just saved to one has
  // not had them yet. The peak is measured after the weighting, since the weighting changes the
  // magnitudes.
  if (!state_->levelsDone.applied) {
    ApplyLevels(spectrum, params_.levels, params_.analysisThreads);
    peak = LargestMagnitude(spectrum, params_.analysisThreads);
  }
  // The note extraction scales each frame right before it reads it; anything after it finds
  // every frame scaled.
  if (params_.outputs.midi || params_.outputs.notes != nullptr) {
    state_->scalePeak = peak;
  } else {
    // Reached when only a GS or ASCII file is wanted: no extraction follows that would scale the
    // frames.
    ScaleToPeak(spectrum, peak, params_.analysisThreads);
  }
  control_.LogStep("Frequency corrections done ..\n");
}

void ConversionJob::LogMinimumDuration() {
  char trace[64];
  // Counted in the settings' ticks, even after a GS file brought its own: 5 ticks of 10 ms are
  // logged as 50 ms.
  std::snprintf(trace, sizeof trace, "Minimum note duration is %d ms \n",
                params_.minDurationTicks * params_.tickMs);
  control_.LogDetail(trace);
}

// Needs a sink: both callers return early when outputs.notes is null. results.outputs points into
// state_, so it is good only while the job's state lives.
void ConversionJob::HandOver(JobResults& results) {
  results.timing = timing_;
  results.beatSeconds = state_->beatSeconds;
  results.outputs = &state_->outputs;
  params_.outputs.notes->TakeResults(results);
  control_.LogStep("Handing over the notes done ..\n");
}

void ConversionJob::StepExtractNotes() {
  CheckCancelBetweenSteps();
  LogMinimumDuration();
  WorkerTeam& team = Team(NoteExtractionThreads(state_->spectrum, params_.analysisThreads));
  ExtractNotes(state_->spectrum, state_->lists, timing_.minDurationSamples, team,
               state_->scalePeak);
  control_.LogStep("Export to MidEv structure done ..\n");
}

void ConversionJob::StepRefinedNotes() {
  CheckCancelBetweenSteps();
  LogMinimumDuration();
  control_.LogStep("Processing Wav File:\n");
  // The classic reader widens 8-bit samples by 32 only: brought to the 16-bit scale, the same
  // sound gives the same notes at either width.
  const WavSource& wav = state_->wav;
  // 32 times 8 is 256, the ratio between the two widths: an 8-bit step of 1 arrives as 32 and is
  // scaled to 256. Samples from a decoder keep their scale.
  const float scale = state_->input == &wav && wav.bytesPerSample == 1 ? 8.0f : 1.0f;
  JobResultSink* sink = params_.outputs.notes;
  JobResults results;
  beats::OnsetEnvelope& onsets = state_->onsets;
  refined::FrameWatch watch;
  // The onsets are gathered during the note analysis itself, which spares this route the second
  // pass of StepReadOnsets(). Without beats to follow, watch stays empty.
  if (params_.score.followBeats) {
    watch = [&onsets](const float* amplitudes) { onsets.AddFrame(amplitudes); };
  }
  WorkerTeam& team =
      Team(refined::RefinedThreads(state_->input->AnalysisSamples(), params_.analysisThreads));
  const std::vector<FoundNote> notes = refined::RecordingNotes(
      *state_->input, scale, params_.levels, control_, sink != nullptr ? &results.levels : nullptr,
      sink != nullptr ? sink->MaxLevelFrames() : 0, {}, watch, &team);
  control_.LogStep("Refined note analysis done ..\n");
  // Has to precede the placing of the notes, which reads tracks.timing and with it the tempo map
  // set here.
  if (params_.score.followBeats) StepFollowBeats(notes);
  PlaceNotesOnVoices(notes, timing_.samplesPerTick, timing_.minDurationSamples, state_->tracks.timing,
                     state_->lists);
  control_.LogStep("Export to MidEv structure done ..\n");
  // The team behind this reference is gone when the call returns, so nothing below may use it.
  if (params_.outputs.midi) WriteVoices(team);
  if (sink == nullptr) return;
  results.notes = NoteSpansOf(state_->lists);
  // The lists were filled under tracks.timing, so the times go back through the same timing before
  // the sink gets them. The classic route hands its spans over unchanged.
  for (NoteSpan& span : results.notes) {
    span.onset = RecordingTime(span.onset, state_->tracks.timing);
    span.offset = RecordingTime(span.offset, state_->tracks.timing);
  }
  results.analysis = Analysis::kRefined;
  HandOver(results);
}

void ConversionJob::StepReadOnsets() {
  const WavSource& wav = state_->wav;
  const float scale = state_->input == &wav && wav.bytesPerSample == 1 ? 8.0f : 1.0f;
  beats::OnsetEnvelope& onsets = state_->onsets;
  // Runs the refined analysis for its frame amplitudes alone: the notes it returns are dropped,
  // and those of the classic extraction stand.
  refined::RecordingNotes(*state_->input, scale, params_.levels, control_, nullptr, 0, {},
                          [&onsets](const float* amplitudes) { onsets.AddFrame(amplitudes); });
  control_.LogStep("Onsets for the beats done ..\n");
}

void ConversionJob::StepFollowBeats(const std::vector<FoundNote>& notes) {
  const beats::TrackedBeats tracked =
      beats::TrackBeats(state_->onsets.strengths(), refined::kFrameSeconds);
  // One beat alone has no length to take a tempo from. Returning here leaves tempoMap as it was,
  // and the beats are not handed over.
  if (tracked.seconds.size() < 2) {
    control_.LogDetail("No beats found: the tempo stays fixed\n");
    return;
  }
  const int32_t barTicks = params_.score.meter.BarTicks(kTicksPerQuarter);
  // The number of quarter-note beats after which a bar line falls on a beat again. A bar of 4
  // quarters gives 4; a bar of 3.5 quarters shares half a quarter with the beat and gives 7, which
  // is two bars.
  const int32_t beatsPerBarLine = barTicks / std::gcd(barTicks, kTicksPerQuarter);
  const int32_t downbeat = beats::FindDownbeat(tracked.seconds, notes, beatsPerBarLine);
  state_->tempoMap =
      std::make_unique<TempoMap>(TempoMap::FromBeats(tracked.seconds, downbeat, barTicks));
  // A borrowed pointer: state_->tempoMap must stay in place for as long as tracks.timing is read.
  state_->tracks.timing.tempoMap = state_->tempoMap.get();
  state_->beatSeconds = tracked.seconds;
  control_.LogStep("Beat tracking done ..\n");
}

void ConversionJob::SetUpScore() {
  MidiTracks& tracks = state_->tracks;
  const ScoreSettings& score = params_.score;
  // A layout chosen in the settings wins; otherwise the analysis decides.
  tracks.layout = score.tracks.value_or(params_.analysis == Analysis::kRefined
                                            ? TrackLayout::kSingle
                                            : TrackLayout::kVoices);
  tracks.program = score.program;
  tracks.timeSigNumerator = score.meter.beats;
  tracks.timeSigUnit = score.meter.unit;
  tracks.key = score.key;
}

// Runs between the encoding and BuildMidiFile(), which writes tracks.key into the tempo track; a
// key found any later would miss the file.
void ConversionJob::FindScoreKey() {
  const ScoreSettings& score = params_.score;
  MidiTracks& tracks = state_->tracks;
  if (score.findKey) tracks.key = FindKey(FileNotes(state_->lists, tracks));
  // A given key at a fixed tempo only repeats the settings, so no score line is reported.
  if (!score.findKey && !score.followBeats) return;
  char line[160];
  const std::string key = KeyName(tracks.key);
  if (tracks.timing.tempoMap) {
    std::snprintf(line, sizeof line, "Score: tempo %.1f bpm (following the beats), meter %d/%d, key %s%s\n",
                  tracks.timing.tempoMap->MeanBpm(), score.meter.beats, score.meter.unit,
                  key.c_str(), score.findKey ? " (found)" : "");
  } else {
    std::snprintf(line, sizeof line, "Score: tempo %d bpm%s, meter %d/%d, key %s%s\n",
                  tracks.timing.bpm, score.followBeats ? " (no beats found)" : "",
                  score.meter.beats, score.meter.unit, key.c_str(),
                  score.findKey ? " (found)" : "");
  }
  control_.reporter.ScoreInformation(line);
}

void ConversionJob::WriteVoices(WorkerTeam& team) {
  CheckCancelBetweenSteps();
  // The ASCII dump and the level map still read the frames after this method, and a team of one
  // has no worker 1 to do the release.
  const bool releaseStore =
      !params_.outputs.ascii && params_.outputs.notes == nullptr && team.size() > 1;
  SetUpScore();
  OrderAndEncodeVoices(state_->lists, state_->tracks, team);
  FindScoreKey();
  control_.LogStep("Export to Mid structure done ..\n");
  // Made before the store can go: while a helper gives the store back, the system holds up
  // this thread's faults into fresh memory.
  BuildMidiFile(state_->tracks);
  control_.LogStep("Making Mid track sequence done ..\n");
  // Unless a later step reads the frames, a helper gives the store back while this thread
  // writes the file: the release of a long recording's store takes a millisecond.
  std::exception_ptr failure;
  team.Run([&](int32_t worker) {
    if (worker == 0) {
      // The exception is carried out of the worker function and thrown again once the team is
      // gone. Only worker 0 sets failure, so it needs no lock.
      try {
        WriteMidiFile(state_->tracks, params_.targetPath, &state_->outputs);
        control_.LogStep("Writing Mid file done ..\n");
      } catch (...) {
        failure = std::current_exception();
      }
    } else if (worker == 1 && releaseStore) {
      state_->spectrum.ReleaseStore();
    }
  });
  // The last shared step: the cores are free for what follows.
  state_->team.reset();
  if (failure) std::rethrow_exception(failure);
  // Comes after the rethrow, so a failed MIDI file leaves no note table either.
  if (!params_.notesCsvPath.empty()) {
    WriteNotesCsv(FileNotes(state_->lists, state_->tracks), state_->tracks.timing,
                  params_.notesCsvPath, &state_->outputs);
    control_.LogStep("Writing note table done ..\n");
  }
}

// The first caller fixes the size: if StepSpectrum() asked for 4 threads, a later request for 8
// still gets the team of 4. Only after WriteVoices() resets the team would a call build a new one.
WorkerTeam& ConversionJob::Team(int32_t wanted) {
  if (!state_->team) state_->team = std::make_unique<WorkerTeam>(wanted);
  return *state_->team;
}

void ConversionJob::StepHandOverResults() {
  CheckCancelBetweenSteps();
  JobResultSink* sink = params_.outputs.notes;
  if (sink == nullptr) return;
  JobResults results;
  results.notes = NoteSpansOf(state_->lists);
  results.levels = LevelMapOf(state_->spectrum, sink->MaxLevelFrames());
  HandOver(results);
}

void ConversionJob::StepAsciiDump() {
  CheckCancelBetweenSteps();
  // The frames are corrected and scaled by now, either by StepCorrections() or one by one during
  // the extraction.
  WriteAsciiDump(state_->spectrum, params_.asciiPath, &state_->outputs);
  control_.LogStep("Writing ASCII file done ..\n");
}

}  // namespace tono
