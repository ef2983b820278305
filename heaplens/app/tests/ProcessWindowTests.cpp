// The process window over an in-process library with a known heap: the
// call tree's rows and badges, a selection's block list, filters, the mark
// and the data sets, failed fetches, find, menu titles and categories.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "InProcessLibrary.h"
#include "heaplens/app/BrowserCell.h"
#include "heaplens/app/FindPanel.h"
#include "heaplens/app/MainWindow.h"
#include "panelor/HVMenuItem.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

constexpr std::uint64_t Huge = 3ull << 30;  // 3 GiB: past every 32-bit count

using Rows = std::vector<std::pair<std::string, std::int64_t>>;

class ProcessWindowTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts.push_back(r.title + ": " + r.message);
      return HVAlertDefaultReturn;
    });
    root = pcIn(heaplens_test_root);
    parse = pcIn(heaplens_test_parse);
    render = pcIn(heaplens_test_render);
    node = pcIn(heaplens_test_alloc_node);
    text = pcIn(heaplens_test_alloc_text);
    std::uint32_t s1 = lib.stack({node, parse, root}), s2 = lib.stack({text, parse, root}),
                  s3 = lib.stack({node, render, root});
    for (int i = 0; i < 3; ++i) lib.block(0x10000 + 0x100 * i, 100, s1);
    for (int i = 0; i < 2; ++i) lib.block(0x20000 + 0x100 * i, 10, s2);
    lib.block(0x7f0000000000, Huge, s3);
    window = MainWindow::newTask(getpid(), "tester", "/usr/bin/tester", nullptr, lib.client());
    ASSERT_TRUE(window);
    window->show(nullptr);
  }
  void TearDown() override {
    window.reset();
    FindPanel::releaseShared();
    PanelorTest::TearDown();
  }
  Rows rows(int column) {
    Rows out;
    HVBrowser* b = window->browser();
    HVMatrix* m = b->matrixInColumn(column);
    for (int r = 0; m && r < m->numberOfRows(); ++r) {
      auto* c = dynamic_cast<BrowserCell*>(b->loadedCellAtRow(r, column));
      out.emplace_back(c->stringValue(), c->numItems());
    }
    return out;
  }
  // Selects the row titled name in the column, as a click does.
  void click(int column, const std::string& name) {
    HVBrowser* b = window->browser();
    HVMatrix* m = b->matrixInColumn(column);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < m->numberOfRows(); ++r)
      if (b->loadedCellAtRow(r, column)->stringValue() == name) {
        b->selectRowInColumn(r, column);
        window->browserClicked(b);
        return;
      }
    FAIL() << name << " is not in column " << column;
  }
  std::vector<std::string> blockLines() {
    std::vector<std::string> out;
    std::istringstream in(window->blockListText());
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }

  InProcessLibrary lib;
  HVRef<MainWindow> window;
  std::vector<std::string> alerts;
  std::uint64_t root = 0, parse = 0, render = 0, node = 0, text = 0;
};

const std::string Root = "heaplens_test_root", Parse = "heaplens_test_parse", Render = "heaplens_test_render",
                  Node = "heaplens_test_alloc_node", Text = "heaplens_test_alloc_text";

TEST_F(ProcessWindowTest, TheCallTreeShowsSizesOrCountsPerFunction) {
  EXPECT_EQ(rows(0), (Rows{{Root, std::int64_t(Huge + 320)}}));
  // Totals are 64-bit.
  EXPECT_EQ(window->infoText(), "3221225792 bytes in 6 nodes");
  EXPECT_EQ(window->nodeRecordCount(), 6u);
  click(0, Root);
  EXPECT_EQ(rows(1), (Rows{{Render, std::int64_t(Huge)}, {Parse, 320}}));
  click(1, Parse);
  EXPECT_EQ(rows(2), (Rows{{Node, 300}, {Text, 20}}));
  // Counts: the order follows the numbers.
  window->toggleSizes(nullptr);
  EXPECT_EQ(rows(1), (Rows{{Parse, 5}, {Render, 1}}));
  EXPECT_EQ(window->browser()->path(), "/" + Root + "/" + Parse);
  EXPECT_EQ(rows(2), (Rows{{Node, 3}, {Text, 2}}));
  // The frame names are this program's own symbols (the task image's).
  EXPECT_EQ(*window->nameForPC(node), Node);
  EXPECT_EQ(window->window()->title(), "tester  \u2014  " + std::to_string(getpid()));
}

