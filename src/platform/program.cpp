// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start and its own look: the pinned dialog font, palette and style.

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <string>

#include "platform/internal.h"
#include "platform/program.h"

namespace tono::platform {

struct InstanceHandle {};

namespace detail {
namespace {

constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetHalf = 26;
// The style that Qt chooses on a desktop without a theme.
constexpr const char* kProgramStyle = "Fusion";

// Made once the application exists, and owned by it.
QStyle* ProgramStyle() {
  static QPointer<QStyle> style;
  if (style == nullptr) {
    style = QStyleFactory::create(QString::fromLatin1(kProgramStyle));
    if (style != nullptr) style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

const QPalette& ProgramPalette() {
  static const QPalette palette = [] {
    QStyle* style = ProgramStyle();
    return style != nullptr ? style->standardPalette() : QPalette();
  }();
  return palette;
}

void PinLook(QWidget* widget) {
  if (widget == nullptr) return;
  if (QStyle* style = ProgramStyle()) widget->setStyle(style);
  widget->setPalette(ProgramPalette());
  widget->setFont(DialogFont());
}

const QFont& DialogFont() {
  static const QFont font = [] {
    QFont pinned(kDialogFontFamily);
    pinned.setPixelSize(kDialogFontPixelSize);
    pinned.setStyleHint(QFont::SansSerif);
    return pinned;
  }();
  return font;
}

POINT BaseUnits() {
  static const POINT units = [] {
    QFontMetrics metrics(DialogFont());
    int width = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
    return POINT{(width / kAlphabetHalf + 1) / 2, metrics.height()};
  }();
  return units;
}

void PrepareScaling() {
  // A whole device pixel ratio (2, not 1.5): each image pixel becomes a whole square.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

void PrepareApplication() {
  QApplication::setFont(DialogFont());
  // Windows close through the program's own messages; Qt must never end a loop by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  StartHandOver();
  WatchBlockedCloseRequests();
}

}  // namespace detail

HINSTANCE ProgramInstance() {
  static InstanceHandle instance;
  return &instance;
}

int RunWinMain(int argc, char** argv, WinMainProc winMain) {
  detail::PrepareScaling();
  QApplication application(argc, argv);
  detail::PrepareApplication();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return winMain(ProgramInstance(), nullptr, commandLine.data(), SW_SHOWNORMAL);
}

}  // namespace tono::platform
