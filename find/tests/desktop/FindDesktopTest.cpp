// End to end on an X server. Brimwork with one file: Find ▸ Find Panel...,
// a string typed and Return, then typing over the match it selected in the
// file's window and saving. Brimwork on a project: the project window's
// Find tool lists a word of the project and a row opens its file at the
// match; the definitions find of the index does the same for a symbol.
// C-s in a file's window searches as the string is typed.
// Every step waits for what it makes appear (a window, a change on the
// screen, the rows of a result list, the index or a file written), not for
// a fixed time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"

namespace {

const std::string kBrimwork = std::string(BW_APP_DIR) + "/Brimwork";

const std::string kHello = "int main(void)\n{\n  return 0;\n}\n";

// hello.c, holding kHello, in the session's directory and opened in
// Brimwork: its window, focused; empty when none showed.
std::string openHello(HVTestDesktop& desktop) {
  std::ofstream(desktop.dir() + "/hello.c", std::ios::binary) << kHello;
  desktop.launch({kBrimwork, desktop.dir() + "/hello.c"});
  return desktop.focusWindow("hello.c");
}

// Ends the application; it must not have ended by itself.
void stop(HVTestDesktop& desktop) {
  bool ended = !desktop.stopApp();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << desktop.log();
}

// The project's index holds the declaration of symbol in greet.h and its
// definition in greet.c (read from the side, as the server writes it).
bool indexHolds(const std::string& indexDir, const std::string& symbol) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(indexDir, ec)) {
    if (e.path().extension() != ".sqlite") continue;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    int files = 0;
    if (sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(DISTINCT f.path) FROM symbols s JOIN files f ON f.id = s.file "
                           "WHERE s.name = ?1 AND (f.path LIKE '%/greet.c' OR f.path LIKE '%/greet.h')",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, symbol.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      files = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (files == 2) return true;
  }
  return false;
}

// A pixel of a 24- or 32-bit X window dump as 0xRRGGBB, -1 outside it.
long pixel(const std::string& dump, int x, int y) {
  if (dump.size() < 100) return -1;
  std::uint32_t headerSize = xdesktop::be32(dump, 0), width = xdesktop::be32(dump, 16),
                height = xdesktop::be32(dump, 20), byteOrder = xdesktop::be32(dump, 28), bpp = xdesktop::be32(dump, 44),
                bytesPerLine = xdesktop::be32(dump, 48), ncolors = xdesktop::be32(dump, 76);
  if ((bpp != 24 && bpp != 32) || x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) return -1;
  std::size_t i = headerSize + std::size_t(ncolors) * 12 + std::size_t(y) * bytesPerLine + std::size_t(x) * (bpp / 8);
  if (i + 4 > dump.size()) return -1;
  auto byte = [&](std::size_t k) { return long(static_cast<unsigned char>(dump[i + k])); };
  return byteOrder ? (bpp == 24 ? byte(0) << 16 | byte(1) << 8 | byte(2) : byte(1) << 16 | byte(2) << 8 | byte(3))
                   : byte(2) << 16 | byte(1) << 8 | byte(0);
}

// The darkest pixel of a rectangle of a window in a screen dump, as its
// brightest channel (0 black text, 85 the grey of disabled titles, 255
// white); 256 when the window or the rectangle is not on the screen.
int darkest(HVTestDesktop& desktop, const std::string& xwd, const std::string& w, int left, int top, int right,
            int bottom) {
  auto g = desktop.geometry(w);
  if (!g) return 256;
  int least = 256;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      long px = pixel(xwd, g->x + x, g->y + y);
      if (px >= 0) least = std::min(least, int(std::max({px >> 16 & 0xff, px >> 8 & 0xff, px & 0xff})));
    }
  return least;
}

