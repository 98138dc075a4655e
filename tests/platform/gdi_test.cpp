// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing: the pixel rule of LineTo, pens, erasing with the class background, clipping to the
// invalid area, and the band and preview paintings built from them.

#include <QColor>
#include <functional>

#include "platform_fixture.h"

namespace tono::platform::testing {
namespace {

// Checks drawing by painting small windows and comparing their pixels with exact colours. Most of
// it runs through GdiTest: MakeCanvas opens a window whose WM_PAINT handler calls the stored
// painter, and PaintNow swaps the painter, forces a repaint and returns the picture. The line
// cases establish that LineTo leaves out its end point, and the band and preview tests build on
// that rule to count rows. Pens belong to the test that creates them and are deleted once painting
// is over.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGrey = 0xC0C0C0;
// A COLORREF has red in its low byte while QColor takes red first, so kRed, 0x0000FF, matches
// (255, 0, 0).
const QColor kRedPixel(255, 0, 0);
const QColor kGreyPixel(192, 192, 192);
const QColor kWhitePixel(255, 255, 255);

class GdiTest : public PlatformTest {
 protected:
  using Painter = std::function<void(HDC, const RECT&)>;

  // A shown window of `width` x `height` client pixels that paints with `painter`.
  HWND MakeCanvas(int width, int height, HBRUSH background = GetStockObject(WHITE_BRUSH)) {
    RegisterProbe("Canvas", background);
    HWND window = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, "Canvas");
    // Messages other than WM_PAINT return nullopt and so are not treated as handled here.
    // BeginPaint and EndPaint run even without a painter, since they erase the area and mark it
    // valid; otherwise WM_PAINT would keep coming.
    OnMessage() = [this](HWND canvas, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_PAINT) return std::nullopt;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(canvas, &paint);
      lastErase_ = paint.fErase;
      RECT client;
      GetClientRect(canvas, &client);
      if (painter_) painter_(dc, client);
      EndPaint(canvas, &paint);
      return 0;
    };
    return window;
  }

  // UpdateWindow delivers WM_PAINT at once, so the picture is ready without running the message
  // loop. The painter stays stored afterwards and would run again on a later repaint, so whatever
  // it captures by reference has to live that long. A null painter leaves just the erased
  // background.
  QImage PaintNow(HWND window, Painter painter) {
    painter_ = std::move(painter);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return test::ClientPixels(window);
  }

  Painter painter_;
  // fErase from the last BeginPaint: TRUE when the background still has to be erased by the
  // painter.
  BOOL lastErase_ = FALSE;
};

struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  std::vector<QPoint> drawn;  // every pixel set, nothing else
};

class LineTest : public GdiTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, LineToLeavesOutItsEndPoint) {
  const LineCase& line = GetParam();
  HWND canvas = MakeCanvas(6, 6);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  QImage pixels = PaintNow(canvas, [&](HDC dc, const RECT&) {
    SelectObject(dc, pen);
    MoveToEx(dc, line.x0, line.y0, nullptr);
    LineTo(dc, line.x1, line.y1);
  });
  // All 36 pixels are compared, so a pixel too many fails as surely as a missing one.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      bool expected =
          std::find(line.drawn.begin(), line.drawn.end(), QPoint(x, y)) != line.drawn.end();
      EXPECT_EQ(QColor(pixels.pixel(x, y)), expected ? kRedPixel : kWhitePixel)
          << "pixel " << x << ", " << y;
    }
  }
  DeleteObject(pen);
}

