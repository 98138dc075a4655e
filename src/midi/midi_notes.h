// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of a MIDI file as whole notes in MIDI ticks: what the note table lists, what the
// tracks hold when their times are snapped to a grid, what a picture of the result draws.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"
#include "midi/midi_tracks.h"
#include "midi/midi_timing.h"

namespace tono {

struct MidiNote {
  int32_t onTick = 0;   // MIDI ticks from the start of the file
  int32_t offTick = 0;  // the tick of the note-off, after onTick
  uint8_t key = 0;      // MIDI key, 24 (C1) to 107 (B7)
  uint8_t velocity = 0;
  uint8_t channel = kOwnChannel;  // as MidiEvent::channel
  uint8_t track = 0;              // the voice, 1 to 10
};

// The notes of the time-ordered `lists` (NoteSpansOf()) at the ticks of `timing`; with a grid,
// snapped to it as SnapToGrid() does. These are exactly the notes that EncodeTracks() (or EncodeNoteTracks()
// for a grid) writes with the same timing.
std::vector<MidiNote> CollectNotes(const MidiEventLists& lists, const MidiTiming& timing);

// Encodes the notes of `track` into that track of `tracks` (BeginNoteTrack() first): at each tick the note-offs first,
// so that a note that starts where another of its key ends is not cut at once.
void EncodeNoteTrack(const std::vector<MidiNote>& notes, MidiTracks& tracks, int track);

}  // namespace tono
