// The engine's diagnostics reach the build's make-message channel when the
// program runs under a build (MAKEPORT set).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mach/HVMakeChannel.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

TEST(MakeAlertDelivery, KcppSendsItsErrorsToTheChannel) {
  // The process id in the name keeps two simultaneous runs of this test out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kalert-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "broken.c").string();
  // The stream is a temporary, so the text is flushed and the file closed when this statement
  // ends, before kcpp is launched to read it.
  std::ofstream(source) << "int a;\n#if 1\n#error stop here\n#endif\n#if 0\n";

  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  auto channel = HVMake<HVMakeChannel>();
  std::vector<HVMakeEvent> events;
  channel->setHandler([&](const HVMakeEvent& e) { events.push_back(e); });
  ASSERT_TRUE(channel->open(4242, loop));

  HVDictionary env = channel->environment(false);
  // getenv answers null for an unset variable, and then the child gets no such entry from here.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) env["XDG_RUNTIME_DIR"] = runtime;
  env["PATH"] = "/usr/bin:/bin";
  HVRef<HVTask> task = HVMake<HVTask>();
  task->setLaunchPath(std::string(BW_BIN_DIR) + "/kcpp");
  task->setArguments({"-o", (dir / "out.i").string(), source});
  task->setEnvironment(env);
  task->launch();
  // The child's exit and the arrival of its events are separate, so both are awaited; testing
  // isRunning() alone could end the wait with events still on their way.
  ASSERT_TRUE(loop->runUntil([&] { return !task->isRunning() && events.size() >= 2; }, 30));
  EXPECT_NE(task->terminationStatus(), 0);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].type, 0);
  EXPECT_EQ(events[0].file, source);
  EXPECT_EQ(events[0].line, 3);
  EXPECT_NE(events[0].text.find("stop here"), std::string::npos);
  EXPECT_EQ(events[1].line, 5);  // the unterminated #if, at its directive
  channel->close();
  std::filesystem::remove_all(dir);
}
