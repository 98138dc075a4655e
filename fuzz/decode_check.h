// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding input on any bytes: a DecodedSource of the decoders that `open` chooses opens
// them (or refuses them with one line that names the file), and the analysis stream is read
// twice, tick by tick in order and in three runs from the end backwards through a pass that
// keeps only a tick behind. Both must give, sample for sample, what an AnalysisStream gives for
// the frames that the same decoder reads from the same bytes, and a decoding failure must end
// both with the same line, the ticks before it as they are.
//
// Input: a control byte (the tick: 154 + 23 * (byte % 64) samples, within the job's range), then
// the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/sound_decoder.h"

namespace tono::fuzz {

// The check of one input; 0 (libFuzzer's "keep going") unless a Require() aborts.
int CheckDecoding(const uint8_t* data, std::size_t size, SoundDecoderOpener open);

}  // namespace tono::fuzz