// From (1, 1) to (1, 4) the rows 1, 2 and 3 are set and row 4 is not. By the same rule a line that
// ends where it starts sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(LineCase{"Down", 1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}}},
                      LineCase{"Up", 2, 4, 2, 1, {{2, 4}, {2, 3}, {2, 2}}},
                      // Ends outside the client area are clipped; -1 as the end reaches row 0.
                      LineCase{"UpToMinusOne", 0, 2, 0, -1, {{0, 2}, {0, 1}, {0, 0}}},
                      LineCase{"DownPastTheBottom", 3, 3, 3, 6, {{3, 3}, {3, 4}, {3, 5}}},
                      LineCase{"FromBelowTheBottom", 4, 9, 4, 4, {{4, 5}}},
                      LineCase{"Right", 0, 5, 3, 5, {{0, 5}, {1, 5}, {2, 5}}},
                      LineCase{"Left", 5, 0, 2, 0, {{5, 0}, {4, 0}, {3, 0}}},
                      LineCase{"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
                      LineCase{"Point", 2, 2, 2, 2, {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(GdiTest, SelectObjectReturnsThePreviousPenAndDeleteObjectFreesOnlyWhatIsFree) {
  HWND canvas = MakeCanvas(4, 4);
  HPEN level = CreatePen(PS_SOLID, 1, kRed);
  HPEN ground = CreatePen(PS_SOLID, 1, kGrey);
  HGDIOBJ first = nullptr;
  HGDIOBJ second = nullptr;
  BOOL deleteWhileSelected = TRUE;
  POINT before{};
  PaintNow(canvas, [&](HDC dc, const RECT&) {
    first = SelectObject(dc, level);
    second = SelectObject(dc, ground);
    // `ground` is selected into the device context at this moment, so it is in use and must not be
    // deleted.
    deleteWhileSelected = DeleteObject(ground);
    MoveToEx(dc, 1, 2, nullptr);
    // MoveToEx hands back the position it replaces, here the (1, 2) of the call before.
    MoveToEx(dc, 3, 3, &before);
    // Putting the first pen back releases `ground`, which is why deleting it succeeds further
    // down.
    SelectObject(dc, first);
  });
  EXPECT_EQ(first, GetStockObject(BLACK_PEN));  // a new device context has the black pen
  EXPECT_EQ(second, level);
  EXPECT_FALSE(deleteWhileSelected);
  EXPECT_EQ(before.x, 1);
  EXPECT_EQ(before.y, 2);
  EXPECT_TRUE(DeleteObject(level));
  EXPECT_TRUE(DeleteObject(ground));
  // The pen is already gone, so a second deletion reports failure.
  EXPECT_FALSE(DeleteObject(ground));
  EXPECT_TRUE(DeleteObject(GetStockObject(LTGRAY_BRUSH)));  // stock objects stay
  EXPECT_NE(GetStockObject(LTGRAY_BRUSH), nullptr);
  EXPECT_EQ(CreatePen(5, 1, kRed), nullptr);
}

TEST_F(GdiTest, ErasingUsesTheClassBrushAndPaintingIsClippedToTheInvalidArea) {
  HWND canvas = MakeCanvas(10, 10, GetStockObject(LTGRAY_BRUSH));
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  // Draws over the full client area on every call, whatever part is invalid, so any limit seen in
  // the picture comes from clipping. LineTo to client.bottom still fills the last row, because the
  // end point is left out.
  auto fill = [&](HDC dc, const RECT& client) {
    SelectObject(dc, pen);
    for (int x = 0; x < client.right; ++x) {
      MoveToEx(dc, x, 0, nullptr);
      LineTo(dc, x, client.bottom);
    }
  };
  QImage pixels = PaintNow(canvas, fill);
  EXPECT_EQ(QColor(pixels.pixel(9, 9)), kRedPixel);

  // Erase only: the whole area turns to the class background again.
  pixels = PaintNow(canvas, nullptr);
  EXPECT_EQ(QColor(pixels.pixel(0, 0)), kGreyPixel);
  EXPECT_EQ(QColor(pixels.pixel(9, 9)), kGreyPixel);

  // Invalidating part of the area: only that part is erased and drawn.
  painter_ = fill;
  // Right and bottom are exclusive: the part covers pixels 2 and 3 each way. Pixel (4, 4) and
  // column 1 therefore keep their grey.
  RECT part{2, 2, 4, 4};
  InvalidateRect(canvas, &part, FALSE);
  UpdateWindow(canvas);
  pixels = test::ClientPixels(canvas);
  EXPECT_EQ(QColor(pixels.pixel(2, 2)), kRedPixel);
  EXPECT_EQ(QColor(pixels.pixel(3, 3)), kRedPixel);
  EXPECT_EQ(QColor(pixels.pixel(4, 4)), kGreyPixel);
  EXPECT_EQ(QColor(pixels.pixel(1, 2)), kGreyPixel);
  DeleteObject(pen);
}

TEST_F(GdiTest, AClassWithoutBackgroundLeavesErasingToThePainter) {
  HWND canvas = MakeCanvas(4, 4, nullptr);
  PaintNow(canvas, nullptr);
  // With no class brush BeginPaint cannot erase, and it says so through fErase.
  EXPECT_TRUE(lastErase_);
  PAINTSTRUCT paint;
  EXPECT_EQ(BeginPaint(nullptr, &paint), nullptr);
}

// Paints a band as the equalizer does: red below `top`, grey from `top` up, column 0 left.
void PaintBand(HDC dc, const RECT& client, HPEN level, HPEN ground, int t) {
  const int width = client.right;
  const int height = client.bottom;
  // With a height of 146 and t = 73, top is 73. The first loop paints rows 73 to 145 red, and the
  // second repaints row 73 and everything above it grey, leaving 72 red rows.
  const int top = height - t;
  HGDIOBJ saved = SelectObject(dc, level);
  for (int x = 1; x < width; ++x) {
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, height);
  }
  SelectObject(dc, ground);
  for (int x = 1; x < width; ++x) {
    MoveToEx(dc, x, top, nullptr);
    // The end point is not drawn, so the line has to aim at -1 to reach row 0.
    LineTo(dc, x, -1);
  }
  // Deselects `ground` so that the caller can delete both pens later.
  SelectObject(dc, saved);
}

TEST_F(GdiTest, ABandPaintingShowsARedBarOneRowShorterThanItsLevel) {
  RegisterProbe();
  HWND top = MakeWindow(0, WS_POPUP | WS_VISIBLE, 0, 0, 100, 160);
  // The sunken edge takes 2 pixels on each side, so 8 x 150 leaves the client area of 4 x 146 that
  // is checked below.
  HWND band = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, "static", "",
                              WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 8, 150, top, nullptr,
                              ProgramInstance(), nullptr);
  // From here on the static's messages go to ProbeProcedure and on to the OnMessage handler. The
  // parent's arrive there as well, hence the comparison with `band`.
  SetWindowLongA(band, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbeProcedure));
  HPEN level = CreatePen(PS_SOLID, 1, kRed);
  HPEN ground = CreatePen(PS_SOLID, 1, kGrey);
  // A full, a half and an empty band. At 0 `top` lies below the last row, so no red is drawn.
  for (int t : {146, 73, 0}) {
    OnMessage() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_PAINT || window != band) return std::nullopt;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      PaintBand(dc, client, level, ground, t);
      EndPaint(window, &paint);
      return 0;
    };
    InvalidateRect(band, nullptr, TRUE);
    // InvalidateRect only marks the area; the paint happens when the queue is pumped.
    Pump();
    QImage pixels = test::ClientPixels(band);
    ASSERT_EQ(pixels.width(), 4);
    ASSERT_EQ(pixels.height(), 146);
    int red = 0;
    for (int y = 0; y < 146; ++y) {
      red += QColor(pixels.pixel(2, y)) == kRedPixel ? 1 : 0;
      // Column 0 keeps the static's background.
      EXPECT_EQ(QColor(pixels.pixel(0, y)), kGreyPixel);
    }
    // The grey line starts on the top row of the red one and covers it, so 146 gives 145 red rows.
    // The maximum keeps t = 0 from expecting -1.
    EXPECT_EQ(red, std::max(0, t - 1)) << "t = " << t;
    EXPECT_EQ(QColor(pixels.pixel(2, 0)), kGreyPixel);
  }
  DeleteObject(level);
  DeleteObject(ground);
}

