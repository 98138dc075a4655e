// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding input on any bytes, through the decoder that each file gets: libsndfile for what
// it reads, FFmpeg's libraries for the rest (decode_check.h).
#include <cstddef>
#include <cstdint>

#include "decode/sound_decoder_choice.h"
#include "decode_check.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return tono::fuzz::CheckDecoding(data, size, tono::OpenSoundDecoder);
}
