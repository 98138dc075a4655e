// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point that hosts look up in the library tonoscribe: its one plugin, tonoscribe:notes.
#include <vamp-sdk/PluginAdapter.h>

#include "vamp/notes_plugin.h"

namespace {

Vamp::PluginAdapter<tono::vamp::NotesPlugin> notesAdapter;

}  // namespace

const VampPluginDescriptor* vampGetPluginDescriptor(unsigned int version, unsigned int index) {
  if (version < 1) return nullptr;
  return index == 0 ? notesAdapter.getDescriptor() : nullptr;
}
