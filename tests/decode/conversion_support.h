// SPDX-License-Identifier: GPL-3.0-or-later
// What the conversion tests of decoded recordings share: the conversion through the engine's job
// with the decoder at hand, the tune they compare by, the tone test, and recordings made by the
// tools people use (sox, lame, ffmpeg).
#pragma once

#include <string>
#include <vector>

#include "engine_job.h"
#include "wav_writer.h"

namespace tono::testing {

inline constexpr int kA4Key = 69;
inline constexpr double kTickSeconds = 0.020;  // the default tick

// Converts `source` with the decoder at hand, as the command line does; the job's result.
int ConvertDecoded(const std::string& source, const std::string& midi, EngineJob job = {});

// A tune of overlapping notes, as a person might write it, 4.5 s long: 16 notes of 0.2 to 0.35 s
// from A3 to C5 and a held A2 under them.
std::vector<Tone> Tune();
inline constexpr double kTuneSeconds = 4.5;

// `seconds` of `tones` as a stereo WAV file at 44100 Hz, 16 bits, of our own: the original that
// the tools make their files from.
void WriteWavOriginal(const std::string& path, const std::vector<Tone>& tones, double seconds);

// Runs `command` through the shell with {in} and {out} replaced by the quoted paths, its
// messages thrown away; true when it succeeded.
bool MakeWithTools(std::string command, const std::string& in, const std::string& out);

// The notes of `midi` are A4 only, sounding more than `least` seconds in all; adds a test
// failure otherwise.
void ExpectOnlyA4(const std::string& midi, double least);

// The notes of `decoded` match those of `original` (same key, start and end within a tick) for
// at least `share` of the larger count; adds a test failure otherwise.
void ExpectNotesWithinATick(const std::string& original, const std::string& decoded,
                            double share);

}  // namespace tono::testing
