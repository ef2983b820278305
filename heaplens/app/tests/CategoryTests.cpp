// Categories over the in-process heap: rules applied by the process window,
// the mapping editor's files and rule list, the zone inspector, the report.
#include <gtest/gtest.h>

#include <fstream>

#include "InProcessLibrary.h"
#include "heaplens/app/FindPanel.h"
#include "heaplens/app/MainWindow.h"
#include "heaplens/app/Mapper.h"
#include "heaplens/app/ZoneInspector.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVFileManager.h"

namespace {

// Every test starts from the same small heap: three blocks of 100 bytes, two of 10 and one of
// 4096, which makes 4416 bytes in 6 nodes. The expected totals below are all sums over these.
// Alerts are collected as "title: message" so that tests can compare them.
class CategoryTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts.push_back(r.title + ": " + r.message);
      return HVAlertDefaultReturn;
    });
    std::uint64_t root = pcIn(heaplens_test_root), parse = pcIn(heaplens_test_parse),
                  render = pcIn(heaplens_test_render), node = pcIn(heaplens_test_alloc_node),
                  text = pcIn(heaplens_test_alloc_text);
    // Frames are given innermost first, so s1 reads from the outside as root, parse, node. s1 and
    // s2 share the parse branch, and s3 alone goes through render.
    std::uint32_t s1 = lib.stack({node, parse, root}), s2 = lib.stack({text, parse, root}),
                  s3 = lib.stack({node, render, root});
    for (int i = 0; i < 3; ++i) lib.block(0x10000 + 0x100 * i, 100, s1);
    for (int i = 0; i < 2; ++i) lib.block(0x20000 + 0x100 * i, 10, s2);
    lib.block(0x30000, 4096, s3);
    // The process id is the test's own because the stack addresses belong to functions in this
    // program; the block data comes from the in-process client.
    window = MainWindow::newTask(getpid(), "tester", "/usr/bin/tester", nullptr, lib.client());
    ASSERT_TRUE(window);
    window->show(nullptr);
  }
  void TearDown() override {
    window.reset();
    // Shared panels outlive a single test unless released, and would carry rules or a selection
    // over to the next one.
    FindPanel::releaseShared();
    ZoneInspector::releaseShared();
    Mapper::releaseShared();
    PanelorTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = home_ + "/" + name;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path;
  }

  // Declared before the window so that it is destroyed after it: the window's client holds a
  // reference to this object.
  InProcessLibrary lib;
  HVRef<MainWindow> window;
  std::vector<std::string> alerts;
};

