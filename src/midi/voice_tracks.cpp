#include "midi/voice_tracks.h"

#include "midi/event_order.h"
#include "parallel/parallel_parts.h"

namespace tono {

void OrderAndEncodeVoices(MidiEventLists& lists, MidiTracks& tracks, WorkerTeam& team, std::FILE* out) {
  const int last = LastListInUse(lists);
  RunParts(team, last + 1, [&](int32_t i) {
    ByteBuffer& list = *lists.lists[i];
    SortEventList(list, out);
    if (i == 0) {
      list.length = 0;  // list 0 holds no voice
    } else {
      EncodeTrack(list, tracks, i);
    }
  });
  tracks.lastTrack = static_cast<uint8_t>(last);
}

}  // namespace tono
