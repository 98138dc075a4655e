// SPDX-License-Identifier: GPL-3.0-or-later
// The note table: the notes of the MIDI file as comma-separated lines, for scripts.
#pragma once

#include <string>
#include <vector>

#include "base/output_file.h"
#include "midi/midi_notes.h"
#include "midi/midi_timing.h"

namespace tono {

// The header "onset_s,offset_s,midi_key,velocity,name" and a line per note, e.g.
// "1.000,1.496,69,104,A4": sorted by onset, then key; seconds from the start of the MIDI file
// at the ticks of `timing`, to the millisecond; the name in scientific pitch.
std::string NotesCsvText(std::vector<MidiNote> notes, const MidiTiming& timing);

// Writes NotesCsvText() to `path` through a temporary file that replaces the target only when
// complete (with `staging`: when the job puts its outputs in place); a failure ends the job with
// "Can't write note table <path>: <reason>.".
void WriteNotesCsv(const std::vector<MidiNote>& notes, const MidiTiming& timing,
                   const std::string& path, StagedOutputs* staging = nullptr);

}  // namespace tono
