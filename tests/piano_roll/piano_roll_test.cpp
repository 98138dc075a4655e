// SPDX-License-Identifier: GPL-3.0-or-later
#include "piano_roll/piano_roll.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/job_abort.h"
#include "piano_roll/picture_file.h"
#include "piano_roll/roll_layout.h"
#include "png_image.h"
#include "wav_writer.h"

namespace tono::roll {

void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "[" << r.left << ", " << r.right << ") x [" << r.top << ", " << r.bottom << ")";
}
void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "rgb(" << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ")";
}

namespace {

using testing::PngImage;
using testing::TempDir;

constexpr int kA4 = 69;  // MIDI keys
constexpr int kC1 = 24;
constexpr int kA4Note = 45;  // note index of the level map
constexpr float kSilent = -12;

// Ten seconds: A4 from 1.0 s to 2.5 s at velocity 100 over loud levels of its own, and C1 from
// 6.0 s for 420 samples (19 ms, a bar of 3 pixels) at velocity 20.
JobResults TwoNotes() {
  JobResults results;
  results.notes = {{22050, 55125, kA4, 100}, {132300, 132720, kC1, 20}};
  LevelMap& levels = results.levels;
  levels.frameSeconds = 0.1;
  levels.frameCount = 100;
  levels.quiet = 0;
  levels.loud = 16;
  levels.levels.assign(100 * kKeyCount, kSilent);
  for (int f = 10; f < 25; ++f) levels.levels[f * kKeyCount + kA4Note] = levels.loud;
  return results;
}

// The picture of TwoNotes(), laid out by hand: 1600 x 900, the rows from y 60 (B7) to 816
// (below C1), 9 pixels each; the plot from x 64 to 1576 for 10 s, 151.2 pixels a second.
constexpr PixelRect kA4Bar{215, 403, 442, 410};  // 1.0 s -> 215.2, 2.5 s -> 442.0, row 38
constexpr PixelRect kC1Bar{971, 808, 974, 815};  // 6.0 s -> 971.2, 6.019 s -> 974.08, row 83

TEST(RollLayout, IsPlainForAFewMinutesThenWiderThenCompressed) {
  struct Case {
    double seconds;
    int width;
    double pixelsPerSecond;
  };
  const Case cases[] = {
      {0, 1600, 1512.0},            // at least a second
      {10, 1600, 151.2},            //
      {189, 1600, 8},               // the longest at the plain width
      {600, 4888, 8},               // ten minutes: wider, 8 pixels a second
      {889, 7200, 8},               // the widest
      {3600, 7200, 7112.0 / 3600},  // an hour: compressed
  };
  for (const Case& c : cases) {
    const RollLayout layout = LayoutFor(c.seconds);
    EXPECT_EQ(layout.width, c.width) << c.seconds;
    EXPECT_EQ(layout.height, 900) << c.seconds;
    EXPECT_EQ(layout.plot, (PixelRect{64, 60, c.width - 24, 816})) << c.seconds;
    EXPECT_DOUBLE_EQ(layout.pixelsPerSecond, c.pixelsPerSecond) << c.seconds;
  }
}

TEST(RollLayout, PutsEachBarOnItsKeysRowAndAtLeastAPixelWide) {
  const RollLayout layout = LayoutFor(10);
  EXPECT_EQ(BarOf(layout, 1.0, 2.5, kA4), kA4Bar);
  EXPECT_EQ(BarOf(layout, 6.0, 132720 / 22050.0, kC1), kC1Bar);
  EXPECT_EQ(BarOf(layout, 0, 10, 107), (PixelRect{64, 61, 1576, 68})) << "B7 at the top";
  EXPECT_EQ(BarOf(layout, 3.0, 3.001, 60), (PixelRect{518, 484, 519, 491})) << "C4, 0.15 px";
}

TEST(VelocityColour, RunsFromBlueToRedAndIsNeverAGrey) {
  EXPECT_EQ(VelocityColour(0), (Rgb{40, 110, 220}));
  EXPECT_EQ(VelocityColour(127), (Rgb{215, 30, 30}));
  for (int v = 0; v <= 127; ++v) {
    for (const Rgb c : {VelocityColour(v), EdgeColour(v)}) {
      const int spread = std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue});
      EXPECT_GE(spread, 40) << v;  // stands out on the grey heat map
    }
    EXPECT_NE(EdgeColour(v), VelocityColour(v)) << v;
  }
}

