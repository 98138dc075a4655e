// SPDX-License-Identifier: GPL-3.0-or-later
// Owners of cairo's reference-counted objects, so that every way out of a drawing frees them.
#pragma once

#include <cairo.h>

#include <memory>

namespace tono::roll {

struct FreeSurface {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct FreeContext {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, FreeSurface>;
using Context = std::unique_ptr<cairo_t, FreeContext>;

}  // namespace tono::roll
