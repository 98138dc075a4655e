// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/internal.h"

namespace tono::platform::detail {

// Built on the first call, so code that runs during static initialization in another file can't
// reach it before it is constructed.
State& Layer() {
  static State state;
  return state;
}

// False also while no application object exists, because there is then no interface thread to
// compare with.
bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

DWORD TickCount() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return static_cast<DWORD>(clock.elapsed());
}

QString FromText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToText(const QString& text) {
  return text.toUtf8().toStdString();
}

// With size 3, "aé" (bytes 61 C3 A9) gives count 2; text[2] is a continuation byte, so count drops
// to 1 and "a" is stored.
int CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  // Never end inside a multi-byte character: back up over its continuation bytes.
  if (count < text.size()) {
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0u) == 0x80u) --count;
  }
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace tono::platform::detail
