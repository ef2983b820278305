// End to end on an X server. Brimwork with one file: Find ▸ Find Panel...,
// a string typed and Return, then typing over the match it selected in the
// file's window and saving. Brimwork on a project: the project window's
// Find tool lists a word of the project and a row opens its file at the
// match; the definitions find of the index does the same for a symbol.
// C-s in a file's window searches as the string is typed.
// Every step waits for what it makes appear (a window, a change on the
// screen, a file written), not for a fixed time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "find/tests/desktop/DesktopRoad.h"
#include "plinthar/HVFileManager.h"

using namespace findroad;

namespace {

struct Tools {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  bool missing() const { return xvfb.empty() || xwd.empty() || xdotool.empty(); }
};

void stop(pid_t brimwork, const std::string& log) {
  bool ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << slurp(log);
}

// The index of a project has been written (its database is there).
bool indexed(const std::string& indexDir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(indexDir, ec))
    if (e.path().extension() == ".sqlite") return true;
  return false;
}

std::string waitForFileChange(const std::string& path, const std::string& old) {
  std::string now = old;
  Desktop::until([&] { return (now = slurp(path)) != old; }, 10);
  return now;
}

}  // namespace

TEST(FindDesktop, TheFindPanelSelectsTheMatchInTheFilesWindow) {
  Tools tools;
  if (tools.missing()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-find-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(tools.xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  Desktop d(x.name, *dir, tools.xdotool, tools.xwd);
  std::string source = *dir + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  std::ofstream(source, std::ios::binary) << original;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  std::string window = d.waitForWindow("hello.c");
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  ASSERT_TRUE(d.focus(window));
  // The Find menu's own window is titled Find too: the panel is one more.
  std::size_t before = d.windowsNamed("^Find$").size();
  d.run({"key", "alt+f"});
  std::string panel = d.waitForWindow("^Find$", before + 1);
  ASSERT_FALSE(panel.empty()) << "no Find panel: " << slurp(*dir + "/brimwork.log");
  ASSERT_TRUE(d.focus(panel));
  // A click into the find field (the upper one) makes it take the keys;
  // the "f" of the Alt-f that opened the panel is not in it.
  d.andWait([&] { d.run({"mousemove", "--window", panel, "240", "45", "click", "1"}); }, 3);
  EXPECT_TRUE(d.andWait([&] { d.run({"type", "--delay", "40", "return"}); }));
  EXPECT_TRUE(d.andWait([&] { d.run({"key", "Return"}); }));
  d.shoot(*dir + "/found.png");
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.run({"type", "Z"}); }, 3);
  d.run({"key", "alt+s"});
  std::string saved = waitForFileChange(source, original);
  stop(brimwork, *dir + "/brimwork.log");
  EXPECT_EQ(saved, "int main(void)\n{\n  Z 0;\n}\n") << "the panel's field held exactly the typed word";
  if (const char* keep = std::getenv("BW_DESKTOP_FIND_SHOTS"))
    HVFileManager::defaultManager().copyPath(*dir + "/found.png", std::string(keep) + "-found.png");
  HVFileManager::defaultManager().removePath(*dir);
}

