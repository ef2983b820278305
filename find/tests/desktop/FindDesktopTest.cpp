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
#include "testsupport/HVTestDesktop.h"
#include "testsupport/HVTestFiles.h"

namespace {

const std::string kBrimwork = std::string(BW_APP_DIR) + "/Brimwork";

// Ends the application; it must not have ended by itself.
void stop(HVTestDesktop& d) {
  bool ended = !d.stopApp();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << d.log();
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
long pixel(const std::string& d, int x, int y) {
  if (d.size() < 100) return -1;
  std::uint32_t headerSize = xdesktop::be32(d, 0), width = xdesktop::be32(d, 16), height = xdesktop::be32(d, 20),
                byteOrder = xdesktop::be32(d, 28), bpp = xdesktop::be32(d, 44), bytesPerLine = xdesktop::be32(d, 48),
                ncolors = xdesktop::be32(d, 76);
  if ((bpp != 24 && bpp != 32) || x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) return -1;
  std::size_t i = headerSize + std::size_t(ncolors) * 12 + std::size_t(y) * bytesPerLine + std::size_t(x) * (bpp / 8);
  if (i + 4 > d.size()) return -1;
  auto byte = [&](std::size_t k) { return long(static_cast<unsigned char>(d[i + k])); };
  return byteOrder ? (bpp == 24 ? byte(0) << 16 | byte(1) << 8 | byte(2) : byte(1) << 16 | byte(2) << 8 | byte(3))
                   : byte(2) << 16 | byte(1) << 8 | byte(0);
}

// The darkest pixel of a rectangle of a window in a screen dump, as its
// brightest channel (0 black text, 85 the grey of disabled titles, 255
// white); 256 when the window or the rectangle is not on the screen.
int darkest(HVTestDesktop& d, const std::string& xwd, const std::string& w, int left, int top, int right, int bottom) {
  auto g = d.geometry(w);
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
int resultRows(HVTestDesktop& d, const std::string& panel) {
  std::string shot = d.screen();
  int rows = 0;
  while (rows < 30 && darkest(d, shot, panel, 44, 245 + 16 * rows, 530, 256 + 16 * rows) < 60) ++rows;
  return rows;
}

}  // namespace

TEST(FindDesktop, TheFindPanelSelectsTheMatchInTheFilesWindow) {
  HVTestDesktop d("bw-find-desktop");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start(); !why.empty()) GTEST_SKIP() << why;
  std::string source = d.dir() + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  std::ofstream(source, std::ios::binary) << original;
  d.launch({kBrimwork, source});
  std::string window = d.focusWindow("hello.c");
  ASSERT_FALSE(window.empty()) << d.log();
  // The Find menu's own window is titled Find too, but is not shown.
  d.key("alt+f");
  std::string panel = d.focusWindow("^Find$");
  ASSERT_FALSE(panel.empty()) << "no Find panel: " << d.log();
  // A click into the find field (the upper one) makes it take the keys;
  // the "f" of the Alt-f that opened the panel is not in it.
  d.andWait([&] { d.click(panel, 240, 45); }, 3);
  EXPECT_TRUE(d.andWait([&] { d.type("return", 40); }));
  EXPECT_TRUE(d.andWait([&] { d.key("Return"); }));
  d.shoot("find-found.png");
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.type("Z"); }, 3);
  d.key("alt+s");
  std::string saved = HVTestWaitForFileChange(source, original);
  stop(d);
  EXPECT_EQ(saved, "int main(void)\n{\n  Z 0;\n}\n") << "the panel's field held exactly the typed word";
}