// The rows of the project Find tool's result list that hold text, from the
// top to the first empty one (16 pixels each, under the tool's options).
int resultRows(HVTestDesktop& desktop, const std::string& panel) {
  std::string shot = desktop.screen();
  int rows = 0;
  while (rows < 30 && darkest(desktop, shot, panel, 44, 245 + 16 * rows, 530, 256 + 16 * rows) < 60) ++rows;
  return rows;
}

// Back in the file's window, types the text over what is selected there
// and saves it with the Save key; saved is what the file holds then.
void typeOverTheSelectionAndSave(HVTestDesktop& desktop, const std::string& window, const std::string& text,
                                 const std::string& file, const std::string& before, std::string& saved) {
  ASSERT_TRUE(desktop.focus(window));
  desktop.andWait([&] { desktop.type(text); }, 3);
  desktop.key("alt+s");
  saved = HVTestWaitForFileChange(file, before);
}

// The project Find tool's Find All, until its list holds that many rows;
// then a click on the first row under the first header, which selects the
// match in the project window.
void findAllAndOpenTheFirstMatch(HVTestDesktop& desktop, const std::string& panel, int rows, const std::string& shot) {
  desktop.click(panel, 431, 102);
  ASSERT_TRUE(HVTestWaitFor([&] { return resultRows(desktop, panel) == rows; }, 30, 0.1))
      << resultRows(desktop, panel) << " rows";
  desktop.shoot(shot);
  EXPECT_TRUE(desktop.andWait([&] { desktop.click(panel, 280, 268); }));
}

}  // namespace

using FindDesktop = HVTestDesktopTest;

TEST_F(FindDesktop, TheFindPanelSelectsTheMatchInTheFilesWindow) {
  std::string window = openHello(desktop);
  ASSERT_FALSE(window.empty()) << desktop.log();
  // The Find menu's own window is titled Find too, but is not shown.
  desktop.key("alt+f");
  std::string panel = desktop.focusWindow("^Find$");
  ASSERT_FALSE(panel.empty()) << "no Find panel: " << desktop.log();
  // A click into the find field (the upper one) makes it take the keys;
  // the "f" of the Alt-f that opened the panel is not in it.
  desktop.andWait([&] { desktop.click(panel, 240, 45); }, 3);
  EXPECT_TRUE(desktop.andWait([&] { desktop.type("return", 40); }));
  EXPECT_TRUE(desktop.andWait([&] { desktop.key("Return"); }));
  desktop.shoot("find-found.png");
  std::string saved;
  ASSERT_NO_FATAL_FAILURE(typeOverTheSelectionAndSave(desktop, window, "Z", desktop.dir() + "/hello.c", kHello, saved));
  stop(desktop);
  EXPECT_EQ(saved, "int main(void)\n{\n  Z 0;\n}\n") << "the panel's field held exactly the typed word";
}

