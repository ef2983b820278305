// End to end on an X server: Xvfb on a free display, the Brimwork that
// `make run` starts, and a screenshot of its main menu through xwd.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;


TEST(BrimworkDesktop, StartsOnTheXServerWithItsMainMenu) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string name = x.name;

  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork"}, env, *dir + "/brimwork.log");
  // Screenshots until the menu shows (a blank root window has one colour)
  // or Brimwork ends by itself.
  int colours = 0;
  bool ended = false;
  for (int i = 0; i < 60 && colours <= 4 && !ended; ++i) {
    usleep(250000);
    ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  }
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  std::string log = slurp(*dir + "/brimwork.log");
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("ran headless"), std::string::npos) << log;
  EXPECT_GT(colours, 4) << log;
  // The main menu stands at the top-left corner: its title bar differs
  // from the bare root window below the menu.
  cairo_surface_t* shot = cairo_image_surface_create_from_png((*dir + "/screen.png").c_str());
  if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS) {
    auto pixel = [&](int x, int y) {
      const unsigned char* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
      return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    };
    cairo_surface_flush(shot);
    EXPECT_NE(pixel(40, 30), pixel(500, 700)) << "no menu at the top-left of the screen";
  }
  cairo_surface_destroy(shot);
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT")) HVFileManager::defaultManager().copyPath(*dir + "/screen.png", keep);
  HVFileManager::defaultManager().removePath(*dir);
}

// The main road of editing: Brimwork opens the C file named on its command
// line, a typed key changes the text, and the menu's key equivalent for
// Save (the command key, Left Alt on X, with "s") writes it to disk.
TEST(BrimworkDesktop, OpensAFileFromTheCommandLineAndSavesWhatIsTyped) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string name = x.name;
  std::string source = *dir + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  {
    std::ofstream out(source, std::ios::binary);
    out << original;
  }
  ::chmod(source.c_str(), 0640);

  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + name}, *dir + "/xdotool.out"));
  };
  // The file's window, found by its title.
  std::string window;
  for (int i = 0; i < 80 && window.empty(); ++i) {
    usleep(250000);
    if (run({"search", "--name", "hello.c"}) == 0) {
      std::string out = slurp(*dir + "/xdotool.out");
      window = out.substr(0, out.find('\n'));
    }
  }
  ASSERT_FALSE(window.empty()) << "no window titled with the file: " << slurp(*dir + "/brimwork.log");
  run({"windowfocus", window});
  usleep(300000);
  // The caret stands at the start of the text when the file opens.
  run({"type", "--delay", "60", "Z"});
  usleep(500000);
  auto shoot = [&](const std::string& png) {
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      return xwdToPNG(*dir + "/screen.xwd", png);
    return 0;
  };
  int colours = shoot(*dir + "/typed.png");
  EXPECT_EQ(slurp(source), original) << "typing alone writes nothing";
  run({"key", "alt+s"});
  std::string saved;
  for (int i = 0; i < 40; ++i) {
    usleep(150000);
    saved = slurp(source);
    if (saved != original) break;
  }
  shoot(*dir + "/saved.png");
  bool ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  EXPECT_FALSE(ended) << slurp(*dir + "/brimwork.log");
  EXPECT_GT(colours, 4);
  EXPECT_EQ(saved, "Z" + original);
  struct stat st {};
  ::stat(source.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
  if (const char* keep = std::getenv("BW_DESKTOP_EDIT_SHOTS")) {
    HVFileManager::defaultManager().copyPath(*dir + "/typed.png", std::string(keep) + "-typed.png");
    HVFileManager::defaultManager().copyPath(*dir + "/saved.png", std::string(keep) + "-saved.png");
  }
  HVFileManager::defaultManager().removePath(*dir);
}

