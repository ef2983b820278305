// The Launch panel's Debug with the application's debugger installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "buildrun/DebuggerGui.h"
#include "buildrun/Launcher.h"

// With the application's debugger installed, the panel's Debug hands it the
// chosen program with its directory, arguments and environment and runs no
// session of its own; a program that cannot run reaches it not at all.
TEST(Launcher, DebugHandsTheProgramToTheInstalledDebugger) {
  std::vector<DebuggerLaunch> started;
  BWSetDebuggerStarter([&](DebuggerLaunch launch) {
    started.push_back(std::move(launch));
    return true;
  });
  auto launcher = HVMake<Launcher>();
  launcher->settings().executablePath = "/no/such/program";
  launcher->debugAction(nullptr);
  EXPECT_TRUE(started.empty());

  launcher->settings().executablePath = std::string(BW_BIN_DIR) + "/buildrun_echo";
  launcher->settings().workingDirectory = "/tmp";
  launcher->settings().args = {{"one two"}};
  launcher->settings().env = {{"3", "TICKS"}};
  launcher->debugAction(nullptr);
  BWSetDebuggerStarter(nullptr);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, std::string(BW_BIN_DIR) + "/buildrun_echo");
  EXPECT_EQ(started[0].directory, "/tmp");
  EXPECT_EQ(started[0].arguments.value_or(""), "'one two'");
  EXPECT_NE(std::find(started[0].environment.begin(), started[0].environment.end(),
                      std::pair<std::string, std::string>("TICKS", "3")),
            started[0].environment.end());
  EXPECT_EQ(launcher->debugger(), nullptr);
}
