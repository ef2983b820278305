/*
 * Checks that a scope guard runs its callable when its block is left, normally or by an exception,
 * unless it was dismissed first, and that a failed assertion ends the process with its file, line
 * and condition.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "plinthar/HVAssert.h"
#include "plinthar/HVScopeExit.h"

TEST(HVScopeExit, RunsOnReturnAndOnExceptionButNotOnceDismissed) {
  std::vector<const char*> ran;
  {
    HVScopeExit a([&] { ran.push_back("return"); });
  }
  try {
    HVScopeExit b([&] { ran.push_back("throw"); });
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
    ran.push_back("caught");  // after the clean-up
  }
  {
    HVScopeExit c([&] { ran.push_back("dismissed"); });
    c.dismiss();
  }
  EXPECT_EQ(ran, (std::vector<const char*>{"return", "throw", "caught"}));
}

TEST(HVAssertDeathTest, AFalseConditionStopsWithWhereAndWhat) {
  int evaluated = 0;
  HV_ASSERT(++evaluated == 1);  // holds: nothing happens, evaluated once
  EXPECT_EQ(evaluated, 1);
  // Runs in a child process, so the abort does not end the test program.
  EXPECT_DEATH(HV_ASSERT(evaluated == 2), "HVScopeExitTest.cpp:[0-9]+: assertion failed: evaluated == 2");
}
