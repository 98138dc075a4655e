// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of a MIDI file laid out on the tracks of a score: one track, or a piano's two hands.
#pragma once

#include <vector>

#include "midi/midi_event.h"
#include "midi/midi_notes.h"
#include "midi/midi_tracks.h"
#include "midi/score_settings.h"

namespace tono {

// The track names that a score layout writes, by track (1 or 2).
inline constexpr const char* kSingleTrackName = "Notes";
inline constexpr const char* kRightHandName = "Right hand";
inline constexpr const char* kLeftHandName = "Left hand";
inline constexpr const char* kTempoTrackName = "Tempo";

// Tracks that `layout` writes (besides the tempo track): 1 for single, 2 for piano.
int ScoreTrackCount(TrackLayout layout);
// The name of track `track` (1-based) of `layout`.
const char* ScoreTrackName(TrackLayout layout, int track);

// Moves every note to its track in `layout` (single or piano), all on channel 1: single on
// track 1; piano from kMiddleC up on track 1, below on track 2. Where two
// notes of a key would now sound at once on one track, the earlier ends where the later starts;
// of two that start together the longer is kept (at equal length the louder).
void LayOutNotes(std::vector<MidiNote>& notes, TrackLayout layout);

// The notes as the file of `tracks` holds them: CollectNotes() at tracks.timing, laid out as
// tracks.layout says.
std::vector<MidiNote> FileNotes(const MidiEventLists& lists, const MidiTracks& tracks);

}  // namespace tono
