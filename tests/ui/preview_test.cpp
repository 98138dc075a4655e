// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of the levels in the main dialog: its bars, pixel by pixel, following the
// equalizer.
#include <QImage>
#include <string>

#include "program_fixture.h"
#include "ui/level_controller.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui::testing {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGrey = 0xFFC0C0C0;
constexpr int kDrawnColumns = 249;  // 83 bars of three columns; the highest note has none

QImage PreviewPixels() {
  Settle();
  return test::ClientPixels(Item(kPreview));
}

void SetLevel(int note, int32_t level) {
  test::RunOnUiThread([note, level] {
    levelController->levels[note] = level;
    InvalidateRect(GetDlgItem(mainDialog, kPreview), nullptr, TRUE);
  });
}

// Each column of a bar: `red` rows of red at the bottom, grey above.
void ExpectBar(const QImage& pixels, int note, int red) {
  for (int x = 3 * note; x < 3 * note + 3; ++x) {
    for (int y = 0; y < pixels.height(); ++y) {
      ASSERT_EQ(pixels.pixel(x, y), y >= pixels.height() - red ? kRed : kGrey)
          << "note " << note << " at " << x << "," << y;
    }
  }
}

TEST_F(ProgramTest, PreviewShowsFullRedBarsAndNothingRightOfThem) {
  RunProgram([] {
    const QImage pixels = PreviewPixels();
    ASSERT_GT(pixels.width(), kDrawnColumns);
    for (int note = 0; note < 83; ++note) ExpectBar(pixels, note, pixels.height());
    for (int x = kDrawnColumns; x < pixels.width(); ++x) {
      for (int y = 0; y < pixels.height(); ++y) {
        ASSERT_NE(pixels.pixel(x, y), kRed) << x << "," << y;
      }
    }
  });
}

// The red part is exactly t = level / 1000 * height pixels: in a client height of 50, a level
// of 500 gives 25 red rows under 25 grey ones, and 0 leaves the bar grey.
TEST_F(ProgramTest, PreviewBarsAtHalfAndZeroInAHeightOf50) {
  RunProgram([] {
    test::RunOnUiThread([] {
      HWND preview = GetDlgItem(mainDialog, kPreview);
      RECT window;
      RECT client;
      GetWindowRect(preview, &window);
      GetClientRect(preview, &client);
      const int frame = (window.bottom - window.top) - client.bottom;
      SetWindowPos(preview, nullptr, 0, 0, window.right - window.left, 50 + frame,
                   SWP_NOZORDER | SWP_NOMOVE);
    });
    SetLevel(7, 500);
    SetLevel(82, 0);
    const QImage pixels = PreviewPixels();
    ASSERT_EQ(pixels.height(), 50);
    ExpectBar(pixels, 6, 50);
    ExpectBar(pixels, 7, 25);
    ExpectBar(pixels, 8, 50);
    ExpectBar(pixels, 82, 0);
  });
}

TEST_F(ProgramTest, PreviewIgnoresTheHighestNote) {
  RunProgram([] {
    const QImage before = PreviewPixels();
    SetLevel(83, 0);
    EXPECT_EQ(PreviewPixels(), before);
  });
}

// A press in the equalizer repaints the preview at once.
TEST_F(ProgramTest, PreviewFollowsThePressesInTheEqualizer) {
  RunProgram([] {
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return test::Describe(Equalizer()).visible; }));
    const HWND band = OnUi([] { return levelController->bandWindows[20]; });
    const int bandHeight = test::Describe(band).clientRect.bottom;
    ASSERT_TRUE(test::Mouse(band, WM_LBUTTONDOWN, 1, bandHeight / 2, 0));
    ASSERT_TRUE(test::Mouse(band, WM_LBUTTONUP, 1, bandHeight / 2, MK_LBUTTON));
    const QImage pixels = PreviewPixels();
    ExpectBar(pixels, 20, static_cast<int>(500.0 / 1000 * pixels.height()));
    ExpectBar(pixels, 21, pixels.height());
  });
}

}  // namespace
}  // namespace tono::ui::testing