TEST(FindDesktop, TheProjectFindToolOpensTheMatchAndTheSymbolsDefinition) {
  Tools tools;
  if (tools.missing()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-project-find-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(tools.xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  Desktop d(x.name, *dir, tools.xdotool, tools.xwd);
  std::string project = *dir + "/HelloC";
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", project);
  const std::string mainText = slurp(project + "/main.c"), greetText = slurp(project + "/greet.c");
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir, "XDG_CACHE_HOME=" + *dir + "/cache",
                                  "TOOLVANE_SERVER=" BW_BIN_DIR "/toolvane-server"};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project"}, env, *dir + "/brimwork.log");
  std::string window = d.waitForWindow("^HelloC ");
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  ASSERT_TRUE(d.focus(window));
  // The window's Find tool (second button of the tool bar), once the
  // window has drawn its project.
  d.waitForChange("", 10);
  std::string panel;
  Desktop::until(
      [&] {
        d.run({"mousemove", "--window", window, "74", "36", "click", "1"});
        return !(panel = d.waitForWindow("HelloC - Find", 1, 2)).empty();
      },
      20);
  if (panel.empty()) d.shoot(*dir + "/../project-find-failed.png");
  ASSERT_FALSE(panel.empty()) << slurp(*dir + "/brimwork.log");
  ASSERT_TRUE(d.focus(panel));
  d.andWait([&] { d.run({"mousemove", "--window", panel, "220", "46", "click", "1"}); }, 3);
  EXPECT_TRUE(d.andWait([&] { d.run({"type", "--delay", "40", "greeting"}); }));
  // Find All, then the first row under main.c's header: its call.
  EXPECT_TRUE(d.andWait([&] { d.run({"mousemove", "--window", panel, "431", "102", "click", "1"}); }));
  d.shoot(*dir + "/project-find.png");
  EXPECT_TRUE(d.andWait([&] { d.run({"mousemove", "--window", panel, "280", "268", "click", "1"}); }));
  // The match is selected in the project window: typing replaces it.
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.run({"type", "X"}); }, 3);
  d.run({"key", "alt+s"});
  std::string saved = waitForFileChange(project + "/main.c", mainText);
  EXPECT_NE(saved.find("printf(\"%s\\n\", X(who));"), std::string::npos) << saved;

  // Definitions (the first kind) once the project is indexed: its index
  // is opened when the window opens the project.
  Desktop::until([&] { return indexed(*dir + "/cache/Brimwork/index"); }, 30);
  ASSERT_TRUE(d.focus(panel));
  d.run({"mousemove", "--window", panel, "466", "46", "mousedown", "1"});
  d.until([] { return false; }, 0.3);  // the pop-up's menu tracks the held button
  d.run({"mousemove", "--window", panel, "440", "14"});
  d.run({"mousemove", "--window", panel, "440", "9", "mouseup", "1"});
  EXPECT_TRUE(d.andWait([&] { d.run({"mousemove", "--window", panel, "431", "102", "click", "1"}); }));
  d.shoot(*dir + "/definitions.png");
  // Rows: the "Functions" header, the definition, the declaration.
  EXPECT_TRUE(d.andWait([&] { d.run({"mousemove", "--window", panel, "280", "268", "click", "1"}); }));
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.run({"type", "Y"}); }, 3);
  d.run({"key", "alt+s"});
  saved = waitForFileChange(project + "/greet.c", greetText);
  EXPECT_NE(saved.find("const char *Y(const char *who)"), std::string::npos) << saved;
  stop(brimwork, *dir + "/brimwork.log");
  if (const char* keep = std::getenv("BW_DESKTOP_FIND_SHOTS")) {
    HVFileManager::defaultManager().copyPath(*dir + "/project-find.png", std::string(keep) + "-project-find.png");
    HVFileManager::defaultManager().copyPath(*dir + "/definitions.png", std::string(keep) + "-definitions.png");
  }
  HVFileManager::defaultManager().removePath(*dir);
}

TEST(FindDesktop, ControlSSearchesAsTypedAndAnotherKeyGoesBackToTheText) {
  Tools tools;
  if (tools.missing()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-isearch-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(tools.xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  Desktop d(x.name, *dir, tools.xdotool, tools.xwd);
  std::string source = *dir + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  std::ofstream(source, std::ios::binary) << original;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  std::string window = d.waitForWindow("hello.c");
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  ASSERT_TRUE(d.focus(window));
  d.run({"key", "ctrl+s"});
  std::string field = d.waitForWindow("Incremental Search");
  ASSERT_FALSE(field.empty()) << "no incremental search: " << slurp(*dir + "/brimwork.log");
  // "retz": the match of "ret" is selected and the "z" fails.
  EXPECT_TRUE(d.andWait([&] { d.run({"type", "--delay", "60", "retz"}); }));
  d.shoot(*dir + "/isearch.png");
  // C-e ends the search and moves to the end of the match's line.
  d.run({"key", "ctrl+e"});
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.run({"type", "Q"}); }, 3);
  d.run({"key", "alt+s"});
  std::string saved = waitForFileChange(source, original);
  stop(brimwork, *dir + "/brimwork.log");
  EXPECT_EQ(saved, "int main(void)\n{\n  return 0;Q\n}\n");
  if (const char* keep = std::getenv("BW_DESKTOP_FIND_SHOTS"))
    HVFileManager::defaultManager().copyPath(*dir + "/isearch.png", std::string(keep) + "-isearch.png");
  HVFileManager::defaultManager().removePath(*dir);
}
