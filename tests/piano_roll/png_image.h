// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG file read back through cairo's own PNG reader, pixel by pixel, for the tests of the
// pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "piano_roll/cairo_handles.h"
#include "piano_roll/piano_roll.h"

namespace tono::testing {

class PngImage {
 public:
  explicit PngImage(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {
    cairo_surface_flush(surface_.get());
  }

  // False when cairo could not read the file as a PNG image.
  bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }

  // The colour of pixel (x, y), x from the left and y from the top; the picture is opaque.
  roll::Rgb At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
  }

  // A grey of the heat map, the background or the grid: no bar has one.
  static bool IsGrey(roll::Rgb c) { return c.red == c.green && c.green == c.blue; }

 private:
  roll::Surface surface_;
};

}  // namespace tono::testing
