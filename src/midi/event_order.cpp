// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/event_order.h"

#include <cstddef>
#include <memory>
#include <new>

#include "base/byte_order.h"

namespace tono {
namespace {

struct Node {
  Node* next = nullptr;
  Node* prev = nullptr;
  MidiEvent event;
};

// The doubly linked working list: head and tail sentinels that never move, and one node per
// record between them. The nodes come from one block that the list keeps from list to list, so
// that the tens of thousands of records of a long recording do not take a heap allocation
// each; it is freed when the list goes away, also when a failed allocation ends the job halfway.
class WorkingList {
 public:
  WorkingList() { Clear(); }
  WorkingList(const WorkingList&) = delete;
  WorkingList& operator=(const WorkingList&) = delete;

  // Empties the list and makes room for `count` records.
  void Clear(std::size_t count = 0) {
    head_.next = &tail_;
    tail_.prev = &head_;
    used_ = 0;
    if (count <= capacity_) return;
    pool_.reset(new (std::nothrow) Node[count]);
    capacity_ = pool_ ? count : 0;
    if (!pool_) FailAlloc(ClampedByteCount(static_cast<int64_t>(count * sizeof(Node))));
  }

  // Appends a record; Clear() made room for it.
  void PushBack(const MidiEvent& event) {
    Node* node = &pool_[used_++];
    node->event = event;
    InsertAfter(tail_.prev, node);
  }

  // Stable insertion sort by signed time: a node that is earlier than its predecessor moves
  // back to just after the nearest earlier-or-equal node, so equal times keep their order and
  // the walk back is only as long as the node is out of place.
  void SortByTime() {
    Node* node = head_.next == &tail_ ? &tail_ : head_.next->next;
    while (node != &tail_) {
      Node* following = node->next;
      if (node->prev->event.time > node->event.time) {
        Node* place = node->prev;
        while (place != &head_ && place->event.time > node->event.time) place = place->prev;
        Unlink(node);
        InsertAfter(place, node);
      }
      node = following;
    }
  }

  // Reports every node whose successor does not link back to it.
  void CheckLinks(std::FILE* out) const {
    for (const Node* node = &head_; node != &tail_; node = node->next) {
      if (node->next->prev != node) std::fputs("Bad List !!!!\n", out);
    }
  }

  void CopyTo(ByteBuffer& list) const {
    for (const Node* node = head_.next; node != &tail_; node = node->next) {
      AppendMidiEvent(list, node->event);
    }
  }

 private:
  static void Unlink(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  static void InsertAfter(Node* place, Node* node) {
    node->prev = place;
    node->next = place->next;
    place->next->prev = node;
    place->next = node;
  }

  Node head_;
  Node tail_;
  std::unique_ptr<Node[]> pool_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

void SortList(ByteBuffer& list, WorkingList& working, std::FILE* out) {
  list.length = 0;
  if (list.highWater == 0) return;  // never filled: keeps its block and capacity
  working.Clear(static_cast<std::size_t>(list.highWater / kMidiEventBytes));
  while (list.length + kMidiEventBytes <= list.highWater) {
    working.PushBack(MidiEventAt(list, list.length));
    list.length += kMidiEventBytes;
  }
  working.SortByTime();
  working.CheckLinks(out);
  list.ResetTo(kListFirstRecords * kMidiEventBytes);
  working.CopyTo(list);
}

}  // namespace

void SortEvents(MidiEventLists& lists, std::FILE* out) {
  WorkingList working;
  const int last = LastListInUse(lists);
  for (int i = 0; i <= last; ++i) SortList(*lists.lists[i], working, out);
}

void SortEventList(ByteBuffer& list, std::FILE* out) {
  WorkingList working;
  SortList(list, working, out);
}

}  // namespace tono
