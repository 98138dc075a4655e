// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/voice_tracks.h"

#include <vector>

#include "midi/event_order.h"
#include "midi/midi_notes.h"
#include "midi/track_layout.h"
#include "parallel/parallel_parts.h"

namespace tono {

void OrderAndEncodeVoices(MidiEventLists& lists, MidiTracks& tracks, WorkerTeam& team) {
  const int last = LastListInUse(lists);
  const bool score = tracks.layout != TrackLayout::kVoices;
  const bool snapped = score || tracks.timing.gridTicks > 0;
  RunParts(team, last + 1, [&](int32_t i) {
    MidiEventList& list = lists.lists[i];
    SortEventList(list);
    if (i == 0) {
      list.Clear();  // list 0 holds no voice
    } else if (!snapped) {
      EncodeTrack(list, tracks, i);
    }
  });
  // Snapping, and a score's tracks, look at the notes of every voice at once: a key may sound in
  // several.
  if (score) {
    const std::vector<MidiNote> notes = FileNotes(lists, tracks);
    const int count = ScoreTrackCount(tracks.layout);
    RunParts(team, count, [&](int32_t i) { EncodeNoteTrack(notes, tracks, i + 1); });
    tracks.lastTrack = static_cast<uint8_t>(count);
    return;
  }
  if (snapped) {
    const std::vector<MidiNote> notes = CollectNotes(lists, tracks.timing);
    RunParts(team, last, [&](int32_t i) { EncodeNoteTrack(notes, tracks, i + 1); });
  }
  tracks.lastTrack = static_cast<uint8_t>(last);
}

}  // namespace tono
