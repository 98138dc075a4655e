// What a finished analysis found, handed to whoever makes a table or a picture of it: plain data
// that any analysis can fill, so that the front ends' drawing needs to know none of them.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/level_map.h"
#include "midi/note_spans.h"

namespace tono {

struct JobResults {
  std::vector<NoteSpan> notes;  // the notes of the MIDI file, by onset, then key
  LevelMap levels;              // what the notes were found in
};

// Given the results once the MIDI file is written, on the job's thread. A failure ends the job
// through JobFail() with its own text.
class JobResultSink {
 public:
  virtual ~JobResultSink() = default;
  // The most level frames the sink can use: longer spectra are merged down to this many.
  virtual int32_t MaxLevelFrames() const = 0;
  virtual void TakeResults(const JobResults& results) = 0;
};

}  // namespace tono
