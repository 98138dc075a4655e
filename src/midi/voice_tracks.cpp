#include "midi/voice_tracks.h"

#include <atomic>
#include <exception>

#include "midi/event_order.h"

namespace tono {

void OrderAndEncodeVoices(MidEvLists& lists, MidTracks& tracks, WorkerTeam& team, std::FILE* out) {
  const int last = lists.lastVoice < kListCount ? lists.lastVoice : kListCount - 1;
  std::exception_ptr failures[kListCount];
  std::atomic<int> next{0};
  team.Run([&](int32_t) {
    for (int i; (i = next.fetch_add(1)) <= last;) {
      try {
        ByteBuffer& list = *lists.lists[i];
        SortEventList(list, out);
        if (i == 0) {
          list.length = 0;  // list 0 holds no voice
        } else {
          EncodeTrack(list, tracks, i);
        }
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  tracks.lastTrack = static_cast<uint8_t>(last);
}

}  // namespace tono