// Every pixel of `bar` is the note's colour (its edge, or inside it or in a bar narrower than 4
// pixels its fill), and no pixel of the ring just outside it is either.
void ExpectBar(const PngImage& image, const PixelRect& bar, int velocity) {
  const Rgb fill = VelocityColour(velocity);
  const Rgb edge = EdgeColour(velocity);
  for (int y = bar.top - 1; y <= bar.bottom; ++y) {
    for (int x = bar.left - 1; x <= bar.right; ++x) {
      const Rgb c = image.At(x, y);
      const bool outside = x < bar.left || x >= bar.right || y < bar.top || y >= bar.bottom;
      const bool onEdge =
          x == bar.left || x == bar.right - 1 || y == bar.top || y == bar.bottom - 1;
      if (outside) {
        EXPECT_TRUE(c != fill && c != edge)
            << "(" << x << ", " << y << ") outside " << ::testing::PrintToString(bar);
      } else if (onEdge && bar.right - bar.left >= 4) {
        EXPECT_EQ(c, edge) << "(" << x << ", " << y << ")";
      } else {
        EXPECT_EQ(c, fill) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST(PianoRollPng, DrawsTwoKnownNotesAtTheirPixelsOverTheirLevels) {
  TempDir dir;
  const std::string path = dir.File("two.png");
  WritePicture(TwoNotes(), "two.wav \u2014 tick 20 ms", path);
  const PngImage image(path);
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image.width(), 1600);
  ASSERT_EQ(image.height(), 900);
  ExpectBar(image, kA4Bar, 100);
  ExpectBar(image, kC1Bar, 20);

  // The heat map: A4's row above its bar is loud from 1.0 s to 2.5 s and quiet after; so is
  // the row of its neighbour key, which heard nothing.
  constexpr int kA4GapRow = 402;
  EXPECT_EQ(image.At(290, kA4GapRow), (Rgb{70, 70, 70})) << "1.5 s, loud";
  EXPECT_EQ(image.At(600, kA4GapRow), (Rgb{255, 255, 255})) << "3.5 s, quiet";
  EXPECT_EQ(image.At(290, kA4GapRow - 9), (Rgb{255, 255, 255})) << "A#4 at 1.5 s";
  // The light line at each C: the lowest row of C4's and C1's rows.
  EXPECT_FALSE(PngImage::IsGrey(image.At(700, 491))) << "C4";
  EXPECT_EQ(image.At(700, 491), image.At(700, 815)) << "C1";
  EXPECT_TRUE(PngImage::IsGrey(image.At(700, 490)));
}

TEST(PianoRollSvg, IsWellFormedXmlOfThePicturesSize) {
  TempDir dir;
  const std::string path = dir.File("two.svg");
  WritePicture(TwoNotes(), "two.wav <&> \u2014 tick 20 ms", path);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  int images = 0;
  QString root;
  QString width;
  QString height;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (root.isEmpty()) {
      root = xml.name().toString();
      width = xml.attributes().value("width").toString();
      height = xml.attributes().value("height").toString();
    }
    if (xml.name() == u"image") ++images;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                               << xml.lineNumber();
  EXPECT_EQ(root.toStdString(), "svg");
  EXPECT_EQ(width.toStdString(), "1600px");
  EXPECT_EQ(height.toStdString(), "900px");
  EXPECT_EQ(images, 1) << "the heat map";
}

TEST(RollTitle, NamesTheFileTheAnalysisTheTickTheMinimalDurationAndTheNotes) {
  struct Case {
    Analysis analysis;
    int32_t samplesPerTick;
    int32_t minDurationSamples;
    std::size_t notes;
    const char* title;
  };
  const Case cases[] = {
      {Analysis::kClassic, 441, 882, 2,
       "two.wav \u2014 tick 20 ms, minimal duration 40 ms, 2 notes"},
      {Analysis::kClassic, 154, 0, 1, "two.wav \u2014 tick 7 ms, minimal duration 0 ms, 1 note"},
      {Analysis::kRefined, 4410, 13230, 0,
       "two.wav \u2014 refined analysis, tick 200 ms, minimal duration 600 ms, 0 notes"},
  };
  for (const Case& c : cases) {
    JobResults results;
    results.analysis = c.analysis;
    results.timing.samplesPerTick = c.samplesPerTick;
    results.timing.minDurationSamples = c.minDurationSamples;
    results.notes.resize(c.notes);
    EXPECT_EQ(RollTitle("two.wav", results), c.title);
  }
}

TEST(PictureFile, TheFormatComesFromTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    PictureFormat format;
  };
  const Case cases[] = {
      {"a.png", PictureFormat::kPng},         {"dir/A.PNG", PictureFormat::kPng},
      {"b.svg", PictureFormat::kSvg},         {"c.Svg", PictureFormat::kSvg},
      {"d.jpg", PictureFormat::kUnknown},     {"png", PictureFormat::kUnknown},
      {"e.png.txt", PictureFormat::kUnknown}, {"f.svg/g", PictureFormat::kUnknown}};
  for (const Case& c : cases) EXPECT_EQ(PictureFormatOf(c.path), c.format) << c.path;
}

TEST(PictureFile, AnUnwritableTargetFailsNamingItAndWritesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.png"));
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("missing/two.png"), "No such file or directory"},
      {dir.File("folder.png"), "Is a directory"}};
  for (const auto& [path, reason] : cases) {
    try {
      WritePicture(TwoNotes(), "two", path);
      ADD_FAILURE() << path << " was written";
    } catch (const JobAbort& abort) {
      EXPECT_EQ(abort.text, "Can't write picture " + path + ": " + reason + ".");
    }
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder.png"});
}

}  // namespace
}  // namespace tono::roll
