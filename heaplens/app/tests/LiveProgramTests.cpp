// The process window and attaching, over the fixture program running with
// the allocation library: its functions named from its own symbols.
#include <gtest/gtest.h>

#include "heaplens/app/BrowserCell.h"
#include "heaplens/app/FindPanel.h"
#include "heaplens/app/Heaplens.h"
#include "heaplens/app/MainWindow.h"
#include "libheaplens/tests/PreloadedProgram.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

// The directory comes from a macro that the build has to define.
const std::string fixture = std::string(BW_FIXTURE_DIR) + "/heaplens_fixture";

class LiveProgramTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts.push_back(r.title + ": " + r.message);
      return HVAlertDefaultReturn;
    });
  }
  void TearDown() override {
    FindPanel::releaseShared();
    PanelorTest::TearDown();
  }
  // Reads one browser column into a map from cell name to number, bytes or nodes as the window
  // currently shows. A column that does not exist gives an empty map, and looking up an absent
  // function gives 0, so the comparison fails with a readable value.
  std::map<std::string, std::int64_t> column(MainWindow& w, int c) {
    std::map<std::string, std::int64_t> out;
    HVMatrix* m = w.browser()->matrixInColumn(c);
    for (int r = 0; m && r < m->numberOfRows(); ++r) {
      auto* cell = dynamic_cast<BrowserCell*>(w.browser()->loadedCellAtRow(r, c));
      out[cell->stringValue()] = cell->numItems();
    }
    return out;
  }
  std::vector<std::string> alerts;
};

TEST_F(LiveProgramTest, TheFixturesBlocksUnderTheFunctionsThatAllocatedThem) {
  heaplens::testing::PreloadedProgram program({fixture, "sizes"});
  // Waits for the fixture's line so that its heap is not read while it is still starting.
  ASSERT_EQ(program.readLine(), "ready");
  auto w = MainWindow::newTask(program.pid(), "heaplens_fixture", fixture, nullptr);
  ASSERT_TRUE(w);
  w->show(nullptr);
  // Inverted, the first column holds the allocating functions and the columns after it their
  // callers.
  w->toggleInvert(nullptr);
  auto sizes = column(*w, 0);
  // 50 blocks of 24 bytes make 1200, and 10 of 4096 make 40960. After toggleSizes the same cells
  // hold the block counts.
  EXPECT_EQ(sizes["small_blocks"], 50 * 24);
  EXPECT_EQ(sizes["large_blocks"], 10 * 4096);
  w->toggleSizes(nullptr);
  auto counts = column(*w, 0);
  EXPECT_EQ(counts["small_blocks"], 50);
  EXPECT_EQ(counts["mixed_blocks"], 8);
  // Under small_blocks its caller, main.
  w->browser()->setPath("/small_blocks");
  EXPECT_EQ(column(*w, 1)["main"], 50);
  EXPECT_TRUE(alerts.empty());
  // The fixture ends once its input closes; its exit status shows that being inspected did not
  // disturb it.
  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}

TEST_F(LiveProgramTest, AttachingListsOnlyProgramsWithTheLibrary) {
  heaplens::testing::PreloadedProgram with({fixture, "sizes"});
  // The second argument leaves the library out, so the two processes differ in nothing else.
  heaplens::testing::PreloadedProgram without({fixture, "sizes"}, false);
  ASSERT_EQ(with.readLine(), "ready");
  ASSERT_EQ(without.readLine(), "ready");
  EXPECT_TRUE(Heaplens::heaplensFilterFunction(with.pid()));
  EXPECT_FALSE(Heaplens::heaplensFilterFunction(without.pid()));
  EXPECT_FALSE(MainWindow::newTask(without.pid(), "heaplens_fixture", fixture, nullptr));

  auto delegate = HVMake<Heaplens>();
  delegate->chooserAnswered(HVOpenProcessPanel::Cancelled, 0, "", "");
  // Besides the silent cancel, this shows that the refused newTask above raised no alert, as the
  // list has not been cleared since.
  EXPECT_TRUE(alerts.empty());
  delegate->chooserAnswered(HVOpenProcessPanel::NoProcessChosen, 0, "", "");
  EXPECT_EQ(alerts, std::vector<std::string>{"Open Application: No application chosen"});
  delegate->chooserAnswered(HVOpenProcessPanel::ChoseProcess, with.pid(), "heaplens_fixture", fixture);
  ASSERT_EQ(delegate->windows().size(), 1u);
  // The small and large blocks alone make 50 + 10 = 60 nodes, and the fixture's mixed blocks bring
  // the count above that.
  EXPECT_GT(delegate->windows()[0]->nodeRecordCount(), 60u);
  // Still the one alert from before: a successful attach adds none.
  EXPECT_EQ(alerts.size(), 1u);
  for (auto* p : {&with, &without}) {
    p->closeInput();
    EXPECT_EQ(p->finish(), 0);
  }
}

}  // namespace

namespace {

TEST_F(LiveProgramTest, TheUnreferencedSetListsTheBlocksTheProgramLost) {
  heaplens::testing::PreloadedProgram program({fixture, "leaks"});
  ASSERT_EQ(program.readLine(), "ready");
  auto w = MainWindow::newTask(program.pid(), "heaplens_fixture", fixture, nullptr);
  ASSERT_TRUE(w);
  // Chosen before the window is shown, so the first display already uses this set.
  w->showButton()->selectItemAtIndex(2);  // Unreferenced
  w->show(nullptr);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(w->infoText(), "3333 bytes in 3 nodes");
  w->toggleInvert(nullptr);
  // The whole map is compared, so a block wrongly listed under any other function would fail the
  // test too.
  EXPECT_EQ(column(*w, 0), (std::map<std::string, std::int64_t>{{"lose_blocks", 3333}}));
  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}

}  // namespace
