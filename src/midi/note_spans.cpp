// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/note_spans.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

namespace tono {

// Turns event lists into spans by queueing note-ons per key within each voice and letting a
// note-off (magnitude 0) close the oldest one waiting, before the spans of the voices are sorted
// together.
std::vector<NoteSpan> NoteSpansOf(const MidiEventLists& lists) {
  std::vector<NoteSpan> spans;
  const int last = LastListInUse(lists);
  for (int voice = 1; voice <= last; ++voice) {
    const MidiEventList& list = lists.lists[voice];
    std::map<uint8_t, std::deque<MidiEvent>> sounding;  // note-ons by key, oldest first
    for (int32_t i = 0; i < list.count(); ++i) {
      const MidiEvent event = list[i];
      if (event.magnitude != 0) {
        sounding[event.note].push_back(event);
        continue;
      }
      auto found = sounding.find(event.note);
      // A note-off with nothing waiting is skipped; note-ons still queued at the end of the list
      // make no span.
      if (found == sounding.end() || found->second.empty()) continue;
      // First in, first out: note-ons at 0 and 100 with note-offs at 150 and 300 give 0-150 and
      // 100-300.
      const MidiEvent on = found->second.front();
      found->second.pop_front();
      spans.push_back({on.time, event.time, on.note, MagnitudeToVelocity(on.magnitude),
                       static_cast<uint8_t>(voice), on.channel});
    }
  }
  std::sort(spans.begin(), spans.end(), [](const NoteSpan& a, const NoteSpan& b) {
    return std::tie(a.onset, a.key, a.offset) < std::tie(b.onset, b.key, b.offset);
  });
  return spans;
}

}  // namespace tono
