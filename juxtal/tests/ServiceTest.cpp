#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <stdlib.h>

#include "TestSupport.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/JuxtalService.h"
#include "plinthar/HVRunLoop.h"

using namespace juxtal;

namespace {

class RecordingCopier : public JuxtalCopyProtocol {
 public:
  std::atomic<int> ended{0};
  std::string wrotePath, wroteBytes;
  bool createDirectoryAtPath(const std::string&) override { return true; }
  bool writeData(const HVData& data, const std::string& path) override {
    wrotePath = path;
    wroteBytes.assign(reinterpret_cast<const char*>(data.data()), data.size());
    return true;
  }
  bool removeFileAtPath(const std::string&) override { return false; }
  bool copyPath(const std::string&, const std::string&) override { return true; }
  void comparisonDidEnd(const HVValue&) override { ++ended; }
};

// Counts what the engine opened, readable from the other thread, and wakes
// the test's loop, which waits for it.
class CountingUI : public jxtest::FakeUI {
 public:
  std::atomic<int> count{0};
  HVRunLoop* waiter = nullptr;
  OpenResult openFileComparison(const HVValue& set) override {
    OpenResult r = FakeUI::openFileComparison(set);
    ++count;
    if (waiter) waiter->wakeUp();
    return r;
  }
};

// Every test process gets a name directory of its own, so that tests run in
// parallel never see each other's service.
class ComparisonService : public ::testing::Test {
 protected:
  void SetUp() override {
    static jxtest::TempDir names;
    ::setenv("XDG_RUNTIME_DIR", names.path().c_str(), 1);
  }
};

}  // namespace

TEST_F(ComparisonService, RequestAndCopyDelegateCrossTheConnection) {
  jxtest::TempDir dir;
  const std::string a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  CountingUI ui;
  ui.waiter = HVRunLoop::currentRunLoop();
  std::atomic<bool> registered{false}, failed{false}, done{false};
  std::atomic<HVRunLoop*> serverLoop{nullptr};

  // Juxtal's side, on a thread of its own with its own run loop.
  std::thread server([&] {
    DiffController controller;
    controller.setUI(&ui);
    HVRef<HVConnection> connection = registerComparisonService(controller);
    serverLoop = HVRunLoop::currentRunLoop();
    if (!connection) {
      failed = true;
      return;
    }
    registered = true;
    serverLoop.load()->runUntil([&] { return done.load(); }, 60);
    connection->invalidate();
  });
  for (int i = 0; i < 500 && !registered && !failed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(registered) << "the service name could not be registered";

  HVRunLoop* loop = ui.waiter;
  HVRef<RecordingCopier> copier = HVMake<RecordingCopier>();
  HVRef<HVConnection> connection;
  ASSERT_TRUE(sendComparisonRequest(
      DiffController::dictionaryForFileA(a, b, std::string(), std::string(), std::string()), copier, connection));
  EXPECT_TRUE(loop->runUntil([&] { return ui.count.load() == 1; }, 10));

  // Juxtal writes a merge through the client's delegate, then ends.
  std::atomic<bool> wrote{false}, removed{true};
  serverLoop.load()->perform([&] {
    HVValue set = ui.opened[0].set;
    HVRef<JuxtalCopyProtocol> delegate = DiffControllerInterface::copyDelegateOf(set);
    wrote = delegate && delegate->writeData(HVData("merged", 6), "/tmp/out.c");
    removed = delegate && delegate->removeFileAtPath("/tmp/out.c");
    DiffControllerInterface::comparisonDidEnd(set);
  });
  EXPECT_TRUE(loop->runUntil([&] { return copier->ended.load() == 1; }, 10));
  EXPECT_TRUE(wrote);
  EXPECT_FALSE(removed);  // the client's answer comes back
  EXPECT_EQ(copier->wrotePath, "/tmp/out.c");
  EXPECT_EQ(copier->wroteBytes, "merged");

  done = true;
  serverLoop.load()->wakeUp();
  server.join();
}

TEST_F(ComparisonService, NoServiceNoRequest) {
  HVRef<HVConnection> connection;
  // Nobody has registered the name in this test.
  EXPECT_FALSE(sendComparisonRequest(HVValue::makeDictionary({}), nullptr, connection));
  EXPECT_FALSE(connection);
}
