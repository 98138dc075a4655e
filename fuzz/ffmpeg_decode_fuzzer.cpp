// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg decoder on any bytes (decode_check.h): the containers it probes, their audio
// streams and the codecs in them, with the same checks of the analysis stream as the decoding
// input's own target.
#include <cstddef>
#include <cstdint>

#include "decode/ffmpeg_file.h"
#include "decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return tono::fuzz::CheckDecoding(data, size, tono::OpenFfmpegDecoder);
}
