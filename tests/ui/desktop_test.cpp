// SPDX-License-Identifier: GPL-3.0-or-later
// The program on an ordinary desktop: a theme changes none of its windows, the focus shows
// where Tab has put it, and the equalizer stays with the main window.
#include <QImage>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/resource_ids.h"

namespace tono::ui::testing {
namespace {

const std::vector<std::string> kMenuTitles = {"&File", "&Analysis", "&Help"};

class DesktopTest : public ProgramTest {};

TEST_F(DesktopTest, ADesktopThemeChangesNoneOfTheProgramsWindows) {
  QImage plain;
  RunProgram([&] {
    plain = test::WindowPixels(MainDialog());
    EXPECT_EQ(test::ShownMenuTitles(MainWindow()), kMenuTitles);
  });
  test::Reset();
  test::SetResponder(&responder);
  {
    // Set before the start, as a platform theme does.
    test::DesktopTheme theme;
    RunProgram([&] {
      EXPECT_EQ(test::ShownMenuTitles(MainWindow()), kMenuTitles) << "none folded into »";
      EXPECT_EQ(test::WindowPixels(MainDialog()), plain);
      // The tick field: dark text on white.
      const QImage field = test::ClientPixels(Item(kTickEdit));
      int darkest = 255;
      for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x) {
          darkest = std::min(darkest, qGray(field.pixel(x, y)));
        }
      }
      EXPECT_LT(darkest, 0x40);
      EXPECT_EQ(field.pixel(field.width() - 2, field.height() / 2), 0xFFFFFFFFu);
    });
  }
}

TEST_F(DesktopTest, TheButtonThatTabReachesShowsItsFocus) {
  RunProgram([] {
    EXPECT_TRUE(test::PressKey(MainDialog(), test::Key::Tab));
    Settle();
    EXPECT_TRUE(test::ShowsKeyboardFocus(Item(kSourceBrowse)));
    ASSERT_TRUE(test::FocusControl(Item(kExitButton)));
    Settle();
    EXPECT_FALSE(test::ShowsKeyboardFocus(Item(kExitButton))) << "a click shows no frame";
  });
}

TEST_F(DesktopTest, TheEqualizerIsATransientToolOfTheMainWindow) {
  RunProgram([] {
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
    ASSERT_TRUE(WaitFor([] { return test::Describe(Equalizer()).visible; }));
    const test::WindowInfo info = test::Describe(Equalizer());
    EXPECT_EQ(info.transientFor, MainWindow());
    EXPECT_TRUE(info.ownedType);
    EXPECT_FALSE(info.modalForWindowManager);
    // The equalizer has no close button, and a close request leaves it open.
    EXPECT_TRUE(test::RequestClose(Equalizer()));
    Settle();
    EXPECT_TRUE(test::Describe(Equalizer()).visible);
    ASSERT_TRUE(ClickItem(kEqualizerToggle));
  });
}

}  // namespace
}  // namespace tono::ui::testing