TEST(FindDesktop, TheProjectFindToolOpensTheMatchAndTheSymbolsDefinition) {
  HVTestDesktop d("bw-project-find-desktop");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start(); !why.empty()) GTEST_SKIP() << why;
  std::string project = d.dir() + "/HelloC";
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", project);
  const std::string mainText = HVTestReadFile(project + "/main.c"), greetText = HVTestReadFile(project + "/greet.c");
  d.launch({kBrimwork, project + "/BW.project"},
           {"XDG_CACHE_HOME=" + d.dir() + "/cache", "TOOLVANE_SERVER=" BW_BIN_DIR "/toolvane-server"});
  std::string window = d.focusWindow("^HelloC ");
  ASSERT_FALSE(window.empty()) << d.log();
  // The window's Find tool (second button of the tool bar), once the
  // window has drawn its project.
  d.waitForChange("", 10);
  HVTestWaitFor(
      [&] {
        d.click(window, 74, 36);
        return !d.waitForWindow("HelloC - Find", 1, 2, true).empty();
      },
      20, 0.1);
  std::string panel = d.focusWindow("HelloC - Find");
  if (panel.empty()) d.shoot("project-find-failed.png");
  ASSERT_FALSE(panel.empty()) << d.log();
  d.andWait([&] { d.click(panel, 220, 46); }, 3);
  EXPECT_TRUE(d.andWait([&] { d.type("greeting", 40); }));
  // Find All lists main.c's call, greet.h's comment and declaration and
  // greet.c's definition, each file under its header: 7 rows.
  d.click(panel, 431, 102);
  ASSERT_TRUE(HVTestWaitFor([&] { return resultRows(d, panel) == 7; }, 30, 0.1)) << resultRows(d, panel) << " rows";
  d.shoot("find-project-find.png");
  // The first row under main.c's header: its call.
  EXPECT_TRUE(d.andWait([&] { d.click(panel, 280, 268); }));
  // The match is selected in the project window: typing replaces it.
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.type("X"); }, 3);
  d.key("alt+s");
  std::string saved = HVTestWaitForFileChange(project + "/main.c", mainText);
  EXPECT_NE(saved.find("printf(\"%s\\n\", X(who));"), std::string::npos) << saved;

  // Definitions (the first kind) once the project is indexed: its index
  // is opened when the window opens the project.
  ASSERT_TRUE(HVTestWaitFor([&] { return indexHolds(d.dir() + "/cache/Brimwork/index", "greeting"); }, 60, 0.1))
      << "the index never held greeting's declaration and definition: " << d.log();
  ASSERT_TRUE(d.focus(panel));
  // The kind pop-up's list is a window of its own while the button is
  // held; Definitions, its first row, is on (drawn black, not grey) once
  // the tool knows the project is indexed.
  bool chosen = HVTestWaitFor(
      [&] {
        std::size_t lists = d.windowsNamed("^Window$", true).size();
        d.xdo({"mousemove", "--window", panel, "466", "46", "mousedown", "1"});
        std::string list = d.waitForWindow("^Window$", lists + 1, 10, true);
        std::string shot = d.screen();
        // Drawn (the right of the row is the list's light grey) and black.
        bool on = !list.empty() && darkest(d, shot, list, 120, 3, 160, 16) > 150 &&
                  darkest(d, shot, list, 8, 3, 110, 16) < 60;
        if (on) d.xdo({"mousemove", "--window", list, "80", "10"});
        else d.xdo({"mousemove", "--window", panel, "466", "400"});
        d.xdo({"mouseup", "1"});
        HVTestWaitFor([&] { return d.windowsNamed("^Window$", true).size() == lists; }, 10, 0.1);
        return on;
      },
      30, 0.1);
  ASSERT_TRUE(chosen) << "the kind pop-up's list did not show Definitions on";
  // Rows: the "Functions" header, the definition, the declaration.
  d.click(panel, 431, 102);
  ASSERT_TRUE(HVTestWaitFor([&] { return resultRows(d, panel) == 3; }, 30, 0.1)) << resultRows(d, panel) << " rows";
  d.shoot("find-definitions.png");
  EXPECT_TRUE(d.andWait([&] { d.click(panel, 280, 268); }));
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.type("Y"); }, 3);
  d.key("alt+s");
  saved = HVTestWaitForFileChange(project + "/greet.c", greetText);
  EXPECT_NE(saved.find("const char *Y(const char *who)"), std::string::npos) << saved;
  stop(d);
}

TEST(FindDesktop, ControlSSearchesAsTypedAndAnotherKeyGoesBackToTheText) {
  HVTestDesktop d("bw-isearch-desktop");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start(); !why.empty()) GTEST_SKIP() << why;
  std::string source = d.dir() + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  std::ofstream(source, std::ios::binary) << original;
  d.launch({kBrimwork, source});
  std::string window = d.focusWindow("hello.c");
  ASSERT_FALSE(window.empty()) << d.log();
  d.key("ctrl+s");
  std::string field = d.waitForWindow("Incremental Search");
  ASSERT_FALSE(field.empty()) << "no incremental search: " << d.log();
  // "retz": the match of "ret" is selected and the "z" fails.
  EXPECT_TRUE(d.andWait([&] { d.type("retz", 60); }));
  d.shoot("find-isearch.png");
  // C-e ends the search and moves to the end of the match's line.
  d.key("ctrl+e");
  ASSERT_TRUE(d.focus(window));
  d.andWait([&] { d.type("Q"); }, 3);
  d.key("alt+s");
  std::string saved = HVTestWaitForFileChange(source, original);
  stop(d);
  EXPECT_EQ(saved, "int main(void)\n{\n  return 0;Q\n}\n");
}
