// SPDX-License-Identifier: GPL-3.0-or-later
// The licence under which Tonoscribe is given, as the programs and the plugins name it; its text
// is the file LICENSE at the top of the sources.
#pragma once

namespace tono {

inline constexpr char kLicenceLine[] = "Licence: GPL-3.0-or-later";
inline constexpr char kLicenceName[] = "the GNU General Public License, version 3 or later";

}  // namespace tono
