// SPDX-License-Identifier: GPL-3.0-or-later
// Key signatures by name ("C", "F#", "Bb", "Am", "C#m", "Ebm") and the key that a piece's notes
// suggest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_notes.h"
#include "midi/score_settings.h"

namespace tono {

// The key of a name: a letter A-G, then # or b, then m for minor; from 7 flats to 7 sharps.
std::optional<KeySignature> KeyFromName(std::string_view name);
// "A minor", "E-flat major", "F-sharp minor".
std::string KeyName(const KeySignature& key);

// The key whose profile (Krumhansl and Kessler's ratings of the twelve pitch classes in a major
// and a minor key) correlates best with how much each pitch class sounds in `notes`: once per
// note and once per beat that it lasts. The
// spelling with fewer accidentals wins (six sharps rather than six flats). C major for no notes.
KeySignature FindKey(const std::vector<MidiNote>& notes);

}  // namespace tono
