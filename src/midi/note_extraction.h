// SPDX-License-Identifier: GPL-3.0-or-later
// Note extraction: from the corrected spectrum to note-on/note-off pairs in ten voices.
#pragma once

#include <cstdint>

#include "analysis/frame_store.h"
#include "midi/midi_event.h"
#include "parallel/worker_team.h"

namespace tono {

// Walks the frames of `spectrum` in order and appends the notes that end, and pass the
// velocity and duration gates, to lists 1 to 10 of `lists`. A note must last strictly longer
// than `minDurationSamples`. Notes still held after the last frame end there.
//
// With `scalePeak` each frame is first scaled as ScaleToPeak(spectrum, scalePeak) scales it
// (every frame: the normalisation needs no pass of its own); 0 leaves the frames as they are. A
// memory store of many frames is shared among up to `threads` threads; the lists are the same
// for any count.
void ExtractNotes(Spectrum& spectrum, MidiEventLists& lists, int32_t minDurationSamples,
                  int32_t threads = 1, int32_t scalePeak = 0);

// Threads that the extraction of `spectrum` can share its work among, of up to `threads`: one
// for a disk store or a few frames.
int32_t NoteExtractionThreads(const Spectrum& spectrum, int32_t threads);

// The same on the threads of `team`, which a job keeps for its next shared step.
void ExtractNotes(Spectrum& spectrum, MidiEventLists& lists, int32_t minDurationSamples,
                  WorkerTeam& team, int32_t scalePeak = 0);

}  // namespace tono
