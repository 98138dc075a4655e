// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/notes_csv.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "base/note_vocabulary.h"
#include "base/output_file.h"

namespace tono {

// Formats the notes as a table and writes it to a file. The sort works on the by-value copy, so
// the caller's order stays as it was, and notes equal in onset and key keep their given order.
std::string NotesCsvText(std::vector<MidiNote> notes, const MidiTiming& timing) {
  std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return std::tie(a.onTick, a.key) < std::tie(b.onTick, b.key);
  });
  std::string text = "onset_s,offset_s,midi_key,velocity,name\n";
  char line[96];
  for (const MidiNote& note : notes) {
    // The key column holds the MIDI key, while the name is looked up by the key's distance from
    // kFirstMidiKey.
    std::snprintf(line, sizeof line, "%.3f,%.3f,%d,%d,%s\n", SecondsOfTick(note.onTick, timing),
                  SecondsOfTick(note.offTick, timing), note.key, note.velocity,
                  ScientificNoteName(note.key - kFirstMidiKey).c_str());
    text += line;
  }
  return text;
}

void WriteNotesCsv(const std::vector<MidiNote>& notes, const MidiTiming& timing,
                   const std::string& path, StagedOutputs* staging) {
  const std::string text = NotesCsvText(notes, timing);
  OutputFile out(path.c_str(), "note table", staging);
  out.Write(text.data(), text.size());
  // Comes last, since the target may be replaced only once the whole text is written.
  out.Commit();
}

}  // namespace tono