TEST_F(GdiTest, APreviewBarOfHalfTheHeightIsExactlyHalfRed) {
  HWND canvas = MakeCanvas(10, 50);
  HPEN level = CreatePen(PS_SOLID, 1, kRed);
  HPEN ground = CreatePen(PS_SOLID, 1, kGrey);
  const int height = 50;
  const int t = static_cast<int>(500.0 / 1000.0 * height);
  // t is 25, so top is 50 - 25 - 1 = 24. Red fills rows 24 to 49, then grey takes rows 0 to 24,
  // which leaves exactly 25 of each. The extra 1 makes up for the row that grey covers.
  const int top = height - t - 1;
  QImage pixels = PaintNow(canvas, [&](HDC dc, const RECT&) {
    for (int x = 0; x < 3; ++x) {
      SelectObject(dc, level);
      MoveToEx(dc, x, top, nullptr);
      LineTo(dc, x, height);
      SelectObject(dc, ground);
      MoveToEx(dc, x, top, nullptr);
      // The end at -2 lies one row further out than needed, and clipping drops what falls above
      // row 0.
      LineTo(dc, x, -2);
    }
  });
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(QColor(pixels.pixel(x, y)), y < 25 ? kGreyPixel : kRedPixel) << x << ", " << y;
    }
  }
  EXPECT_EQ(QColor(pixels.pixel(3, 30)), kWhitePixel);  // not drawn
  DeleteObject(level);
  DeleteObject(ground);
}

}  // namespace
}  // namespace tono::platform::testing
