// SPDX-License-Identifier: GPL-3.0-or-later
#include "piano_roll/roll_layout.h"

#include <algorithm>
#include <cmath>

namespace tono::roll {
namespace {

// Turns a duration into the picture's pixel geometry, and a note into a bar within it. The height
// is fixed; the width grows with the time between two bounds, and past the upper one the time
// scale shrinks instead.
constexpr int kLeftMargin = 64;  // the key names
constexpr int kRightMargin = 24;
constexpr int kTopMargin = 60;  // the title and the velocity legend
constexpr int kPlotHeight = kKeyCount * kRowPixels;
static_assert(kTopMargin + kPlotHeight + 60 <= kHeight, "room for the time axis below the rows");

}  // namespace

int RollLayout::Column(double time) const {
  return static_cast<int>(std::lround(X(time)));
}

RollLayout LayoutFor(double seconds) {
  RollLayout layout;
  // At least one second, so that the scale below never divides by zero.
  layout.seconds = std::max(seconds, 1.0);
  const double wanted = kLeftMargin + kRightMargin + layout.seconds * kLeastPixelsPerSecond;
  layout.width =
      static_cast<int>(std::clamp(std::ceil(wanted), double{kPlainWidth}, double{kMaxWidth}));
  layout.height = kHeight;
  layout.plot = {kLeftMargin, kTopMargin, layout.width - kRightMargin, kTopMargin + kPlotHeight};
  layout.pixelsPerSecond = (layout.plot.right - layout.plot.left) / layout.seconds;
  return layout;
}

PixelRect BarOf(const RollLayout& layout, double onset, double offset, int key) {
  PixelRect bar;
  bar.left = layout.Column(onset);
  // However short, a note stays one pixel wide and visible.
  bar.right = std::max(layout.Column(offset), bar.left + 1);
  // One pixel free above and below separates the bars of neighbouring keys.
  bar.top = layout.RowTop(key) + 1;
  bar.bottom = layout.RowTop(key) + kRowPixels - 1;
  return bar;
}

}  // namespace tono::roll
