// SPDX-License-Identifier: GPL-3.0-or-later
// Where things go in a piano-roll picture: the picture's size, the plot area, the row of each
// key and the column of each moment. All in whole pixels, so that bars and rows meet the pixel
// grid and their edges stay sharp.
#pragma once

#include <cstdint>

namespace tono::roll {

inline constexpr int kKeyCount = 84;   // C1 (MIDI key 24) to B7 (MIDI key 107)
inline constexpr int kLowestKey = 24;  // MIDI key of C1
inline constexpr int kRowPixels = 9;   // height of one key's row
inline constexpr int kHeight = 900;
inline constexpr int kPlainWidth = 1600;  // the picture of a recording of a few minutes
// Longer recordings get a wider picture, up to kMaxWidth; beyond that time is compressed.
inline constexpr int kMaxWidth = 7200;
inline constexpr double kLeastPixelsPerSecond = 8;

// Pixels: x from the left, y from the top.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row

  bool operator==(const PixelRect&) const = default;
};

struct RollLayout {
  int width = kPlainWidth;
  int height = kHeight;
  PixelRect plot;              // the area of the rows, where time runs from 0 s at plot.left
  double seconds = 1;          // the time that the plot's width shows
  double pixelsPerSecond = 1;  // plot width / seconds

  // The rows of MIDI key `key` (kLowestKey .. kLowestKey + 83), the highest key at the top.
  int RowTop(int key) const { return plot.top + (kLowestKey + kKeyCount - 1 - key) * kRowPixels; }
  // The x of a time in seconds, not rounded.
  double X(double time) const { return plot.left + time * pixelsPerSecond; }
  // The pixel column of a time: the nearest column edge.
  int Column(double time) const;
};

// The layout for a recording of `seconds` (at least a second is shown).
RollLayout LayoutFor(double seconds);

// The bar of a note from `onset` to `offset` seconds on MIDI key `key`: one pixel inside its
// row at the top and the bottom, at least one pixel wide.
PixelRect BarOf(const RollLayout& layout, double onset, double offset, int key);

}  // namespace tono::roll
