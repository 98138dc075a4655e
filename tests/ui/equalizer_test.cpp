// SPDX-License-Identifier: GPL-3.0-or-later
// The equalizer window: its bands, presses and drags with the mouse, its caption, the pixels of
// its bands, and the levels that "GO!" hands to the job.
#include <QColor>
#include <QImage>
#include <array>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/level_controller.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGrey = 0xFFC0C0C0;
constexpr int kBands = 84;

int32_t Level(int note) {
  return OnUi([note] { return levelController->levels[note]; });
}

std::vector<int32_t> Levels() {
  return OnUi([] {
    return std::vector<int32_t>(levelController->levels.get(),
                                levelController->levels.get() + kBands);
  });
}

HWND Band(int note) {
  return OnUi([note] { return levelController->bandWindows[note]; });
}

std::string Caption() {
  return Text(Equalizer());
}

// The band's client height: its sunken edge takes a little of the 150 pixels.
int BandHeight() {
  return test::Describe(Band(0)).clientRect.bottom;
}

void ShowEqualizer() {
  ASSERT_TRUE(ClickItem(kEqualizerToggle));
  ASSERT_TRUE(WaitFor([] { return test::Describe(Equalizer()).visible; }));
  Settle();
}

// A press at client point (1, y) of a band, released at once.
void Press(int note, int y) {
  ASSERT_TRUE(test::Mouse(Band(note), WM_LBUTTONDOWN, 1, y, 0));
  ASSERT_TRUE(test::Mouse(Band(note), WM_LBUTTONUP, 1, y, MK_LBUTTON));
  Settle();
}

// The pointer over band `note` at its client point (1, y), given in the equalizer's client
// coordinates: the band's sunken edge lies between its window and its client area.
void MoveOver(int note, int y, WPARAM keys) {
  const test::WindowInfo band = test::Describe(Band(note));
  const int edge = (band.windowRect.right - band.windowRect.left - band.clientRect.right) / 2;
  ASSERT_TRUE(test::Mouse(Equalizer(), WM_MOUSEMOVE, 8 * note + edge + 1, edge + y, keys));
}

class EqualizerTest : public ProgramTest {};

TEST_F(EqualizerTest, WindowIsAHiddenToolWindowOf84SunkenBands) {
  RunProgram([] {
    const test::WindowInfo equalizer = test::Describe(Equalizer());
    EXPECT_EQ(equalizer.text, "Equalizer");
    EXPECT_FALSE(equalizer.visible);
    EXPECT_EQ(equalizer.exStyle, WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE);
    EXPECT_EQ(equalizer.style & (WS_POPUP | WS_CAPTION), WS_POPUP | WS_CAPTION);
    EXPECT_EQ(equalizer.style & WS_SYSMENU, 0u) << "no close button";
    EXPECT_EQ(equalizer.owner, MainWindow());
    EXPECT_EQ(equalizer.windowRect.left, 10);
    EXPECT_EQ(equalizer.windowRect.top, 10);
    // The frame (a thin border and the client edge) lies around 84 bands of 8 pixels.
    EXPECT_EQ(equalizer.windowRect.right - equalizer.windowRect.left, 672 + 2 * 3);
    EXPECT_EQ(equalizer.clientRect.right, 672);
    EXPECT_EQ(equalizer.clientRect.bottom, 150);

    for (int note = 0; note < kBands; ++note) {
      SCOPED_TRACE(note);
      const test::WindowInfo band = test::Describe(Band(note));
      EXPECT_EQ(band.parent, Equalizer());
      EXPECT_EQ(band.className, "static");
      EXPECT_EQ(band.id, note);
      EXPECT_EQ(band.exStyle, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE);
      EXPECT_NE(band.style & SS_NOTIFY, 0u);
      EXPECT_EQ(band.windowRect.right - band.windowRect.left, 8);
      EXPECT_EQ(band.windowRect.bottom - band.windowRect.top, 150);
      EXPECT_EQ(band.windowRect.left - test::Describe(Band(0)).windowRect.left, 8 * note);
    }
    EXPECT_EQ(Levels(), std::vector<int32_t>(kBands, 1000));
  });
}

