// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point that hosts look up in the library tonoscribe: its plugins tonoscribe:notes and
// tonoscribe:spectrum and tonoscribe:beats, one output each, so that a host asking for the notes gets the notes alone.
#include <vamp-sdk/PluginAdapter.h>

#include "vamp/beats_plugin.h"
#include "vamp/notes_plugin.h"
#include "vamp/spectrum_plugin.h"

namespace {

Vamp::PluginAdapter<tono::vamp::NotesPlugin> notesAdapter;
Vamp::PluginAdapter<tono::vamp::SpectrumPlugin> spectrumAdapter;
Vamp::PluginAdapter<tono::vamp::BeatsPlugin> beatsAdapter;

}  // namespace

const VampPluginDescriptor* vampGetPluginDescriptor(unsigned int version, unsigned int index) {
  if (version < 1) return nullptr;
  switch (index) {
    case 0:
      return notesAdapter.getDescriptor();
    case 1:
      return spectrumAdapter.getDescriptor();
    case 2:
      return beatsAdapter.getDescriptor();
    default:
      return nullptr;
  }
}
