// End to end on an X server: the Brimwork that `make run` starts, its main
// menu, a file opened from the command line, edited, saved and quit, the
// Preferences panel, and the index server's life.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

const std::string kBrimwork = std::string(BW_APP_DIR) + "/Brimwork";

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

using BrimworkDesktop = HVTestDesktopTest;

TEST_F(BrimworkDesktop, StartsOnTheXServerWithItsMainMenu) {
  desktop.launch({kBrimwork});
  // Screenshots until the menu shows (a blank root window has one colour)
  // or Brimwork ends by itself.
  int colours = 0;
  HVTestWaitFor([&] { return desktop.appEnded() || (colours = desktop.shoot("brimwork-menu.png")) > 4; }, 15, 0.25);
  bool ended = !desktop.stopApp();
  std::string log = desktop.log();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("ran headless"), std::string::npos) << log;
  EXPECT_GT(colours, 4) << log;
  // The main menu stands at the top-left corner: its title bar differs
  // from the bare root window below the menu.
  HVTestPicture shot(desktop.dir() + "/brimwork-menu.png");
  if (shot.isValid()) {
    EXPECT_NE(shot.rgb(40, 30), shot.rgb(500, 700)) << "no menu at the top-left of the screen";
  }
}

// The main road of editing: Brimwork opens the C file named on its command
// line, a typed key changes the text, and the menu's key equivalent for
// Save (the command key, Left Alt on X, with "s") writes it to disk.
TEST_F(BrimworkDesktop, OpensAFileFromTheCommandLineAndSavesWhatIsTyped) {
  std::string source = desktop.dir() + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  writeFile(source, original);
  ::chmod(source.c_str(), 0640);
  desktop.launch({kBrimwork, source});
  // The file's window, found by its title.
  ASSERT_FALSE(desktop.focusWindow("hello.c").empty()) << "no window titled with the file: " << desktop.log();
  // The caret stands at the start of the text when the file opens.
  desktop.andWait([&] { desktop.type("Z", 60); });
  int colours = desktop.shoot("brimwork-typed.png");
  EXPECT_EQ(HVTestReadFile(source), original) << "typing alone writes nothing";
  desktop.key("alt+s");
  std::string saved = HVTestWaitForFileChange(source, original);
  desktop.shoot("brimwork-saved.png");
  bool ended = !desktop.stopApp();
  EXPECT_FALSE(ended) << desktop.log();
  EXPECT_GT(colours, 4);
  EXPECT_EQ(saved, "Z" + original);
  struct stat st {};
  ::stat(source.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
}

// Quitting with a modified file brings up the save-modified panel; Return
// (Save and quit) saves the file and Brimwork ends by itself.
TEST_F(BrimworkDesktop, QuittingWithAModifiedFileOffersToSaveIt) {
  std::string source = desktop.dir() + "/q.c";
  writeFile(source, "int x;\n");
  desktop.launch({kBrimwork, source});
  ASSERT_FALSE(desktop.focusWindow("q.c").empty()) << desktop.log();
  desktop.andWait([&] { desktop.type("y", 60); });
  desktop.key("alt+q");
  // The panel, found by its title.
  bool panel = !desktop.focusWindow("Save Modified Files", 10).empty();
  EXPECT_TRUE(panel) << "no save-modified panel";
  EXPECT_EQ(HVTestReadFile(source), "int x;\n") << "nothing saved before the answer";
  desktop.key("Return");
  EXPECT_TRUE(desktop.waitForAppExit(10)) << "Brimwork did not quit: " << desktop.log();
  EXPECT_EQ(HVTestReadFile(source), "yint x;\n");
}

// The menu's key equivalent brings up the Preferences panel in the real
// application.
TEST_F(BrimworkDesktop, ThePreferencesPanelOpensFromItsKeyEquivalent) {
  std::string source = desktop.dir() + "/hello.c";
  writeFile(source, "int x;\n");
  desktop.launch({kBrimwork, source});
  ASSERT_FALSE(desktop.focusWindow("hello.c").empty()) << desktop.log();
  desktop.key("alt+comma");
  std::string prefs = desktop.waitForWindow("Preferences", 1, 10);
  if (!prefs.empty()) desktop.shoot("brimwork-preferences.png");
  desktop.stopApp();
  EXPECT_FALSE(prefs.empty()) << "no Preferences window: " << desktop.log();
}

// A Brimwork on a project starts the index server; when that Brimwork is
// ended (SIGTERM, as test runs and session ends do), the server goes too.
TEST_F(BrimworkDesktop, TheIndexServerEndsWithTheBrimworkThatStartedIt) {
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", desktop.dir() + "/HelloC");
  desktop.launch({kBrimwork, desktop.dir() + "/HelloC/BW.project"});
  std::vector<pid_t> servers;
  HVTestWaitFor([&] { return !(servers = desktop.processesNamed("toolvane-server")).empty(); }, 30, 0.25);
  desktop.stopApp();
  ASSERT_EQ(servers.size(), 1u) << desktop.log();
  // Ended by the close of Brimwork's connection, or, when Brimwork went
  // before it connected, at the server's next check without clients.
  EXPECT_TRUE(HVTestWaitFor([&] { return desktop.processesNamed("toolvane-server").empty(); }, 30, 0.25))
      << "the index server outlived its Brimwork";
}
