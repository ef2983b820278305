#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "mach/HVMakeChannel.h"
#include "mach/MakeSupport.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVRunLoop.h"
#include "tests/MachTestSupport.h"

namespace {

TEST(MakeChannel, AlertsAndReceiverMessagesReachTheHandlerInOrder) {
  machTestRuntimeDir();
  auto channel = HVMake<HVMakeChannel>();
  std::vector<HVMakeEvent> events;
  channel->setHandler([&](const HVMakeEvent& e) { events.push_back(e); });
  ASSERT_TRUE(channel->open(77, HVRunLoop::currentRunLoop()));
  EXPECT_EQ(channel->listenerName(), "MakeError-" + std::to_string(::getpid()) + "-77");
  EXPECT_EQ(channel->receiverName(), "MessageReceiver-" + std::to_string(::getpid()) + "-77");
  HVDictionary env = channel->environment(false);
  EXPECT_EQ(env.count("MAKEHOST"), 0u);
  EXPECT_EQ(channel->environment(true).count("RECEIVERHOST"), 1u);
  // A second panel of the same identity cannot take the names.
  auto twin = HVMake<HVMakeChannel>();
  EXPECT_FALSE(twin->open(77, HVRunLoop::currentRunLoop()));

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("MAKEPORT", env["MAKEPORT"].stringValue().c_str(), 1);
    for (int i = 1; i <= 50; ++i) make_support(i % 2, "f", "a.c", i, "alert %d", i);
    // A thread of its own: this forked copy's main loop still watches the
    // parent's sockets.
    std::thread([&] {
    auto receiver = HVConnection::rootProxyForConnectionWithRegisteredName(env["RECEIVERNAME"].stringValue());
    if (!receiver) _exit(2);
    receiver->perform("message:level:", HVValue::makeArray({"level zero", 0}));
    receiver->perform("message:level:", HVValue::makeArray({"level five", 5}));
    receiver->perform("message:level:inFile:inDirectory:atLine:inFunction:",
                      HVValue::makeArray({"full", 1, "b.c", "/src", 9, "main"}));
    receiver->perform("doing:to:", HVValue::makeArray({"Copying", "lib.a"}));
    try {
      receiver->perform("dealloc");
      _exit(3);  // not in the protocol: must be refused
    } catch (const HVException&) {
    }
    _exit(0);
    }).join();
  }
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return events.size() >= 54; }, 60));
  // The child's last call is answered by this loop too.
  int status = 0;
  for (int i = 0; i < 1200 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(events.size(), 54u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(events[i].line, i + 1);
    EXPECT_EQ(events[i].type, (i + 1) % 2);
    EXPECT_EQ(events[i].text, "alert " + std::to_string(i + 1));
  }
  EXPECT_EQ(events[50].type, 1);  // level 0 is a warning
  EXPECT_EQ(events[51].type, 0);  // any other level an error
  EXPECT_EQ(events[52], (HVMakeEvent{0, "main", "b.c", "/src", true, 9, "full"}));
  EXPECT_EQ(events[53].type, -1);
  EXPECT_EQ(events[53].file, "lib.a");
  EXPECT_EQ(events[53].text, "Copying");

  // Without a handler, a message is logged and dropped.
  channel->setHandler(nullptr);
  std::vector<std::string> logged;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { logged.push_back(l); });
  channel->deliver(HVMakeEvent{});
  HVSetLogSink(old);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("in _server_make_alert with staticSelf == nil"), std::string::npos);
}

}  // namespace