TEST_F(EqualizerTest, ToggleShowsAndHidesAndGuardsTheFileChoiceAndGo) {
  const std::string wav = WriteTones("a.wav", {{440.0, 8000.0}}, 0.2);
  RunProgram([&] {
    ShowEqualizer();
    EXPECT_EQ(ItemText(kEqualizerToggle), "  Hide Equalizer");
    EXPECT_FALSE(ItemEnabled(kSourceBrowse));
    EXPECT_FALSE(ItemEnabled(kTargetBrowse));
    EXPECT_FALSE(ItemEnabled(kGoButton));
    EXPECT_EQ(ItemText(kStatusLine), "Change the senstivity. Hide Equalizer for continue.");
    for (int id : {kExitButton, kTickEdit, kMinDurationEdit, kEqualizerToggle}) {
      EXPECT_TRUE(ItemEnabled(id)) << id;
    }

    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return !test::Describe(Equalizer()).visible; }));
    EXPECT_EQ(ItemText(kEqualizerToggle), "  Show Equalizer");
    EXPECT_TRUE(ItemEnabled(kSourceBrowse));
    EXPECT_TRUE(ItemEnabled(kTargetBrowse));
    EXPECT_FALSE(ItemEnabled(kGoButton)) << "no paths chosen yet";
    EXPECT_EQ(ItemText(kStatusLine), "Ready.");

    Browse(kSourceBrowse, wav, responder);
    ShowEqualizer();
    EXPECT_FALSE(ItemEnabled(kGoButton));
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return !test::Describe(Equalizer()).visible; }));
    EXPECT_TRUE(ItemEnabled(kGoButton));
  });
}

struct PressCase {
  int note;
  int y;  // -1: half-way down, -2: the bottom row
  int32_t level;
  const char* caption;
};

TEST_F(EqualizerTest, PressSetsTheLevelAndNamesTheNoteInTheCaption) {
  RunProgram([] {
    ShowEqualizer();
    const int height = BandHeight();
    const int32_t smallest = 1000 / height;
    const std::string smallestCaption =
        "Equalizer : Note = 6 ( F Octave -2 ) - " + std::to_string(smallest / 10) + "%";
    const PressCase cases[] = {
        {0, 0, 1000, "Equalizer : Note = 1 ( C Octave -2 ) - 100%"},
        {10, 0, 1000, "Equalizer : Note = 11 ( B Octave -2 ) - 100%"},
        {11, 0, 1000, "Equalizer : Note = 12 ( H Octave -2 ) - 100%"},
        {12, 0, 1000, "Equalizer : Note = 13 ( C Octave -1 ) - 100%"},
        {40, -1, 500, "Equalizer : Note = 41 ( E Octave 1 ) - 50%"},
        {5, -2, smallest, smallestCaption.c_str()},
    };
    for (const PressCase& c : cases) {
      SCOPED_TRACE(c.caption);
      const int y = c.y == -1 ? height / 2 : c.y == -2 ? height - 1 : c.y;
      Press(c.note, y);
      EXPECT_EQ(Level(c.note), c.level);
      EXPECT_EQ(Caption(), c.caption);
    }
    // Every other band kept its level.
    int changed = 0;
    for (int32_t level : Levels()) changed += level != 1000;
    EXPECT_EQ(changed, 2);
  });
}

// The client area holds the last band too: a pointer press, as Qt delivers it, reaches it.
TEST_F(EqualizerTest, PressHalfWayDownTheLastBand) {
  RunProgram([] {
    ShowEqualizer();
    const int height = BandHeight();
    const test::WindowInfo band = test::Describe(Band(83));
    const test::WindowInfo equalizer = test::Describe(Equalizer());
    const int edge = (band.windowRect.right - band.windowRect.left - band.clientRect.right) / 2;
    const int clientLeft =
        equalizer.windowRect.left +
        (equalizer.windowRect.right - equalizer.windowRect.left - equalizer.clientRect.right) / 2;
    const int x = band.windowRect.left - clientLeft + edge + band.clientRect.right / 2;
    ASSERT_TRUE(test::PointerInput(Equalizer(), WM_LBUTTONDOWN, x, edge + height / 2, 0));
    ASSERT_TRUE(test::PointerInput(Equalizer(), WM_LBUTTONUP, x, edge + height / 2, MK_LBUTTON));
    Settle();
    EXPECT_EQ(Level(83), 500);
    EXPECT_EQ(Caption(), "Equalizer : Note = 84 ( H Octave 4 ) - 50%");
  });
}

// One flag for all bands and no capture: a drag sets each band the pointer crosses, from the
// pointer's height over it, until a message shows the left button released or not alone.
TEST_F(EqualizerTest, DragSetsEveryCrossedBandUntilTheButtonIsReleased) {
  RunProgram([] {
    ShowEqualizer();
    const int height = BandHeight();
    ASSERT_TRUE(test::Mouse(Band(0), WM_LBUTTONDOWN, 1, 0, 0));
    const std::array<int, 4> crossed = {1, 2, 3, 5};  // band 4 is skipped by a fast movement
    for (int note : crossed) MoveOver(note, note * 10, MK_LBUTTON);
    Settle();
    for (int note : crossed) {
      EXPECT_EQ(Level(note),
                static_cast<int32_t>(static_cast<double>(height - note * 10) / height * 1000))
          << note;
    }
    EXPECT_EQ(Level(4), 1000);
    EXPECT_EQ(Caption().substr(0, 33), "Equalizer : Note = 6 ( F Octave -");

    ASSERT_TRUE(test::Mouse(Band(5), WM_LBUTTONUP, 1, 50, MK_LBUTTON));
    MoveOver(6, 70, MK_LBUTTON);
    Settle();
    EXPECT_EQ(Level(6), 1000) << "the drag ended with the release";
  });
}

