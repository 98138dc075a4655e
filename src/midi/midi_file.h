// SPDX-License-Identifier: GPL-3.0-or-later
// The Standard MIDI File writer: format 1, a tempo track and one track chunk per voice.
#pragma once

#include "base/output_file.h"
#include "midi/midi_tracks.h"

namespace tono {

// Appends the complete file image to `tracks.fileBuffer` (empty on entry).
void BuildMidiFile(MidiTracks& tracks);
// Writes the file image to `path` through a temporary file that replaces the target only when
// complete; a failure ends the job with "Can't write MIDI file <path>: <reason>.".
void WriteMidiFile(MidiTracks& tracks, const char* path, StagedOutputs* staging = nullptr);

}  // namespace tono
