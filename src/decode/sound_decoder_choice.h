// SPDX-License-Identifier: GPL-3.0-or-later
// Which library decodes a recording, chosen per file: libsndfile keeps every file that it reads
// (WAV of any encoding, RF64, AIFF, FLAC, Ogg Vorbis and Opus, ...) except MPEG audio; FFmpeg's
// libraries take MP3 (gapless, and without libsndfile's MP3 decoder writing its own notes to
// standard error) and what libsndfile does not read: M4A (AAC, ALAC), WMA, ADTS AAC and the
// first audio stream of MP4, MOV, MKV and WebM files.
#pragma once

#include <memory>
#include <string>

#include "decode/sound_decoder.h"

namespace tono {

// The decoder of `path`, opened; nullptr with the reason in `problem` when neither library
// reads it: FFmpeg's reason for a file that it took for one of its containers, libsndfile's
// for every other, "the file is empty" for an empty file.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const char* path, std::string& problem);

}  // namespace tono
