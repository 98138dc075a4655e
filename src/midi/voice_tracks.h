// SPDX-License-Identifier: GPL-3.0-or-later
// The ordering and encoding of the voices, shared among the threads of a job.
#pragma once

#include "midi/midi_event.h"
#include "midi/midi_tracks.h"
#include "parallel/worker_team.h"

namespace tono {

// SortEvents(lists) then EncodeTracks(lists, tracks), with the lists shared among the
// threads of `team`: each list is sorted and encoded on its own, so the tracks are the same for
// any team. Of several failures, the one of the lowest list is raised.
void OrderAndEncodeVoices(MidiEventLists& lists, MidiTracks& tracks, WorkerTeam& team);

}  // namespace tono