TEST_F(FindDesktop, TheProjectFindToolOpensTheMatchAndTheSymbolsDefinition) {
  std::string project = desktop.dir() + "/HelloC";
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", project);
  const std::string mainText = HVTestReadFile(project + "/main.c"), greetText = HVTestReadFile(project + "/greet.c");
  desktop.launch({kBrimwork, project + "/BW.project"},
                 {"XDG_CACHE_HOME=" + desktop.dir() + "/cache", "TOOLVANE_SERVER=" BW_BIN_DIR "/toolvane-server"});
  std::string window = desktop.focusWindow("^HelloC ");
  ASSERT_FALSE(window.empty()) << desktop.log();
  // The window's Find tool (second button of the tool bar), once the
  // window has drawn its project.
  desktop.waitForChange("", 10);
  HVTestWaitFor(
      [&] {
        desktop.click(window, 74, 36);
        return !desktop.waitForWindow("HelloC - Find", 1, 2, true).empty();
      },
      20, 0.1);
  std::string panel = desktop.focusWindow("HelloC - Find");
  if (panel.empty()) desktop.shoot("project-find-failed.png");
  ASSERT_FALSE(panel.empty()) << desktop.log();
  desktop.andWait([&] { desktop.click(panel, 220, 46); }, 3);
  EXPECT_TRUE(desktop.andWait([&] { desktop.type("greeting", 40); }));
  // Find All lists main.c's call, greet.h's comment and declaration and
  // greet.c's definition, each file under its header: 7 rows.
  ASSERT_NO_FATAL_FAILURE(findAllAndOpenTheFirstMatch(desktop, panel, 7, "find-project-find.png"));
  // The match is selected in the project window: typing replaces it.
  std::string saved;
  ASSERT_NO_FATAL_FAILURE(typeOverTheSelectionAndSave(desktop, window, "X", project + "/main.c", mainText, saved));
  EXPECT_NE(saved.find("printf(\"%s\\n\", X(who));"), std::string::npos) << saved;

  // Definitions (the first kind) once the project is indexed: its index
  // is opened when the window opens the project.
  ASSERT_TRUE(HVTestWaitFor([&] { return indexHolds(desktop.dir() + "/cache/Brimwork/index", "greeting"); }, 60, 0.1))
      << "the index never held greeting's declaration and definition: " << desktop.log();
  ASSERT_TRUE(desktop.focus(panel));
  // The kind pop-up's list is a window of its own while the button is
  // held; Definitions, its first row, is on (drawn black, not grey) once
  // the tool knows the project is indexed.
  bool chosen = HVTestWaitFor(
      [&] {
        std::size_t lists = desktop.windowsNamed("^Window$", true).size();
        desktop.xdo({"mousemove", "--window", panel, "466", "46", "mousedown", "1"});
        std::string list = desktop.waitForWindow("^Window$", lists + 1, 10, true);
        std::string shot = desktop.screen();
        // Drawn (the right of the row is the list's light grey) and black.
        bool on = !list.empty() && darkest(desktop, shot, list, 120, 3, 160, 16) > 150 &&
                  darkest(desktop, shot, list, 8, 3, 110, 16) < 60;
        if (on)
          desktop.xdo({"mousemove", "--window", list, "80", "10"});
        else
          desktop.xdo({"mousemove", "--window", panel, "466", "400"});
        desktop.xdo({"mouseup", "1"});
        HVTestWaitFor([&] { return desktop.windowsNamed("^Window$", true).size() == lists; }, 10, 0.1);
        return on;
      },
      30, 0.1);
  ASSERT_TRUE(chosen) << "the kind pop-up's list did not show Definitions on";
  // Rows: the "Functions" header, the definition, the declaration.
  ASSERT_NO_FATAL_FAILURE(findAllAndOpenTheFirstMatch(desktop, panel, 3, "find-definitions.png"));
  ASSERT_NO_FATAL_FAILURE(typeOverTheSelectionAndSave(desktop, window, "Y", project + "/greet.c", greetText, saved));
  EXPECT_NE(saved.find("const char *Y(const char *who)"), std::string::npos) << saved;
  stop(desktop);
}

TEST_F(FindDesktop, ControlSSearchesAsTypedAndAnotherKeyGoesBackToTheText) {
  std::string window = openHello(desktop);
  ASSERT_FALSE(window.empty()) << desktop.log();
  desktop.key("ctrl+s");
  ASSERT_FALSE(desktop.waitForWindow("Incremental Search").empty()) << "no incremental search: " << desktop.log();
  // "retz": the match of "ret" is selected and the "z" fails.
  EXPECT_TRUE(desktop.andWait([&] { desktop.type("retz", 60); }));
  desktop.shoot("find-isearch.png");
  // C-e ends the search and moves to the end of the match's line.
  desktop.key("ctrl+e");
  std::string saved;
  ASSERT_NO_FATAL_FAILURE(typeOverTheSelectionAndSave(desktop, window, "Q", desktop.dir() + "/hello.c", kHello, saved));
  stop(desktop);
  EXPECT_EQ(saved, "int main(void)\n{\n  return 0;Q\n}\n");
}