TEST_F(ProcessWindowTest, ABlockListForALeafOrOneStackAndNoneForSeveral) {
  click(0, Root);
  EXPECT_EQ(window->blockListText(), "");  // three different stacks under root
  click(1, Render);                         // one group: shown though not a leaf
  EXPECT_EQ(blockLines(), (std::vector<std::string>{"Allocated in:", "    " + Node, "Zone:     Address:    Size:",
                                                     " default  0x7f0000000000  3221225472   "}));
  click(1, Parse);
  click(2, Node);
  auto lines = blockLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "    " + Node);
  EXPECT_EQ(lines[3], " default  0x00010000    100   ");
  EXPECT_EQ(lines[5], " default  0x00010200    100   ");
  EXPECT_EQ(window->infoText(), "300 bytes in 3 nodes");
  EXPECT_EQ(window->procText(), Node);
  // By time: sequence order; the same three here.
  window->sortButton()->selectItemAtIndex(1);
  click(2, Node);
  EXPECT_EQ(blockLines()[3], " default  0x00010000    100   ");
  // The flat view never lists blocks.
  window->makeFlat(nullptr);
  EXPECT_EQ(rows(0).size(), 5u);
  click(0, Text);
  EXPECT_EQ(window->blockListText(), "");
}

TEST_F(ProcessWindowTest, SortOrdersOfTheBlockList) {
  MallocNode a{0x30, nullptr, nullptr, 8, 3, 0, 0}, b{0x10, nullptr, nullptr, 64, 1, 0, 1},
      c{0x20, nullptr, nullptr, 8, 2, 2, 0}, d{0x05, nullptr, nullptr, 8, 4, 0, 0};
  struct Case {
    int index;
    std::vector<const MallocNode*> expected;
  } cases[] = {
      {0, {&c, &b, &d, &a}},  // marked first, zone descending, size descending, address
      {1, {&c, &b, &a, &d}},  // marked first, then sequence
      {2, {&c, &b, &d, &a}},
      {3, {&c, &b, &d, &a}},  // marked first, size descending, zone, address
  };
  for (const auto& k : cases) {
    MallocNodeList nodes{&a, &b, &c, &d};
    MainWindow::sortNodes(nodes, k.index);
    EXPECT_EQ(nodes, k.expected) << "sort index " << k.index;
  }
  EXPECT_EQ(MainWindow::markForKind(2, 1), '>');
  EXPECT_EQ(MainWindow::markForKind(3, 1), ' ');
  EXPECT_EQ(MainWindow::markForKind(3, 4), '+');
  EXPECT_EQ(MainWindow::dataSetForShowIndex(2), 3);
  EXPECT_EQ(MainWindow::dataSetForShowIndex(0), 1);
}

TEST_F(ProcessWindowTest, AFailedFetchLeavesTheWindowAsItWas) {
  Rows before = rows(0);
  lib.failNext = 1;
  lib.failRoutine = heaplens::RoutineGetMallocData;
  window->update(heaplens::DataSetAll);
  EXPECT_EQ(alerts, (std::vector<std::string>{"Read Data: Unable to read malloc information from /usr/bin/tester"}));
  EXPECT_EQ(window->nodeRecordCount(), 6u);
  EXPECT_EQ(rows(0), before);
  click(0, Root);
  EXPECT_EQ(rows(1).size(), 2u);

  // A new stack whose fetch fails: the model keeps its data, the window too.
  lib.block(0x40000, 7, lib.stack({text, root}));
  lib.failNext = 1;
  lib.failRoutine = heaplens::RoutineGetStacks;
  window->update(heaplens::DataSetAll);
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(window->nodeRecordCount(), 6u);
  EXPECT_EQ(window->model().nodeCount(), 6u);
  window->update(heaplens::DataSetAll);
  EXPECT_EQ(window->nodeRecordCount(), 7u);
}

TEST_F(ProcessWindowTest, TheMarkAndTheDataSetsAroundIt) {
  window->mark(nullptr);
  lib.block(0x50000, 33, lib.stack({text, render, root}));
  window->showButton()->selectItemAtIndex(0);  // since the mark
  window->show(nullptr);
  EXPECT_EQ(window->infoText(), "33 bytes in 1 node");
  window->showButton()->selectItemAtIndex(3);  // before it
  window->show(nullptr);
  EXPECT_EQ(window->nodeRecordCount(), 6u);
  window->showButton()->selectItemAtIndex(1);  // all, the new one marked ">"
  window->show(nullptr);
  click(0, Root);
  click(1, Render);
  click(2, Text);
  EXPECT_EQ(blockLines().back(), " default  0x00050000     33  >");
  // Without heap protection its commands and data sets cannot be chosen.
  EXPECT_FALSE(window->canProtect());
  EXPECT_FALSE(window->showButton()->itemAtIndex(4)->isEnabled());
  EXPECT_FALSE(window->showButton()->itemAtIndex(5)->isEnabled());
  EXPECT_TRUE(window->showButton()->itemAtIndex(2)->isEnabled());
  // A zone index past the names reported.
  EXPECT_EQ(window->zoneName(0), "default");
  EXPECT_EQ(window->zoneName(2), "zone_#2");
  EXPECT_EQ(window->zoneArray(), (std::vector<std::string>{"default", "zone_#1", "zone_#2"}));
}

