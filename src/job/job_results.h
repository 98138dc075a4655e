// SPDX-License-Identifier: GPL-3.0-or-later
// What a finished analysis found, handed to whoever makes a table or a picture of it: plain data
// that any analysis can fill, so that the front ends' drawing needs to know none of them.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/level_map.h"
#include "base/analysis_timing.h"
#include "base/job_settings.h"
#include "base/output_file.h"
#include "midi/note_spans.h"

namespace tono {

struct JobResults {
  std::vector<NoteSpan> notes;  // the notes of the MIDI file, by onset, then key
  LevelMap levels;              // what the notes were found in
  Analysis analysis = Analysis::kClassic;
  // The beats found in the recording (seconds, increasing) when the tempo follows them.
  std::vector<double> beatSeconds;
  // The tick of the frames that the notes were found in (a saved spectrum keeps its own), and
  // how long a note had to last to be written.
  AnalysisTiming timing;
  // Where a sink stages the files it writes: they are put in place with the job's own, or not at
  // all. None: a sink that writes puts its files in place at once.
  StagedOutputs* outputs = nullptr;
};

// Given the results once the MIDI file is written (with no MIDI file, in its place), on the job's
// thread. A failure ends the job through JobFail() with its own text.
class JobResultSink {
 public:
  virtual ~JobResultSink() = default;
  // The most level frames the sink can use: longer spectra are merged down to this many.
  virtual int32_t MaxLevelFrames() const = 0;
  virtual void TakeResults(const JobResults& results) = 0;
};

}  // namespace tono
