// SPDX-License-Identifier: GPL-3.0-or-later
// The 128 instruments of General MIDI, by number (1-128) and by a short name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tono {

inline constexpr int32_t kGmProgramCount = 128;

// "acoustic-grand" is 1, "violin" 41, "flute" 74: lower case, words joined by '-'.
extern const char* const kGmProgramNames[kGmProgramCount];

// The program of a number "1".."128" or a name of kGmProgramNames; nothing otherwise.
std::optional<int32_t> GmProgramFromName(std::string_view text);

}  // namespace tono
