// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/event_order.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>


namespace tono {
namespace {

// Sorts `list` by signed time, equal times in their stored order, through `working`, which keeps
// its room from list to list. std::stable_sort gives the one order that a stable sort can give:
// that of the insertion sort the classic program ran over a linked list, byte for byte.
void SortList(MidiEventList& list, std::vector<MidiEvent>& working) {
  if (list.empty()) return;  // never filled: keeps its block and capacity
  const auto count = static_cast<std::size_t>(list.count());
  working.clear();
  try {
    working.reserve(count);
  } catch (const std::bad_alloc&) {
    FailAlloc(ClampedByteCount(static_cast<int64_t>(count * sizeof(MidiEvent))));
  }
  for (int32_t i = 0; i < list.count(); ++i) working.push_back(list[i]);
  std::stable_sort(working.begin(), working.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
  list.ResetRoom();
  for (const MidiEvent& event : working) list.Append(event);
}

}  // namespace

void SortEvents(MidiEventLists& lists) {
  std::vector<MidiEvent> working;
  const int last = LastListInUse(lists);
  for (int i = 0; i <= last; ++i) SortList(lists.lists[i], working);
}

void SortEventList(MidiEventList& list) {
  std::vector<MidiEvent> working;
  SortList(list, working);
}

}  // namespace tono