// Of the five rules, two move groups, one matches nothing and two cannot be applied. The text rule
// takes 2 * 10 = 20 bytes, the path rule takes 4096, and the remaining 3 * 100 = 300 stay in
// default.
TEST_F(CategoryTest, RulesMoveGroupsInOrderAndBadRulesAlertAndAreSkipped) {
  Mapping mapping;
  // Upper case on purpose: the function is heaplens_test_alloc_text, so the match has to ignore
  // case.
  mapping.push_back(GenericMapper::make(GenericMapper::Text, "strings", "ALLOC_TEXT"));
  mapping.push_back(GenericMapper::make(GenericMapper::Path, "pictures", "/heaplens_test_root/heaplens_test_render"));
  mapping.push_back(GenericMapper::make(GenericMapper::Path, "lost", "/heaplens_test_root/nope"));
  mapping.push_back(GenericMapper::make(GenericMapper::Zone, "zoned", "no such zone"));
  mapping.push_back(GenericMapper::make(GenericMapper::Text, "empty", "nothing calls this"));
  // This matches the parse stacks but not the render one, so the 4096 bytes in pictures show that
  // hidden groups were reached too.
  window->filterUsing("parse", MatchSubstring);
  HeaplensTotals totals = window->applyWithMapping(mapping);
  // The filter went first: every group took part. A rule that moved nothing
  // still lists its category; rules that could not be applied do not.
  EXPECT_EQ(window->filterButton()->state(), HVOffState);
  EXPECT_EQ(totals, (HeaplensTotals{{"default", 300}, {"strings", 20}, {"pictures", 4096}, {"empty", 0}}));
  // The alert for a path names just its last component after "../", while the one for a zone gives
  // the whole argument.
  EXPECT_EQ(alerts, (std::vector<std::string>{"Apply: Invalid path: ../nope", "Apply: Invalid zone name: no such zone"}));
  // One category shown alone.
  window->filterWithColor("strings");
  EXPECT_EQ(window->infoText(), "20 bytes in 2 nodes");

  // The category sections cover all groups, but the zone sections follow the filter set just
  // above: only strings is shown, hence 20 bytes in 2 nodes for default. Kbytes are whole numbers
  // rounded down, so 300 bytes read 0 and the total of 4416 reads 4.
  EXPECT_EQ(window->reportText(),
            "Sorted by size:\n\npictures\t4096\ndefault\t300\nstrings\t20\nempty\t0\n"
            "\nTotal size: 4416 bytes\n\n\n"
            "Sorted by node counts:\n\ndefault\t3\nstrings\t2\npictures\t1\nempty\t0\n"
            "\nTotal node count: 6 nodes\n\n\n"
            "Sorted by size (KBytes):\n\npictures\t4\ndefault\t0\nstrings\t0\nempty\t0\n"
            "\nTotal size: 4 Kbytes\n\n\n"
            "Zones sorted by size:\n\ndefault\t20\n\n\nZones sorted by node counts:\n\ndefault\t2\n"
            "\n\nZones sorted by size (Kbytes):\n\ndefault\t0\n");
  std::string path = home_ + "/heap.report";
  ASSERT_TRUE(window->reportToPath(path));
  EXPECT_EQ(*HVFileManager::defaultManager().contentsAtPath(path),
            HVData(window->reportText().data(), window->reportText().size()));
  // The directory does not exist, so the save answers false and raises an alert naming the path.
  EXPECT_FALSE(window->reportToPath(home_ + "/no/such/dir/x.report"));
  EXPECT_EQ(alerts.back(), "Report: Unable to save " + home_ + "/no/such/dir/x.report");
}

TEST_F(CategoryTest, MappingFilesKeepRulesAndSkipUnknownTypes) {
  Mapper* m = Mapper::mapper();
  // Each rule is a list of type, category and argument. Dropping the Colour entry moves the later
  // ones up, so the Path rule is found at index 1 and the Zone rule at 2.
  std::string path = write("rules.mapper",
                           "((Text, strings, alloc_text), (Colour, x, y), (Path, \"\", \"/heaplens_test_root\"),"
                           " (Zone, zoned, default))");
  // One unknown type does not fail the whole file: the open still succeeds, with an alert for the
  // skipped entry.
  ASSERT_TRUE(m->openPath(path));
  EXPECT_EQ(alerts, (std::vector<std::string>{"Invalid Mapping: Unknown category mapping string: Colour"}));
  ASSERT_EQ(m->mapping().size(), 3u);
  EXPECT_EQ(m->mapping()[1]->mapType(), GenericMapper::Path);
  EXPECT_EQ(m->mapping()[1]->color(), "");  // saved without a category: read back with none
  EXPECT_EQ(m->window()->title(), "Mapper  \u2014  rules");
  EXPECT_FALSE(m->isEdited());

  // Saved and read back the same.
  std::string copy = home_ + "/copy.mapper";
  ASSERT_TRUE(m->saveToPath(copy));
  // Cleared so that the empty list after reopening proves that the skipped entry was not written
  // to the copy.
  alerts.clear();
  ASSERT_TRUE(m->openPath(copy));
  EXPECT_TRUE(alerts.empty());
  ASSERT_EQ(m->mapping().size(), 3u);
  EXPECT_EQ(m->mapping()[2]->arg(), "default");
  EXPECT_EQ(m->mapping()[0]->color(), "strings");

  // The outer list is never closed, which makes this a parse failure, unlike the unknown type
  // above.
  EXPECT_FALSE(m->openPath(write("bad.mapper", "((Text, a, b)")));
  EXPECT_EQ(alerts.back(), "Open: Unable to parse " + home_ + "/bad.mapper");
  EXPECT_FALSE(m->openPath(home_ + "/missing.mapper"));
  EXPECT_EQ(alerts.back(), "Open: Unable to read " + home_ + "/missing.mapper");
  ASSERT_EQ(m->mapping().size(), 3u);  // a failed open keeps the mapping
}

