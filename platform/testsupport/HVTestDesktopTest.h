// HVTestDesktopTest: the fixture of the desktop tests. Each test has its
// own session, started on an X server of its own before the test runs; a
// test is skipped where Xvfb, xdotool or xwd is not installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/HVTestDesktop.h"

class HVTestDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(desktop.dir().empty()) << "no temporary directory";
    if (std::string why = desktop.start(); !why.empty()) GTEST_SKIP() << why;
  }

  HVTestDesktop desktop{"desktop-test"};
};
