// SPDX-License-Identifier: GPL-3.0-or-later
// One QApplication for every test program; headless unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>


int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // One locale for every run, whatever the developer's desktop speaks.
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("LANGUAGE");
  int status = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName("lumesa");
    status = RUN_ALL_TESTS();
  }
  return status;
}