// One continuous session in which each step builds on the rules left by the one before: strings is
// added, pictures goes after it, a copy of pictures is pasted on top and then deleted, and the
// remaining two are applied.
TEST_F(CategoryTest, AddingPastingAndApplyingFromTheEditor) {
  Mapper* m = Mapper::mapper();
  m->show();
  // Missing fields.
  m->setArg("alloc_text", GenericMapper::Text);
  // The argument is set but the category is empty. The second parameter becomes the title of the
  // alert.
  EXPECT_FALSE(m->addGeneric(GenericMapper::Text, "Add Text"));
  EXPECT_EQ(alerts.back(), "Add Text: Missing category field");
  m->colorField()->setStringValue("strings");
  ASSERT_TRUE(m->addGeneric(GenericMapper::Text, "Add Text"));
  EXPECT_TRUE(m->isEdited());
  // The process window hands over a path; the new rule goes after the selected one.
  window->window()->makeKeyAndOrderFront();
  window->browser()->setPath("/heaplens_test_root/heaplens_test_render");
  // Fills the editor's argument field from the browser's path and switches the type button to
  // Path; the category still has to be typed.
  window->enterPath(nullptr);
  EXPECT_EQ(m->argField()->stringValue(), "/heaplens_test_root/heaplens_test_render");
  EXPECT_EQ(m->mapTypeButton()->indexOfSelectedItem(), GenericMapper::Path);
  m->colorField()->setStringValue("pictures");
  m->add(nullptr);
  ASSERT_EQ(m->mapping().size(), 2u);
  EXPECT_EQ(m->mapping()[1]->color(), "pictures");
  EXPECT_EQ(m->mapBrowser()->loadedCellAtRow(1, 0)->stringValue(), "../heaplens_test_render");
  // Copy the second, select none, paste: at the top.
  m->selectRules({1});
  m->copy(nullptr);
  // Reloading the column is what clears the selection made for the copy.
  m->mapBrowser()->loadColumnZero();
  m->paste(nullptr);
  ASSERT_EQ(m->mapping().size(), 3u);
  EXPECT_EQ(m->mapping()[0]->color(), "pictures");
  EXPECT_EQ(m->selectedRules(), std::vector<int>{0});
  // The pasted rule is the selected one, so only it is deleted and the two earlier rules remain.
  m->deleteRules(nullptr);
  ASSERT_EQ(m->mapping().size(), 2u);

  window->window()->makeKeyAndOrderFront();
  m->apply(nullptr);
  EXPECT_EQ(m->colors(), (HeaplensTotals{{"default", 300}, {"strings", 20}, {"pictures", 4096}}));
  // Colours are listed largest first, so pictures with 4096 is in row 0.
  EXPECT_EQ(m->colorBrowser()->loadedCellAtRow(0, 0)->stringValue(), "pictures");
}

TEST_F(CategoryTest, TheZoneInspectorFollowsTheLastProcessWindow) {
  ZoneInspector* z = ZoneInspector::zoneInspector();
  window->window()->makeKeyAndOrderFront();
  z->show();
  EXPECT_EQ(z->currentWindow(), window.get());
  ASSERT_NE(z->browser()->matrixInColumn(0), nullptr);
  // All the fixture's blocks lie in the default zone, hence a single row.
  ASSERT_EQ(z->browser()->matrixInColumn(0)->numberOfRows(), 1);
  EXPECT_EQ(z->browser()->loadedCellAtRow(0, 0)->stringValue(), "default");
  // Another kind of window in front: still the process window's zones.
  Mapper::mapper()->window()->makeKeyAndOrderFront();
  // Called directly with the editor's window, whose delegate is not a process window, so the
  // inspector keeps the one it has.
  z->checkOutMainWindow(Mapper::mapper()->window());
  EXPECT_EQ(z->currentWindow(), window.get());
  // Forgetting the zone empties the window.
  z->browser()->selectRowInColumn(0, 0);
  // Acts on the row selected above. Every stack belongs to that zone, so nothing is left to count.
  z->forgetZone(nullptr);
  EXPECT_EQ(window->infoText(), "0 bytes in 0 nodes");
}

}  // namespace