TEST_F(ProcessWindowTest, FiltersNarrowAndRememberBringsEverythingBack) {
  // Double-click: exact filter on the name, which then heads the tree.
  click(0, Root);
  click(1, Render);
  window->browserDoubleClicked(nullptr);
  EXPECT_EQ(window->filterButton()->state(), HVOnState);
  EXPECT_EQ(rows(0), (Rows{{Render, std::int64_t(Huge)}}));
  window->remember(nullptr);
  EXPECT_EQ(window->filterButton()->state(), HVOffState);
  EXPECT_EQ(rows(0), (Rows{{Root, std::int64_t(Huge + 320)}}));
  // A substring without regard to case; inverted, the block list says whose
  // descendant the blocks were allocated in.
  window->filterUsing("ALLOC_T", MatchSubstring);
  EXPECT_EQ(rows(0), (Rows{{Text, 20}}));
  window->toggleInvert(nullptr);
  EXPECT_EQ(rows(0), (Rows{{Text, 20}}));
  click(0, Text);
  EXPECT_EQ(blockLines()[0], "Allocated in descendant of:");
  EXPECT_EQ(blockLines()[1], "    " + Text);
  // Forgetting a function's address range drops the groups through it.
  window->remember(nullptr);
  window->toggleInvert(nullptr);
  click(0, Root);
  click(1, Render);
  window->forgetSelection(nullptr);
  EXPECT_EQ(rows(0), (Rows{{Root, 320}}));
  EXPECT_EQ(window->filterButton()->state(), HVOnState);
}

TEST_F(ProcessWindowTest, DeepFindSelectsTheFirstHitAndAMissKeepsThePath) {
  FindPanel::findPanel()->setFindText("alloc_text", false);
  EXPECT_TRUE(window->doFind(true));
  EXPECT_EQ(window->browser()->path(), "/" + Root + "/" + Parse + "/" + Text);
  EXPECT_TRUE(FindPanel::findPanel()->found());
  // Backward from there: the row before it in its column.
  FindPanel::findPanel()->setFindText("alloc", false);
  EXPECT_TRUE(window->doFind(false));
  EXPECT_EQ(window->browser()->path(), "/" + Root + "/" + Parse + "/" + Node);
  // A miss that opened columns on its way puts the browser back.
  int beeps = server_->beepCount();
  FindPanel::findPanel()->setFindText("no such function", false);
  EXPECT_FALSE(window->doFind(true));
  EXPECT_EQ(window->browser()->path(), "/" + Root + "/" + Parse + "/" + Node);
  EXPECT_EQ(server_->beepCount(), beeps + 1);
}

TEST_F(ProcessWindowTest, MenuTitlesAndWhatNeedsASelection) {
  auto item = [](const char* title, const char* action) {
    auto i = HVMake<HVMenuItem>();
    i->setTitle(title);
    i->setAction(action);
    return i;
  };
  auto flat = item("Make Flat", "makeFlat:"), sizes = item("x", "toggleSizes:"), inv = item("x", "toggleInvert:"),
       path = item("Forget Path", "forgetPath:"), forget = item("Forget", "forgetSelection:"),
       remember = item("Remember", "remember:");
  EXPECT_TRUE(window->validateMenuItem(sizes.get()));
  EXPECT_EQ(sizes->title(), "Show Counts");
  window->makeFlat(nullptr);
  window->validateMenuItem(flat.get());
  EXPECT_EQ(flat->title(), "Make Tree");
  window->makeFlat(nullptr);
  window->validateMenuItem(inv.get());
  EXPECT_EQ(inv->title(), "Invert");
  EXPECT_FALSE(window->validateMenuItem(path.get()));
  EXPECT_FALSE(window->validateMenuItem(forget.get()));
  EXPECT_FALSE(window->validateMenuItem(remember.get()));
  click(0, Root);
  EXPECT_TRUE(window->validateMenuItem(path.get()));
  EXPECT_TRUE(window->validateMenuItem(forget.get()));
  window->toggleInvert(nullptr);
  click(0, Node);
  EXPECT_FALSE(window->validateMenuItem(path.get()));  // inverted
}

TEST(BrowserCell, BadgesReadCountsInUnitsOf1024) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, ""},        {1, "1"},        {1023, "1023"},        {1024, "1K"},
               {1048575, "1023K"}, {1048576, "1M"}, {3221225472, "3072M"}};
  for (const auto& c : cases) EXPECT_EQ(BrowserCell::badgeText(c.n), c.text) << c.n;
}

}  // namespace
