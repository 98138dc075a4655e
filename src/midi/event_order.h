// SPDX-License-Identifier: GPL-3.0-or-later
// Event ordering: puts every voice list into time order, stably, in place.
#pragma once

#include <cstdio>

#include "midi/midi_event.h"

namespace tono {

// Sorts lists 0 to lastVoice by time. A broken link in the working list prints
// "Bad List !!!!\n" to `out`.
void SortEvents(MidiEventLists& lists, std::FILE* out = stdout);

// Sorts one of those lists as SortEvents() does; different lists may be sorted on different
// threads at once.
void SortEventList(ByteBuffer& list, std::FILE* out = stdout);

}  // namespace tono
