// SPDX-License-Identifier: GPL-3.0-or-later
// The piano roll: a picture of a job's results. Time runs across in seconds, the 84 keys go up
// (C1 at the bottom, a name and a light line at each C), the levels that the notes were found
// in lie behind as a grey heat map (darker is louder), and each note is a bar coloured by its
// velocity. PNG and SVG come from the same drawing.
#pragma once

#include <cstdint>
#include <string>

#include <cairo.h>

#include "job/job_results.h"
#include "piano_roll/roll_layout.h"

namespace tono::roll {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

// The fill of a note's bar: blue for the softest, through green and orange, to red at 127.
Rgb VelocityColour(int velocity);
// Its edge, on bars of 4 pixels or wider: the fill darkened, so that repeated notes of one key
// stay apart.
Rgb EdgeColour(int velocity);

// The title of the picture of `results` from the file `name`: the name, the analysis (when it is
// not the classic one), the tick and the minimal duration in whole milliseconds, and the number
// of notes, e.g. "song.wav \u2014 tick 20 ms, minimal duration 40 ms, 57 notes".
std::string RollTitle(const std::string& name, const JobResults& results);

// The layout that shows all of `results`: every frame of the levels and every note.
RollLayout LayoutOf(const JobResults& results);

// Draws the picture of `results` in `layout` with `title` above it; the surface of `cr` is
// layout.width x layout.height.
void DrawPianoRoll(cairo_t* cr, const RollLayout& layout, const JobResults& results,
                   const std::string& title);

}  // namespace tono::roll
