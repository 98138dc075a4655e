// SPDX-License-Identifier: GPL-3.0-or-later
// Event ordering: puts every voice list into time order, stably, in place.
#pragma once

#include "midi/midi_event.h"

namespace tono {

// Sorts lists 0 to lastVoice by signed time, equal times in their stored order.
void SortEvents(MidiEventLists& lists);

// Sorts one of those lists as SortEvents() does; different lists may be sorted on different
// threads at once.
void SortEventList(MidiEventList& list);

}  // namespace tono
