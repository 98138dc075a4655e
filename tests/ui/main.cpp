// SPDX-License-Identifier: GPL-3.0-or-later
// The test program's start: the application must exist before any window.
#include <gtest/gtest.h>

#include <QApplication>

#include "test_seams.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> application = tono::platform::test::MakeApplication(argc, argv);
  return RUN_ALL_TESTS();
}