// Quitting with a modified file brings up the save-modified panel; Return
// (Save and quit) saves the file and Brimwork ends by itself.
TEST(BrimworkDesktop, QuittingWithAModifiedFileOffersToSaveIt) {
  std::string xvfb = findProgram("Xvfb"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string source = *dir + "/q.c";
  {
    std::ofstream out(source, std::ios::binary);
    out << "int x;\n";
  }
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + x.name}, *dir + "/xdotool.out"));
  };
  std::string window;
  for (int i = 0; i < 80 && window.empty(); ++i) {
    usleep(250000);
    if (run({"search", "--name", "q.c"}) == 0) {
      std::string out = slurp(*dir + "/xdotool.out");
      window = out.substr(0, out.find('\n'));
    }
  }
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  run({"windowfocus", window});
  usleep(300000);
  run({"type", "--delay", "60", "y"});
  usleep(300000);
  run({"key", "alt+q"});
  // The panel, found by its title.
  bool panel = false;
  for (int i = 0; i < 40 && !panel; ++i) {
    usleep(150000);
    panel = run({"search", "--name", "Save Modified Files"}) == 0;
  }
  EXPECT_TRUE(panel) << "no save-modified panel";
  EXPECT_EQ(slurp(source), "int x;\n") << "nothing saved before the answer";
  run({"key", "Return"});
  int status = -1;
  for (int i = 0; i < 60; ++i) {
    usleep(100000);
    if (waitpid(brimwork, &status, WNOHANG) == brimwork) break;
  }
  bool ended = WIFEXITED(status);
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  EXPECT_TRUE(ended) << "Brimwork did not quit: " << slurp(*dir + "/brimwork.log");
  EXPECT_EQ(slurp(source), "yint x;\n");
  HVFileManager::defaultManager().removePath(*dir);
}

// The menu's key equivalent brings up the Preferences panel in the real
// application.
TEST(BrimworkDesktop, ThePreferencesPanelOpensFromItsKeyEquivalent) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string name = x.name;
  std::string source = *dir + "/hello.c";
  {
    std::ofstream out(source, std::ios::binary);
    out << "int x;\n";
  }
  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + name}, *dir + "/xdotool.out"));
  };
  auto find = [&](const std::string& title, int tries) {
    std::string window;
    for (int i = 0; i < tries && window.empty(); ++i) {
      usleep(250000);
      if (run({"search", "--name", title}) == 0) {
        std::string out = slurp(*dir + "/xdotool.out");
        window = out.substr(0, out.find('\n'));
      }
    }
    return window;
  };
  std::string window = find("hello.c", 80);
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  run({"windowfocus", window});
  usleep(300000);
  run({"key", "alt+comma"});
  std::string prefs = find("Preferences", 40);
  if (!xwd.empty() && !prefs.empty())
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      if (const char* keep = std::getenv("BW_DESKTOP_PREFS_SHOT")) xwdToPNG(*dir + "/screen.xwd", keep);
  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  EXPECT_FALSE(prefs.empty()) << "no Preferences window: " << slurp(*dir + "/brimwork.log");
  HVFileManager::defaultManager().removePath(*dir);
}

namespace {
// The index servers running with that runtime directory (a test's own).
std::vector<pid_t> indexServersOf(const std::string& runtimeDir) {
  std::vector<pid_t> out;
  for (const auto& name : HVFileManager::defaultManager().directoryContentsAtPath("/proc").value_or(std::vector<std::string>{})) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string proc = "/proc/" + name;
    std::string cmd = slurp(proc + "/cmdline"), env = slurp(proc + "/environ"), stat = slurp(proc + "/stat");
    auto paren = stat.rfind(')');
    bool ended = paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
    if (!ended && cmd.find("toolvane-server") != std::string::npos &&
        env.find(std::string("XDG_RUNTIME_DIR=") + runtimeDir + '\0') != std::string::npos)
      out.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}
}  // namespace

// A Brimwork on a project starts the index server; when that Brimwork is
// ended (SIGTERM, as test runs and session ends do), the server goes too.
TEST(BrimworkDesktop, TheIndexServerEndsWithTheBrimworkThatStartedIt) {
  std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", *dir + "/HelloC");
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", *dir + "/HelloC/BW.project"}, env,
                         *dir + "/brimwork.log");
  std::vector<pid_t> servers;
  for (int i = 0; i < 120 && servers.empty(); ++i) {
    usleep(250000);
    servers = indexServersOf(*dir);
  }
  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  ASSERT_EQ(servers.size(), 1u) << slurp(*dir + "/brimwork.log");
  // Ended by the close of Brimwork's connection, or, when Brimwork went
  // before it connected, at the server's next check without clients.
  for (int i = 0; i < 120 && !indexServersOf(*dir).empty(); ++i) usleep(250000);
  EXPECT_TRUE(indexServersOf(*dir).empty()) << "the index server outlived its Brimwork";
  for (pid_t p : indexServersOf(*dir)) kill(p, SIGKILL);
  HVFileManager::defaultManager().removePath(*dir);
}
