// End to end on an X server: `Heaplens python3 script.py` opens a process
// window on the interpreter; Update and Descend Largest through the menu's
// key equivalents; a screenshot through xwd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/HVTestDesktopTest.h"

using HeaplensDesktop = HVTestDesktopTest;

TEST_F(HeaplensDesktop, AProcessWindowOnAPythonProgram) {
  std::string python;
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (access((std::string(dir) + "/python3").c_str(), X_OK) == 0) python = std::string(dir) + "/python3";
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";
  std::string ready = desktop.dir() + "/ready";
  std::ofstream(desktop.dir() + "/script.py") << "import time\n"
                                                 "class Record:\n"
                                                 "    def __init__(self, k):\n"
                                                 "        self.k = k\n"
                                                 "        self.words = ['w%d' % i * 4 for i in range(12)]\n"
                                                 "def build(n):\n"
                                                 "    return [Record(k) for k in range(n)]\n"
                                                 "records = build(4000)\n"
                                                 "table = {k: str(k) * 3 for k in range(20000)}\n"
                                                 "open('"
                                              << ready
                                              << "', 'w').write('ready')\n"
                                                 "time.sleep(120)\n";
  // The interpreter runs with the session's HOME: it ends with the session.
  desktop.launch({std::string(HL_APP_DIR) + "/Heaplens", python, desktop.dir() + "/script.py"},
                 {"PYTHONMALLOC=malloc"});
  ASSERT_TRUE(HVTestWaitFor([&] { return xdesktop::exists(ready); }, 30, 0.1)) << desktop.log();
  // The process window, titled with the program's name.
  ASSERT_FALSE(desktop.focusWindow("python3").empty()) << desktop.log();
  desktop.waitForStill();
  desktop.andWait([&] { desktop.key("alt+u"); });  // Update
  desktop.andWait([&] { desktop.key("alt+k"); });  // Descend Largest
  int colours = desktop.shoot("heaplens.png");
  std::string log = desktop.log();
  bool ended = !desktop.stopApp();
  EXPECT_FALSE(ended) << log;
  EXPECT_NE(log.find("Started " + python), std::string::npos) << log;
  EXPECT_GT(colours, 8) << log;
}
