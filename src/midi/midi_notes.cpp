// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_notes.h"

#include <algorithm>

#include "midi/note_spans.h"
#include "midi/quantize.h"

namespace tono {
namespace {

struct TrackEvent {
  int32_t tick;
  bool on;
  // Points into the `notes` vector given to EncodeNoteTrack(), so that vector must not change
  // while the events exist.
  const MidiNote* note;
};

}  // namespace

std::vector<MidiNote> CollectNotes(const MidiEventLists& lists, const MidiTiming& timing) {
  std::vector<MidiNote> notes;
  for (const NoteSpan& span : NoteSpansOf(lists)) {
    notes.push_back({MidiTickOf(span.onset, timing), MidiTickOf(span.offset, timing), span.key,
                     span.velocity, span.channel, span.voice});
  }
  SnapToGrid(notes, timing.gridTicks);
  return notes;
}

// The notes may come in any order and for any mix of tracks: those of other tracks are skipped,
// and the sort puts the events in time order.
void EncodeNoteTrack(const std::vector<MidiNote>& notes, MidiTracks& tracks, int track) {
  BeginNoteTrack(tracks, track);
  std::vector<TrackEvent> events;
  for (const MidiNote& note : notes) {
    if (note.track != track) continue;
    events.push_back({note.onTick, true, &note});
    events.push_back({note.offTick, false, &note});
  }
  std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    // False for two events of the same kind, so the stable sort leaves those in the order of
    // `notes`.
    return !a.on && b.on;
  });
  int32_t runningTick = 0;
  for (const TrackEvent& event : events) {
    // The sort keeps this difference from going negative: events at ticks 30, 30 and 45 are
    // written as 30, 0 and 15.
    tracks.WriteDeltaTime(track, event.tick - runningTick);
    if (event.on) {
      tracks.WriteNoteOn(track, event.note->key, event.note->velocity, event.note->channel);
    } else {
      tracks.WriteNoteOff(track, event.note->key, event.note->channel);
    }
    runningTick = event.tick;
  }
}

}  // namespace tono
