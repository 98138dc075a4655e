// Sensitivity levels from the command line: a levels file and single NOTE=LEVEL assignments.
//
// A note is given by its index (0 to 83) or by its name as the desktop program's equalizer
// labels it: a name of noteNames ("C" ... "A", "B" for B-flat, "H" for B natural) and the
// octave the equalizer shows, (index div 12) - 2, so "C -2" is index 0, "A 1" index 45 and
// "H 4" index 83. The blank between name and octave may be left out ("A1", "C#-2").
//
// A levels file holds either 84 numbers (levels by note index, separated by any white space)
// or one "NOTE LEVEL" pair per line; notes it does not name keep their level. Blank lines and
// lines starting with '#' are ignored. Levels are whole numbers within kLevel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/job_settings.h"

namespace tono::cli {

// The note index that `text` names, or -1.
int ParseNote(std::string_view text);

// Parses a whole decimal integer (optional sign, no other characters).
bool ParseInteger(std::string_view text, int32_t& value);

// Applies the levels of a file's `text` to `levels`. Returns an empty string on success, else
// a message naming the line, e.g. "line 3: level 1200 is outside 0 to 1000"; `levels` is then
// unchanged.
std::string ApplyLevelsText(std::string_view text, int32_t (&levels)[kNoteCount]);

// Applies one "NOTE=LEVEL" assignment; the same contract as ApplyLevelsText.
std::string ApplyLevelAssignment(std::string_view text, int32_t (&levels)[kNoteCount]);

}  // namespace tono::cli
