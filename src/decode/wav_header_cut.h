// SPDX-License-Identifier: GPL-3.0-or-later
// A RIFF WAVE file that ends before its data chunk's head: cut inside its header, or a chunk
// before the data runs past the end. libsndfile reads such a file as a recording without
// frames; the classic reader refuses it as damaged, and so does the decoding input.
#pragma once

namespace tono {

// True when `path` begins as a RIFF WAVE file and holds no whole "data" chunk head (id and
// size) inside the file; false for every other file, and for one that cannot be read.
bool WavHeaderCut(const char* path);

}  // namespace tono
