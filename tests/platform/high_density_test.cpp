// SPDX-License-Identifier: GPL-3.0-or-later
// High-density screens: a window's image is shown scaled by the whole device pixel ratio,
// nearest-neighbour, so that every pixel rule keeps its meaning. This program runs with
// QT_SCALE_FACTOR=2 (tests/platform/CMakeLists.txt).

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <string>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 12;
constexpr COLORREF kColumnColors[] = {0x0000FF, 0x00FF00, 0xFF0000};  // red, green, blue
constexpr int kBlackRow = 5;

class HighDensityTest : public PlatformTest {};

TEST_F(HighDensityTest, EachClientPixelBecomesAWholeSquareOfScreenPixels) {
  const char* factorText = std::getenv("QT_SCALE_FACTOR");
  ASSERT_NE(factorText, nullptr);
  const int factor = std::stoi(factorText);
  ASSERT_GE(factor, 2) << "this program is meant to run on a high-density screen";

  RegisterProbe("Canvas", GetStockObject(WHITE_BRUSH));
  // Columns in three colours and one black row: a shift by one screen pixel shows.
  OnMessage() = [](HWND canvas, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(canvas, &paint);
    HPEN pens[3];
    for (int i = 0; i < 3; ++i) pens[i] = CreatePen(PS_SOLID, 1, kColumnColors[i]);
    HPEN black = CreatePen(PS_SOLID, 1, 0x000000);
    HGDIOBJ saved = SelectObject(dc, pens[0]);
    for (int x = 0; x < kWidth; ++x) {
      SelectObject(dc, pens[x % 3]);
      MoveToEx(dc, x, 0, nullptr);
      LineTo(dc, x, kHeight);
    }
    SelectObject(dc, black);
    MoveToEx(dc, 0, kBlackRow, nullptr);
    LineTo(dc, kWidth, kBlackRow);
    SelectObject(dc, saved);
    for (HPEN pen : pens) DeleteObject(pen);
    DeleteObject(black);
    EndPaint(canvas, &paint);
    return 0;
  };
  HWND window = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, "Canvas");
  Pump();
  const QImage client = test::ClientPixels(window);
  const QImage screen = test::WindowPixels(window);
  ASSERT_EQ(client.size(), QSize(kWidth, kHeight)) << "the layout stays in window pixels";
  ASSERT_EQ(client.pixel(0, 0), QColor(255, 0, 0).rgb());
  ASSERT_EQ(client.pixel(1, kBlackRow), QColor(0, 0, 0).rgb());
  ASSERT_EQ(screen.size(), QSize(kWidth * factor, kHeight * factor));
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      ASSERT_EQ(screen.pixel(x, y), client.pixel(x / factor, y / factor))
          << "screen pixel " << x << "," << y;
    }
  }
}

// Text is drawn at the screen's resolution: somewhere a glyph's edge falls inside a square of
// 2 x 2 screen pixels, which a 1x drawing blown up never gives.
TEST_F(HighDensityTest, StaticTextIsDrawnAtTheScreensResolution) {
  const int factor = std::stoi(std::getenv("QT_SCALE_FACTOR"));
  ASSERT_GE(factor, 2);
  RegisterProbe("Panel", GetStockObject(LTGRAY_BRUSH));
  HWND panel = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 120, 20, nullptr, "Panel");
  HWND label = CreateWindowExA(0, "static", "Tonoscribe", WS_CHILD | WS_VISIBLE | SS_LEFT, 2, 2,
                               110, 14, panel, nullptr, ProgramInstance(), nullptr);
  ASSERT_NE(label, nullptr);
  Pump();
  const QImage screen = test::WindowPixels(label);
  ASSERT_EQ(screen.size(), QSize(110 * factor, 14 * factor));
  int edgesInsideSquares = 0;
  int darkPixels = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if (qGray(screen.pixel(x, y)) < 0x60) ++darkPixels;
      if (x % factor != factor - 1 && screen.pixel(x, y) != screen.pixel(x + 1, y)) {
        ++edgesInsideSquares;
      }
    }
  }
  EXPECT_GT(darkPixels, 20) << "the text is drawn";
  EXPECT_GT(edgesInsideSquares, 20);
}

}  // namespace
}  // namespace tono::platform::testing
