// End to end on an X server: `Heaplens python3 script.py` opens a process
// window on the interpreter; Update and Descend Largest through the menu's
// key equivalents; a screenshot through xwd.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

TEST(HeaplensDesktop, AProcessWindowOnAPythonProgram) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  std::string python;
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (access((std::string(dir) + "/python3").c_str(), X_OK) == 0) python = std::string(dir) + "/python3";
  if (xvfb.empty() || xwd.empty() || xdotool.empty() || python.empty())
    GTEST_SKIP() << "needs Xvfb, xwd, xdotool and python3";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("heaplens-desktop");
  ASSERT_TRUE(dir);
  std::string ready = *dir + "/ready";
  std::ofstream(*dir + "/script.py")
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

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir, "PYTHONMALLOC=malloc"};
  pid_t app = spawn({std::string(HL_APP_DIR) + "/Heaplens", python, *dir + "/script.py"}, env, *dir + "/heaplens.log");
  auto shot = [&] {
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) != 0)
      return 0;
    return xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  };
  bool readyNow = false;
  for (int i = 0; i < 120 && !readyNow; ++i) {
    usleep(250000);
    readyNow = exists(ready);
  }
  ASSERT_TRUE(readyNow) << slurp(*dir + "/heaplens.log");
  usleep(500000);
  auto key = [&](const std::string& k) {
    waitFor(spawn({xdotool, "key", k}, {"DISPLAY=" + x.name}, *dir + "/xdotool.log"));
    usleep(700000);
  };
  key("alt+u");        // Update
  key("alt+k");  // Descend Largest
  int colours = shot();
  std::string log = slurp(*dir + "/heaplens.log");
  bool ended = waitpid(app, nullptr, WNOHANG) == app;
  if (!ended) {
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
  }
  EXPECT_FALSE(ended) << log;
  EXPECT_NE(log.find("Started " + python), std::string::npos) << log;
  EXPECT_GT(colours, 8) << log;
  if (const char* keep = std::getenv("HL_DESKTOP_SHOT")) HVFileManager::defaultManager().copyPath(*dir + "/screen.png", keep);
  // The interpreter goes with the test.
  std::string pids = slurp(*dir + "/heaplens.log");
  std::size_t at = pids.find("(process ");
  if (at != std::string::npos) kill(std::stoi(pids.substr(at + 9)), SIGTERM);
  HVFileManager::defaultManager().removePath(*dir);
}
