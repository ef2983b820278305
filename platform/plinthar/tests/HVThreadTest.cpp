/*
 * Checks what becomes of an exception that leaves a detached function, with a condition lock
 * carrying the log line back to the test, and that isMainThread tells two threads apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "plinthar/HVConditionLock.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVThread.h"

namespace {

TEST(Thread, ExceptionLeavingADetachedFunctionIsLoggedAndDropped) {
  HVConditionLock logged(0);
  std::string line;
  HVLogSink old = HVSetLogSink([&](const std::string& l) {
    logged.lock();
    line = l;
    logged.unlockWithCondition(1);
  });
  HVThread::detach([] { throw HVException("HVTestException", "saving failed"); }, "project save");
  bool got = logged.lockWhenCondition(1, HVDate{HVDate::now().seconds + 30});
  if (got) logged.unlock();
  // The sink refers to locals of this test, so the old one goes back before ASSERT_TRUE can return
  // early.
  HVSetLogSink(old);
  ASSERT_TRUE(got);
  EXPECT_NE(line.find("project save: HVTestException: saving failed"), std::string::npos) << line;
}

TEST(Thread, MainThreadIsKnown) {
  EXPECT_TRUE(HVThread::isMainThread());
  bool other = true;
  std::thread([&] { other = HVThread::isMainThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
