// SPDX-License-Identifier: GPL-3.0-or-later
// Sensitivity levels from the command line: a levels file and single NOTE=LEVEL assignments.
//
// A note is given by its scientific pitch name ("A4", "C#3", "Bb2", C1 to B7) or by its MIDI key
// (24 to 107), as NoteIndexFromName() reads them; A4 = 440 Hz = key 69 = note index 45.
//
// A levels file holds either 84 numbers (levels by note index, separated by any white space)
// or one "NOTE LEVEL" pair per line; notes it does not name keep their level. Blank lines and
// lines starting with '#' are ignored, and so is a UTF-8 byte-order mark at the start. Levels
// are whole numbers within kLevel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/job_settings.h"

namespace tono::cli {

// What a note that NoteIndexFromName() does not know is told: "unknown note name; use C1..B7
// (A4 = 440 Hz) or a MIDI key 24..107".
std::string UnknownNoteText();

// Parses a whole decimal integer (optional sign, no other characters).
bool ParseInteger(std::string_view text, int32_t& value);

// Applies the levels of a file's `text` to `levels`. Returns an empty string on success, else
// a message naming the line, e.g. "line 3: level 1200 is outside 0 to 1000"; `levels` is then
// unchanged.
std::string ApplyLevelsText(std::string_view text, int32_t (&levels)[kNoteCount]);

// Applies one "NOTE=LEVEL" assignment; the same contract as ApplyLevelsText.
std::string ApplyLevelAssignment(std::string_view text, int32_t (&levels)[kNoteCount]);

}  // namespace tono::cli
