// SPDX-License-Identifier: GPL-3.0-or-later
#include "piano_roll/piano_roll.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "piano_roll/cairo_handles.h"

namespace tono::roll {
namespace {

// Paints a job's results with cairo in layers, from back to front. DrawPianoRoll() drives it: the
// heat map of levels goes down first, then the grid, the note bars, and last the labels, border,
// title and legend. Each step places itself by the same RollLayout, so a time or a key lands on
// the same pixel in each layer. The helpers share the state of the cairo context: colour, font and
// antialiasing stay as last set, so a caller has to set them before it draws.
constexpr const char* kFont = "DejaVu Sans";
constexpr int kMaxVelocity = 127;
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInk{40, 40, 40};
constexpr Rgb kOctaveLine{120, 150, 200};
constexpr Rgb kTimeLine{190, 190, 190};
constexpr uint8_t kQuietGrey = 255;  // the heat map where nothing is heard
constexpr uint8_t kLoudGrey = 70;    // and at the loudest level
constexpr int kLabelGap = 6;         // between the plot and its labels
constexpr int kLeastEdgedBar = 4;    // pixels: narrower bars get no edge

// The velocity scale from soft to loud, evenly spaced.
constexpr std::array<Rgb, 4> kVelocityStops{
    {{40, 110, 220}, {0, 170, 120}, {250, 160, 40}, {215, 30, 30}}};

// The colour becomes the context's source and stays it for the fills and texts that follow, until
// another is set.
void SetColour(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void FillRect(cairo_t* cr, const PixelRect& r, Rgb c) {
  SetColour(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

// A one-pixel line along the top of pixel row `y` or the left of pixel column `x`.
void HorizontalLine(cairo_t* cr, int left, int right, int y) {
  cairo_rectangle(cr, left, y, right - left, 1);
  cairo_fill(cr);
}
void VerticalLine(cairo_t* cr, int x, int top, int bottom) {
  cairo_rectangle(cr, x, top, 1, bottom - top);
  cairo_fill(cr);
}

// Which point of a text's advance width Text() puts at its x.
enum class Align { kLeft, kCentre, kRight };

// Text with its baseline's start, centre or end at (x, y).
void Text(cairo_t* cr, const std::string& text, double x, double y, Align align) {
  // The measure depends on the font set at this moment, so Font() has to come before Text().
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double shift = align == Align::kLeft     ? 0
                       : align == Align::kCentre ? extents.x_advance / 2
                                                 : extents.x_advance;
  cairo_move_to(cr, x - shift, y);
  cairo_show_text(cr, text.c_str());
}

void Font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Grey falls linearly from kQuietGrey to kLoudGrey between the two levels, and levels outside them
// are clamped. Halfway, t = 0.5 gives 255 - 0.5 * 185 = 162.5, rounded to 163. A map with no span
// between quiet and loud is drawn all quiet, which also avoids a division by zero.
uint8_t GreyOf(float level, const LevelMap& levels) {
  const float span = levels.loud - levels.quiet;
  const float t = span > 0 ? std::clamp((level - levels.quiet) / span, 0.0f, 1.0f) : 0.0f;
  return static_cast<uint8_t>(std::lround(kQuietGrey - t * (kQuietGrey - kLoudGrey)));
}

// The levels one pixel to one pixel: each column shows the loudest of the frames it covers, so
// that a short sound stays visible in a compressed picture.
void DrawHeatMap(cairo_t* cr, const RollLayout& layout, const LevelMap& levels) {
  if (levels.frameCount == 0 || levels.frameSeconds <= 0) return;
  const double end = levels.frameCount * levels.frameSeconds;
  // The levels may end before the plot does, when a note outlasts them; the columns beyond keep
  // the plain ground that DrawPianoRoll() filled.
  const int columns = std::min(layout.Column(end), layout.plot.right) - layout.plot.left;
  if (columns <= 0) return;
  // At 50 pixels per second and frames of 0.01 s this is 2, so column 3 shows the louder of frames
  // 6 and 7.
  const double framesPerColumn = 1 / (layout.pixelsPerSecond * levels.frameSeconds);
  std::vector<uint8_t> greys(static_cast<std::size_t>(columns) * kKeyCount);
  for (int x = 0; x < columns; ++x) {
    const auto first = std::min(static_cast<int32_t>(x * framesPerColumn), levels.frameCount - 1);
    // Rounded up, so a frame that a column covers only in part still counts. In a stretched
    // picture several columns share a frame; the lower bound of first + 1 gives each at least one.
    const auto last = std::clamp(static_cast<int32_t>(std::ceil((x + 1) * framesPerColumn)),
                                 first + 1, levels.frameCount);
    for (int note = 0; note < kKeyCount; ++note) {
      float loudest = levels.At(first, note);
      for (int32_t f = first + 1; f < last; ++f) loudest = std::max(loudest, levels.At(f, note));
      greys[static_cast<std::size_t>(x) * kKeyCount + note] = GreyOf(loudest, levels);
    }
  }
  const int rows = layout.plot.bottom - layout.plot.top;
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return;
  // Cairo asks for a flush before its pixels are touched directly, and for
  // cairo_surface_mark_dirty() afterwards, or it may draw from stale contents.
  cairo_surface_flush(image.get());
  unsigned char* pixels = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < rows; ++y) {
    // Rows run downwards and keys upwards, so the top kRowPixels rows show the highest key, index
    // kKeyCount - 1, and the bottom ones index 0.
    const int note = kKeyCount - 1 - y / kRowPixels;
    // Rows are stride bytes apart, which cairo chooses and which may be more than columns * 4.
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < columns; ++x) {
      const uint32_t g = greys[static_cast<std::size_t>(x) * kKeyCount + note];
      // RGB24 holds a pixel in a native 32-bit word with red, green and blue in the lower three
      // bytes; the top byte is unused.
      row[x] = (g << 16) | (g << 8) | g;
    }
  }
  cairo_surface_mark_dirty(image.get());
  cairo_set_source_surface(cr, image.get(), layout.plot.left, layout.plot.top);
  cairo_rectangle(cr, layout.plot.left, layout.plot.top, columns, rows);
  cairo_fill(cr);
}

// A step of the time axis that leaves at least `least` pixels between its labels.
double TimeStep(double pixelsPerSecond, double least) {
  constexpr std::array<double, 13> kSteps{0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 3600};
  for (double step : kSteps) {
    // The steps ascend, so the first that fits is the finest. At 20 pixels per second and a least
    // distance of 80, 2 s gives 40 pixels and 5 s gives 100, so the step is 5. If none fits, the
    // longest is taken.
    if (step * pixelsPerSecond >= least) return step;
  }
  return kSteps.back();
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Called twice: with `grid` for the lines behind the notes, without it for the ticks and labels
// below the plot, which need the font set and smoothing on.
void DrawTimeAxis(cairo_t* cr, const RollLayout& layout, bool grid) {
  const PixelRect& plot = layout.plot;
  const double step = TimeStep(layout.pixelsPerSecond, 80);
  // Truncated, so no mark lies past the end: 12 s in steps of 5 gives marks at 0, 5 and 10.
  const int count = static_cast<int>(layout.seconds / step);
  for (int i = 0; i <= count; ++i) {
    const int x = layout.Column(i * step);
    if (grid) {
      SetColour(cr, kTimeLine);
      VerticalLine(cr, x, plot.top, plot.bottom);
      continue;
    }
    SetColour(cr, kInk);
    VerticalLine(cr, x, plot.bottom, plot.bottom + 5);
    Text(cr, SecondsText(i * step), x + 0.5, plot.bottom + 20, Align::kCentre);
  }
  // Drawn in the ink that the loop set; the loop runs at least once, as the mark at 0 is always
  // there.
  if (!grid) Text(cr, "time (s)", (plot.left + plot.right) / 2.0, plot.bottom + 44, Align::kCentre);
}

// Works in the same two passes as DrawTimeAxis(). Stepping by 12 from kLowestKey meets only the Cs
// because the lowest key is itself a C.
void DrawKeyAxis(cairo_t* cr, const RollLayout& layout, bool grid) {
  const PixelRect& plot = layout.plot;
  for (int key = kLowestKey; key < kLowestKey + kKeyCount; key += 12) {
    const int rowBottom = layout.RowTop(key) + kRowPixels;
    if (grid) {
      SetColour(cr, kOctaveLine);
      // The line takes the bottom pixel row of the C's own row, the border to the B below it.
      HorizontalLine(cr, plot.left, plot.right, rowBottom - 1);
      continue;
    }
    SetColour(cr, kInk);
    char name[8];
    std::snprintf(name, sizeof name, "C%d", key / 12 - 1);  // scientific pitch: key 60 is C4
    Text(cr, name, plot.left - kLabelGap, rowBottom - 1, Align::kRight);
  }
}

void DrawNotes(cairo_t* cr, const RollLayout& layout, const std::vector<NoteSpan>& notes) {
  for (const NoteSpan& note : notes) {
    // A key outside the plot's rows has no place in the picture and would be painted over the
    // margins.
    if (note.key < kLowestKey || note.key >= kLowestKey + kKeyCount) continue;
    const PixelRect bar = BarOf(layout, static_cast<double>(note.onset) / kAnalysisRate,
                                static_cast<double>(note.offset) / kAnalysisRate, note.key);
    // A narrow bar is all fill: an edge would leave it the dark colour of the loud levels.
    if (bar.right - bar.left < kLeastEdgedBar) {
      FillRect(cr, bar, VelocityColour(note.velocity));
      continue;
    }
    // The edge is the whole bar in the dark colour with the fill laid over it, one pixel smaller
    // on each side. At the least width of 4 that leaves 2 pixels of fill. Where bars overlap, the
    // later note in the list covers the earlier.
    FillRect(cr, bar, EdgeColour(note.velocity));
    FillRect(cr, {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1},
             VelocityColour(note.velocity));
  }
}

void DrawVelocityLegend(cairo_t* cr, const RollLayout& layout) {
  constexpr int kLegendWidth = 128;
  constexpr int kTop = 24;
  constexpr int kBarHeight = 12;
  Font(cr, 12, false);
  cairo_text_extents_t extents;
  // Measured first because the layout runs from the right: the "127" ends at the plot's edge and
  // the colour bar stops kLabelGap before it.
  cairo_text_extents(cr, "127", &extents);
  const int right = layout.plot.right - static_cast<int>(std::ceil(extents.x_advance)) - kLabelGap;
  const int left = right - kLegendWidth;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int i = 0; i < kLegendWidth; ++i) {
    // Spreads velocities 1 to 127 over 128 columns: column 0 gives 1, column 64 gives 1 + 8064 /
    // 127 = 64, and column 127 gives 127.
    SetColour(cr, VelocityColour(1 + i * (kMaxVelocity - 1) / (kLegendWidth - 1)));
    VerticalLine(cr, left + i, kTop, kTop + kBarHeight);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetColour(cr, kInk);
  Text(cr, "velocity 1", left - kLabelGap, kTop + kBarHeight - 1, Align::kRight);
  Text(cr, "127", layout.plot.right, kTop + kBarHeight - 1, Align::kRight);
}

}  // namespace

// Mixes the two neighbouring stops of kVelocityStops. Velocity 64 lies at 64 / 127 * 3 = 1.51, so
// it is 51% of the way from the second stop to the third: {128, 165, 79}. Velocities outside 0 to
// 127 take the end colours.
Rgb VelocityColour(int velocity) {
  const double t = std::clamp(velocity, 0, kMaxVelocity) / double{kMaxVelocity};
  const double at = t * (kVelocityStops.size() - 1);
  // At 127 the position is exactly 3; holding the index at 2 keeps i + 1 inside the array, and f =
  // 1 then gives the last stop itself.
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(at), kVelocityStops.size() - 2);
  const double f = at - static_cast<double>(i);
  const Rgb a = kVelocityStops[i];
  const Rgb b = kVelocityStops[i + 1];
  auto mix = [f](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

Rgb EdgeColour(int velocity) {
  const Rgb fill = VelocityColour(velocity);
  // Three fifths of each channel, rounded down: the 215 of the loudest red becomes 129.
  auto darker = [](uint8_t x) { return static_cast<uint8_t>(x * 3 / 5); };
  return {darker(fill.red), darker(fill.green), darker(fill.blue)};
}

std::string RollTitle(const std::string& name, const JobResults& results) {
  const auto milliseconds = [](int32_t samples) {
    return std::to_string(std::lround(samples * 1000.0 / kAnalysisRate));
  };
  const std::size_t notes = results.notes.size();
  return name + " \u2014 " + (results.analysis == Analysis::kRefined ? "refined analysis, " : "") +
         "tick " + milliseconds(results.timing.samplesPerTick) + " ms, minimal duration " +
         milliseconds(results.timing.minDurationSamples) + " ms, " + std::to_string(notes) +
         (notes == 1 ? " note" : " notes");
}

RollLayout LayoutOf(const JobResults& results) {
  double seconds = results.levels.frameCount * results.levels.frameSeconds;
  for (const NoteSpan& note : results.notes) {
    // Notes need not be sorted, and one may end after the last frame, so each offset is looked at.
    // With no levels and no notes the result is 0, which LayoutFor() raises to its minimum.
    seconds = std::max(seconds, static_cast<double>(note.offset) / kAnalysisRate);
  }
  return LayoutFor(seconds);
}

void DrawPianoRoll(cairo_t* cr, const RollLayout& layout, const JobResults& results,
                   const std::string& title) {
  // Whole-pixel rectangles stay sharp; the text is smoothed on its own.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  FillRect(cr, {0, 0, layout.width, layout.height}, kBackground);
  FillRect(cr, layout.plot, {kQuietGrey, kQuietGrey, kQuietGrey});
  DrawHeatMap(cr, layout, results.levels);
  DrawTimeAxis(cr, layout, true);
  DrawKeyAxis(cr, layout, true);
  DrawNotes(cr, layout, results.notes);

  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  Font(cr, 13, false);
  DrawTimeAxis(cr, layout, false);
  DrawKeyAxis(cr, layout, false);
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 1);
  // Cairo centres a stroke on its path, so half a pixel outwards puts the one-pixel border exactly
  // on the pixels around the plot, sharp and without covering any of it.
  cairo_rectangle(cr, layout.plot.left - 0.5, layout.plot.top - 0.5,
                  layout.plot.right - layout.plot.left + 1,
                  layout.plot.bottom - layout.plot.top + 1);
  cairo_stroke(cr);
  Font(cr, 17, true);
  Text(cr, title, layout.plot.left, 36, Align::kLeft);
  DrawVelocityLegend(cr, layout);
}

}  // namespace tono::roll
