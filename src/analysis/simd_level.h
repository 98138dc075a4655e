// SPDX-License-Identifier: GPL-3.0-or-later
// The instruction levels that the spectrum's inner loops come in. Every level gives the same
// frames; the computation takes the widest this processor runs unless a caller asks for a lower
// one (the measurements and checks that compare them do).
#pragma once

#include <cstdint>

namespace tono {

enum class SimdLevel : int32_t {
  kPortable = 0,  // plain C++
  kSse2 = 1,      // 128-bit integer multiply-adds (every x86-64 processor)
  kAvx2 = 2,      // 256-bit multiply-adds, and the turns four doubles at a time
};

// The widest level this processor runs.
SimdLevel BestSimdLevel();
bool SimdLevelRuns(SimdLevel level);
const char* SimdLevelName(SimdLevel level);

}  // namespace tono
