// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/gm_programs.h"

#include <charconv>

namespace tono {

// Maps instrument names to General MIDI program numbers by position: entry i names program i + 1,
// so "violin" at index 40 is program 41. GmProgramFromName() reads its text as a number first and
// searches this table only if that fails. The groups hold eight names each, and adding, dropping
// or moving a name shifts the number of those after it. A list that is too short still compiles
// but ends in null pointers, which the search would then compare as strings.
const char* const kGmProgramNames[kGmProgramCount] = {
    // Piano
    "acoustic-grand", "bright-acoustic", "electric-grand", "honky-tonk", "electric-piano-1",
    "electric-piano-2", "harpsichord", "clavinet",
    // Chromatic percussion
    "celesta", "glockenspiel", "music-box", "vibraphone", "marimba", "xylophone",
    "tubular-bells", "dulcimer",
    // Organ
    "drawbar-organ", "percussive-organ", "rock-organ", "church-organ", "reed-organ",
    "accordion", "harmonica", "tango-accordion",
    // Guitar
    "nylon-guitar", "steel-guitar", "jazz-guitar", "clean-guitar", "muted-guitar",
    "overdriven-guitar", "distortion-guitar", "guitar-harmonics",
    // Bass
    "acoustic-bass", "fingered-bass", "picked-bass", "fretless-bass", "slap-bass-1",
    "slap-bass-2", "synth-bass-1", "synth-bass-2",
    // Strings
    "violin", "viola", "cello", "contrabass", "tremolo-strings", "pizzicato-strings",
    "orchestral-harp", "timpani",
    // Ensemble
    "string-ensemble-1", "string-ensemble-2", "synth-strings-1", "synth-strings-2",
    "choir-aahs", "voice-oohs", "synth-voice", "orchestra-hit",
    // Brass
    "trumpet", "trombone", "tuba", "muted-trumpet", "french-horn", "brass-section",
    "synth-brass-1", "synth-brass-2",
    // Reed
    "soprano-sax", "alto-sax", "tenor-sax", "baritone-sax", "oboe", "english-horn", "bassoon",
    "clarinet",
    // Pipe
    "piccolo", "flute", "recorder", "pan-flute", "blown-bottle", "shakuhachi", "whistle",
    "ocarina",
    // Synth lead
    "square-lead", "sawtooth-lead", "calliope-lead", "chiff-lead", "charang-lead",
    "voice-lead", "fifths-lead", "bass-lead",
    // Synth pad
    "new-age-pad", "warm-pad", "polysynth-pad", "choir-pad", "bowed-pad", "metallic-pad",
    "halo-pad", "sweep-pad",
    // Synth effects
    "rain", "soundtrack", "crystal", "atmosphere", "brightness", "goblins", "echoes",
    "sci-fi",
    // Ethnic
    "sitar", "banjo", "shamisen", "koto", "kalimba", "bagpipe", "fiddle", "shanai",
    // Percussive
    "tinkle-bell", "agogo", "steel-drums", "woodblock", "taiko-drum", "melodic-tom",
    "synth-drum", "reverse-cymbal",
    // Sound effects
    "guitar-fret-noise", "breath-noise", "seashore", "bird-tweet", "telephone-ring",
    "helicopter", "applause", "gunshot"};

std::optional<int32_t> GmProgramFromName(std::string_view text) {
  int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be digits: "41x" stops at the x and goes on to the names, as does a
  // number too large for 32 bits, and neither matches one.
  if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
    if (number >= 1 && number <= kGmProgramCount) return number;
    // No name is a plain number, so "0" or "129" is refused without a search.
    return std::nullopt;
  }
  for (int32_t i = 0; i < kGmProgramCount; ++i) {
    // The match is exact, case included: "violin" at index 40 returns 41, "Violin" finds nothing.
    if (text == kGmProgramNames[i]) return i + 1;
  }
  return std::nullopt;
}

}  // namespace tono
