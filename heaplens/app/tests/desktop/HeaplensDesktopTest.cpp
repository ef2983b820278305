// End to end on an X server: `Heaplens python3 script.py` opens a process
// window on the interpreter; Update and Descend Largest through the menu's
// key equivalents; a screenshot through xwd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/HVTestDesktop.h"

TEST(HeaplensDesktop, AProcessWindowOnAPythonProgram) {
  std::string python;
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (access((std::string(dir) + "/python3").c_str(), X_OK) == 0) python = std::string(dir) + "/python3";
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";
  HVTestDesktop d("heaplens-desktop");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start(); !why.empty()) GTEST_SKIP() << why;
  std::string ready = d.dir() + "/ready";
  std::ofstream(d.dir() + "/script.py")
      << "import time\n"
         "class Record:\n"
         "    def __init__(self, k):\n"
         "        self.k = k\n"
         "        self.words = ['w%d' % i * 4 for i in range(12)]\n"
         "def build(n):\n"
         "    return [Record(k) for k in range(n)]\n"
         "records = build(4000)\n"
         "table = {k: str(k) * 3 for k in range(20000)}\n"
         "open('" << ready << "', 'w').write('ready')\n"
         "time.sleep(120)\n";
  // The interpreter runs with the session's HOME: it ends with the session.
  d.launch({std::string(HL_APP_DIR) + "/Heaplens", python, d.dir() + "/script.py"}, {"PYTHONMALLOC=malloc"});
  ASSERT_TRUE(HVTestWaitFor([&] { return xdesktop::exists(ready); }, 30, 0.1)) << d.log();
  // The process window, titled with the program's name.
  ASSERT_FALSE(d.focusWindow("python3").empty()) << d.log();
  d.waitForStill();
  d.andWait([&] { d.key("alt+u"); });  // Update
  d.andWait([&] { d.key("alt+k"); });  // Descend Largest
  int colours = d.shoot("heaplens.png");
  std::string log = d.log();
  bool ended = !d.stopApp();
  EXPECT_FALSE(ended) << log;
  EXPECT_NE(log.find("Started " + python), std::string::npos) << log;
  EXPECT_GT(colours, 8) << log;
}
