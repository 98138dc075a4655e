// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/track_layout.h"

#include <algorithm>
#include <tuple>

namespace tono {

// Puts the notes of a job on the tracks of a score and keeps a key from overlapping itself on a
// track. Notes from several voices can meet on one track, so LayOutNotes() assigns tracks first,
// then sorts, then compares neighbours; FileNotes() leaves the voices layout out of this.
int ScoreTrackCount(TrackLayout layout) { return layout == TrackLayout::kPiano ? 2 : 1; }

const char* ScoreTrackName(TrackLayout layout, int track) {
  if (layout == TrackLayout::kPiano) return track == 1 ? kRightHandName : kLeftHandName;
  return kSingleTrackName;
}

void LayOutNotes(std::vector<MidiNote>& notes, TrackLayout layout) {
  for (MidiNote& note : notes) {
    const bool leftHand = layout == TrackLayout::kPiano && note.key < kMiddleC;
    note.track = leftHand ? 2 : 1;
    note.channel = 1;  // one instrument: notation programs join its two tracks in a grand staff
  }
  // By track, key and onset; of notes that start together the longest (then loudest) first.
  std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
    // The last two fields are swapped between `a` and `b`, which makes end and velocity descend
    // while the rest ascend.
    return std::make_tuple(a.track, a.key, a.onTick, b.offTick, b.velocity) <
           std::make_tuple(b.track, b.key, b.onTick, a.offTick, a.velocity);
  });
  std::vector<MidiNote> kept;
  kept.reserve(notes.size());
  for (const MidiNote& note : notes) {
    if (!kept.empty()) {
      MidiNote& previous = kept.back();
      if (previous.track == note.track && previous.key == note.key) {
        // The sort put the longest of these first, so the one already kept wins.
        if (previous.onTick == note.onTick) continue;
        // Notes of one key at 0-480 and 240-300 become 0-240 and 240-300: the earlier one doesn't
        // resume after the later.
        previous.offTick = std::min(previous.offTick, note.onTick);
      }
    }
    kept.push_back(note);
  }
  notes = std::move(kept);
}

std::vector<MidiNote> FileNotes(const MidiEventLists& lists, const MidiTracks& tracks) {
  std::vector<MidiNote> notes = CollectNotes(lists, tracks.timing);
  if (tracks.layout != TrackLayout::kVoices) LayOutNotes(notes, tracks.layout);
  return notes;
}

}  // namespace tono
