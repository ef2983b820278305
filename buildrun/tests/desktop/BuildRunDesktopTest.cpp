// End to end on an X server: the sample project's window in the Brimwork
// that `make run` starts; its Build tool builds a copy with a broken file,
// the error's row opens the file at the error's line (the typed fix lands
// on that line), the fixed project builds, and the Launch tool runs the
// program with its output in the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"

using xdesktop::exists;
using xdesktop::slurp;

namespace {

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

const char* kBroken =
    "#include <stdio.h>\n"
    "\n"
    "int unused(void) {\n"
    "    return missing_name;\n"
    "}\n";

}  // namespace

using BuildRunDesktop = HVTestDesktopTest;

TEST_F(BuildRunDesktop, BuildsOpensTheErrorLineAndRunsTheProgram) {
  auto& fm = HVFileManager::defaultManager();
  std::string project = desktop.dir() + "/HelloC";
  fm.copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", project);
  // Nothing built yet: what the builds make tells they ran.
  fm.removePath(project + "/obj");
  fm.removePath(project + "/HelloC");
  // The copy lists a file with an error at line 4.
  std::string text = slurp(project + "/BW.project");
  auto at = text.find("greet.c");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 7, ",\n            broken.c");
  writeFile(project + "/BW.project", text);
  writeFile(project + "/broken.c", kBroken);

  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project", "-LauncherTrace", "YES"},
                 {"PATH=" + std::string(BW_BIN_DIR) + ":/usr/bin:/bin"});
  // The oldest shown window whose name holds the text (the project window
  // before the panels named after it), "" when none.
  auto window = [&](const std::string& name) {
    std::vector<std::string> ws = desktop.windowsNamed(name, true);
    return ws.empty() ? std::string() : ws.front();
  };
  std::string projectWindow;
  ASSERT_TRUE(HVTestWaitFor([&] { return !(projectWindow = window("HelloC")).empty() || desktop.appEnded(); }, 30,
                            0.1) &&
              !projectWindow.empty())
      << desktop.log();

  // The tool bar's first item shows the Build panel.
  std::string buildWindow;
  bool shown = HVTestWaitFor(
      [&] {
        // Looked up again each time: a window can be made afresh as it first
        // shows, and clicks sent to the one found before go nowhere.
        if (std::string again = window("HelloC"); !again.empty()) projectWindow = again;
        desktop.click(projectWindow, 30, 36);
        return !(buildWindow = window("Build")).empty();
      },
      20, 0.1);
  if (!shown) desktop.shoot("buildrun-nobuild.png");
  ASSERT_TRUE(shown) << desktop.log();
  EXPECT_TRUE(HVTestWaitFor([&] { return desktop.shoot("buildrun-panel.png") > 4; }, 10, 0.1));

  // Build: the build's shell comes and goes (a short build may come and go
  // between two looks: then what it made tells it ran).
  auto building = [&] { return !desktop.processesNamed("csh").empty(); };
  auto build = [&](const std::string& made) {
    desktop.click(buildWindow, 50, 45);
    bool started = HVTestWaitFor([&] { return building() || exists(made); }, 20, 0.002);
    return started && HVTestWaitFor([&] { return !building(); }, 120, 0.1);
  };
  auto shootSettled = [&](const std::string& name) {
    desktop.waitForStill();
    desktop.shoot(name);
  };
  bool built = build(project + "/obj/HelloC/normal-x86_64/greet.c.o");
  shootSettled("buildrun-errors.png");
  ASSERT_TRUE(built) << desktop.log();

  // The error's row opens broken.c at line 4 with the line selected: what
  // is typed replaces that line, and the saved file shows where it went.
  desktop.click(buildWindow, 300, 132);
  shootSettled("buildrun-selected.png");
  desktop.type("    return 0;", 40);
  desktop.key("Return");
  // Saved through the File menu's Save.
  desktop.click(window("^Brimwork$"), 30, 51);
  std::string fileMenu;
  ASSERT_TRUE(HVTestWaitFor([&] { return !(fileMenu = window("^File$")).empty(); }, 10, 0.1));
  desktop.click(fileMenu, 40, 70);
  // File's row again closes the menu (menus stay above the windows).
  desktop.click(window("^Brimwork$"), 30, 51);
  ASSERT_TRUE(HVTestWaitFor([&] { return window("^File$").empty(); }, 10, 0.1));
  std::string fixed = "#include <stdio.h>\n\nint unused(void) {\n    return 0;\n}\n";
  bool saved = HVTestWaitFor([&] { return slurp(project + "/broken.c") == fixed; }, 20, 0.1);
  desktop.shoot("buildrun-opened.png");
  ASSERT_TRUE(saved) << slurp(project + "/broken.c") << desktop.log();

  // The fixed project builds; the Launch panel runs what it built.
  desktop.click(projectWindow, 30, 36);
  ASSERT_TRUE(HVTestWaitFor([&] { return !window("Build").empty(); }, 10, 0.1));
  bool rebuilt = build(project + "/HelloC");
  shootSettled("buildrun-rebuilt.png");
  ASSERT_TRUE(rebuilt) << desktop.log();
  ASSERT_TRUE(HVTestWaitFor([&] { return exists(project + "/HelloC"); }, 10, 0.1)) << desktop.log();
  std::string launchWindow;
  ASSERT_TRUE(HVTestWaitFor(
      [&] {
        desktop.click(projectWindow, 255, 36);
        return !(launchWindow = window("Launch")).empty();
      },
      20, 0.1))
      << desktop.log();
  // Run; clicked again only when the first click did not start it (a
  // window just shown may miss it).
  for (int i = 0; i < 3; ++i) {
    desktop.click(launchWindow, 20, 37);
    if (HVTestWaitFor([&] { return desktop.log().find("LauncherClient: started task ") != std::string::npos; }, 10,
                      0.1))
      break;
  }
  bool ran = HVTestWaitFor(
      [&] { return desktop.log().find("Launcher: HelloC ended with status 0") != std::string::npos; }, 30, 0.1);
  shootSettled("buildrun-run.png");
  EXPECT_TRUE(ran) << desktop.log();

  // The options window lists the program the project built.
  std::string optionsWindow;
  EXPECT_TRUE(HVTestWaitFor(
      [&] {
        if ((optionsWindow = window("Launch Options")).empty()) desktop.click(launchWindow, 114, 37);
        return !(optionsWindow = window("Launch Options")).empty();
      },
      20, 0.1));
  shootSettled("buildrun-options.png");

  // And the Build panel's options, over the panel brought forward again.
  desktop.click(projectWindow, 30, 36);
  EXPECT_TRUE(HVTestWaitFor(
      [&] {
        if (window("Build Options").empty()) desktop.click(buildWindow, 218, 45);
        return !window("Build Options").empty();
      },
      20, 0.1));
  shootSettled("buildrun-build-options.png");
}
