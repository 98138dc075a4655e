// SPDX-License-Identifier: GPL-3.0-or-later
#include "piano_roll/picture_file.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/job_abort.h"
#include "base/output_file.h"
#include "piano_roll/cairo_handles.h"
#include "piano_roll/piano_roll.h"

namespace tono::roll {
namespace {

// cairo's writer: a short write shows in the stream's error state, which Commit() reads.
cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<std::FILE*>(closure);
  // Returning the error makes cairo stop with CAIRO_STATUS_WRITE_ERROR, which CheckDrawn() lets
  // pass.
  return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS
                                                        : CAIRO_STATUS_WRITE_ERROR;
}

// Ends the job for a failure of cairo's own. A write error is left to Commit(), so that it is
// reported as a picture that can't be written, not as one that can't be drawn.
void CheckDrawn(cairo_status_t status, const std::string& path) {
  if (status == CAIRO_STATUS_SUCCESS || status == CAIRO_STATUS_WRITE_ERROR) return;
  JobFail("Can't draw picture " + path + ": " + cairo_status_to_string(status) + ".");
}

void Draw(cairo_surface_t* surface, const RollLayout& layout, const JobResults& results,
          const std::string& title, const std::string& path) {
  // Cairo returns a surface object even when creation fails, with the error in its status, so this
  // is where a failed creation shows.
  CheckDrawn(cairo_surface_status(surface), path);
  Context cr(cairo_create(surface));
  DrawPianoRoll(cr.get(), layout, results, title);
  // A context keeps its first error and ignores later drawing, so one look at the end covers the
  // whole picture.
  CheckDrawn(cairo_status(cr.get()), path);
}

}  // namespace

PictureFormat PictureFormatOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "a.b/roll" has no
  // extension, while "a.b/roll.PNG" is a PNG.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
    return PictureFormat::kUnknown;
  }
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "png") return PictureFormat::kPng;
  if (extension == "svg") return PictureFormat::kSvg;
  return PictureFormat::kUnknown;
}

void WritePicture(const JobResults& results, const std::string& title, const std::string& path,
                  StagedOutputs* staging) {
  // Settled before the output is opened, so an unknown extension ends the job without touching any
  // file.
  const PictureFormat format = PictureFormatOf(path);
  if (format == PictureFormat::kUnknown) {
    JobFail("Can't write picture " + path + ": name a .png or .svg file.");
  }
  const RollLayout layout = LayoutOf(results);
  OutputFile out(path.c_str(), "picture", staging);
  if (format == PictureFormat::kPng) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height));
    Draw(surface.get(), layout, results, title, path);
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface.get(), WriteToStream, out.Stream());
    CheckDrawn(status, path);
  } else {
    Surface surface(cairo_svg_surface_create_for_stream(WriteToStream, out.Stream(), layout.width,
                                                        layout.height));
    // Makes one unit of the layout one px in the SVG, the same size as in the PNG.
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    Draw(surface.get(), layout, results, title, path);
    // An SVG surface may hold back output until it is finished, so this has to come before the
    // status check and before Commit().
    cairo_surface_finish(surface.get());
    CheckDrawn(cairo_surface_status(surface.get()), path);
  }
  out.Commit();
}

}  // namespace tono::roll