struct DragEnd {
  const char* name;
  WPARAM keys;
};

TEST_F(EqualizerTest, DragEndsWithShiftCtrlOrAnotherButton) {
  const DragEnd ends[] = {
      {"Shift", MK_LBUTTON | MK_SHIFT},
      {"Ctrl", MK_LBUTTON | MK_CONTROL},
      {"right button", MK_LBUTTON | MK_RBUTTON},
      {"middle button", MK_LBUTTON | MK_MBUTTON},
  };
  RunProgram([&] {
    ShowEqualizer();
    const int half = BandHeight() / 2;
    int note = 20;
    for (const DragEnd& end : ends) {
      SCOPED_TRACE(end.name);
      ASSERT_TRUE(test::Mouse(Band(note), WM_LBUTTONDOWN, 1, 0, 0));
      MoveOver(note + 1, half, MK_LBUTTON);
      MoveOver(note + 2, half, end.keys);
      // The left button alone again: the drag does not come back.
      MoveOver(note + 3, half, MK_LBUTTON);
      Settle();
      EXPECT_EQ(Level(note + 1), 500);
      EXPECT_EQ(Level(note + 2), 1000);
      EXPECT_EQ(Level(note + 3), 1000);
      note += 4;
    }
  });
}

TEST_F(EqualizerTest, HidingAndShowingKeepsLevelsAndCaption) {
  RunProgram([] {
    ShowEqualizer();
    Press(30, BandHeight() / 2);
    Press(31, 20);
    const std::vector<int32_t> levels = Levels();
    const std::string caption = Caption();
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return !test::Describe(Equalizer()).visible; }));
    EXPECT_EQ(Levels(), levels);
    EXPECT_EQ(Caption(), caption);
    ShowEqualizer();
    EXPECT_EQ(Levels(), levels);
    EXPECT_EQ(Caption(), caption);
  });
}

// Rows 0 to top stay grey and the red bar is t - 1 pixels high, t = level / 1000 * height;
// column 0 is the band's own.
TEST_F(EqualizerTest, BandPixelsAtLevels1000And500And0) {
  RunProgram([] {
    ShowEqualizer();
    const int height = BandHeight();
    const int half = height / 2;
    Press(50, half);
    ASSERT_EQ(Level(50), 500);
    test::RunOnUiThread([] {
      levelController->levels[51] = 0;
      InvalidateRect(levelController->bandWindows[51], nullptr, TRUE);
    });
    Settle();
    struct Case {
      int note;
      int greyRows;  // from the top; red below
    };
    const int t500 = static_cast<int>(500.0 / 1000 * height);
    for (const Case& c : {Case{49, 1}, Case{50, height - t500 + 1}, Case{51, height}}) {
      SCOPED_TRACE(c.note);
      const QImage pixels = test::ClientPixels(Band(c.note));
      ASSERT_EQ(pixels.height(), height);
      for (int x = 1; x < pixels.width(); ++x) {
        for (int y = 0; y < height; ++y) {
          ASSERT_EQ(pixels.pixel(x, y), y < c.greyRows ? kGrey : kRed) << x << "," << y;
        }
      }
    }
  });
}

// An equalizer that removes one loud note: the MIDI file has no trace of it.
TEST_F(EqualizerTest, ConversionWithoutTheNoteTheEqualizerTookAway) {
  constexpr int kA4 = 45;  // 440 Hz
  constexpr int kE5 = 52;  // 659.26 Hz
  const std::string source = WriteTones("two.wav", {{440.0, 8000.0}, {659.26, 8000.0}}, 2.0);
  const std::string target = dir.File("two.mid");
  int32_t smallest = 0;
  RunProgram([&] {
    Browse(kSourceBrowse, source, responder);
    ConvertAndWait();
    const std::set<int> both = NoteOnKeys(tono::testing::ReadBytes(target));
    EXPECT_TRUE(both.count(kA4 + 24));
    EXPECT_TRUE(both.count(kE5 + 24));

    ShowEqualizer();
    Press(kA4, BandHeight() - 1);
    smallest = Level(kA4);
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return ItemEnabled(kGoButton); }));
    ConvertAndWait();
  });
  const std::set<int> keys = NoteOnKeys(tono::testing::ReadBytes(target));
  EXPECT_FALSE(keys.count(kA4 + 24));
  EXPECT_TRUE(keys.count(kE5 + 24));
  for (int note = 0; note < kBands; ++note) {
    EXPECT_EQ(ProgramJob().params().levels[note], note == kA4 ? smallest : 1000) << note;
  }
}

}  // namespace
}  // namespace tono::ui::testing
