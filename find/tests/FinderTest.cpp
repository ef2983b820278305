/*
 * Drives the Find panel through its fields and actions and checks the message, rows, history and
 * alerts that come back. Worker tasks do the searching and their results reach the panel through
 * the run loop, so a test must run the loop before it reads them. The find string and the
 * whole-word switch are shared between panels, which is why one test builds a second panel.
 */
#include "find/Finder.h"

#include <cstdlib>

#include "find/FindTaskManager.h"
#include "find/ResultCell.h"
#include "panelor/HVPanel.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "tests/FindTestSupport.h"

namespace {

class FinderTest : public FindFixture {
 protected:
  // The three files hold "save" once, twice and once, and the totals of 4 expected below depend on
  // exactly that text.
  void SetUp() override {
    FindFixture::SetUp();
    files_ = {write("Document.h", "@interface Document\n- (void)save;\n@end\n"),
              write("Document.m", "#import \"Document.h\"\n@implementation Document\n- (void)save {\n  [self save];\n}\n@end\n"),
              write("main.m", "int main() {\n  // save the document\n  return 0;\n}\n")};
    finder_ = HVMake<Finder>(this, this);
  }
  // The finder was given pointers to this fixture, so it is released before the base class takes
  // its own state down.
  void TearDown() override {
    finder_ = nullptr;
    FindFixture::TearDown();
  }
  // Setting the kind on each call keeps an earlier regular expression find from carrying over. An
  // empty or invalid find may leave no current query, hence the guard. Once the workers are done
  // the loop is drained, the clock moved on by 0.2 and the loop drained again, so that work due
  // within that time also runs.
  void findAll(const std::string& text, int kind = Finder::Textual) {
    finder_->findField()->setStringValue(text);
    finder_->setSearchType(kind);
    finder_->findAll(nullptr);
    if (Find* q = finder_->currentQuery())
      if (q->task()) q->task()->waitForWorkers();
    HVRunLoop::currentRunLoop()->runUntilIdle();
    clock_->advance(0.2);
    HVRunLoop::currentRunLoop()->runUntilIdle();
  }
  HVRef<Finder> finder_;
};

TEST_F(FinderTest, FindAllListsTheMatchesAndCountsThem) {
  findAll("save");
  EXPECT_FALSE(finder_->findIsRunning());
  EXPECT_EQ(finder_->foundMessage(), "4 found");
  // Document.h, Document.m (two on one line? no: lines 3 and 4), main.m.
  QueryMatrix* m = finder_->queryViewer()->resultMatrix();
  // Three file rows plus four match rows.
  EXPECT_EQ(m->numberOfRows(), 7);
  EXPECT_EQ(m->resultCellAtRow(0)->text(), "Document.h");
  EXPECT_EQ(Finder::findText(), "save");
  EXPECT_EQ(finder_->findAllButton()->action().name(), "findAll:");
  // Regular expressions with groups.
  findAll("\\[self \\([a-z]+\\)\\]", Finder::RegularExpression);
  EXPECT_EQ(finder_->foundMessage(), "1 found");
}

TEST_F(FinderTest, EmptyAndInvalidFindsSayWhyAndRunNothing) {
  findAll("");
  EXPECT_EQ(finder_->foundMessage(), "Nothing to find");
  // Groups are written \( and \) here, so this one is left open; the message must mention the
  // parenthesis and give no count.
  findAll("\\(save", Finder::RegularExpression);
  EXPECT_NE(finder_->foundMessage().find("("), std::string::npos);
  EXPECT_EQ(finder_->foundMessage().find("found"), std::string::npos);
  EXPECT_TRUE(finder_->queries().empty());
}

TEST_F(FinderTest, StoppingShowsTheCountReceived) {
  std::string big;
  // Each big file holds 40000 matches, so the find is still running when it is stopped.
  for (int k = 0; k < 20000; ++k) big += "save save\n";
  for (int i = 0; i < 20; ++i) files_.push_back(write("big" + std::to_string(i) + ".m", big));
  finder_->findField()->setStringValue("save");
  finder_->findAll(nullptr);
  EXPECT_TRUE(finder_->findIsRunning());
  EXPECT_EQ(finder_->findAllButton()->action().name(), "stopFind:");
  finder_->stopFind(nullptr);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_FALSE(finder_->findIsRunning());
  // How many results arrive before the stop varies from run to run, so the expected text is built
  // from the query's own count.
  int n = finder_->currentQuery()->numResults();
  EXPECT_EQ(finder_->foundMessage(), std::to_string(n) + " found (stopped)");
}

TEST_F(FinderTest, HistoryDropsEqualQueriesAndIsLimited) {
  findAll("save");
  findAll("main");
  findAll("save");
  ASSERT_EQ(finder_->queries().size(), 2u);
  EXPECT_EQ(finder_->queries()[0]->findText(), "save");
  // Item 0 is the pop-up's heading, so two queries make three items and the newest query is item
  // 1.
  EXPECT_EQ(finder_->historyPopUp()->numberOfItems(), 3);
  EXPECT_EQ(finder_->historyPopUp()->itemAtIndex(1)->title(), "1: save");
  // With 20 queries kept, w24 is item 1 and w5, the oldest left, is item 20.
  for (int i = 0; i < 25; ++i) findAll("w" + std::to_string(i));
  EXPECT_EQ(finder_->queries().size(), Finder::kHistoryLimit);
  EXPECT_EQ(finder_->historyPopUp()->numberOfItems(), 21);
  // Choosing an earlier query shows it again.
  finder_->historyPopUp()->selectItemAtIndex(20);
  finder_->setFindString(nullptr);
  EXPECT_EQ(finder_->findField()->stringValue(), "w5");
}

TEST_F(FinderTest, TheFindStringIsSharedThroughTheFindPasteboard) {
  auto other = HVMake<Finder>(this, this);
  Finder::setNewFindText("shared", true);
  EXPECT_EQ(other->findField()->stringValue(), "shared");
  EXPECT_EQ(finder_->findField()->stringValue(), "shared");
  EXPECT_EQ(*HVPasteboard::pasteboardWithName(HVFindPboard)->stringForType(HVStringPboardType), "shared");
  // Another program wrote the pasteboard while we were away.
  Finder::applicationDidResignActive();
  // The write falls between resigning and becoming active, and the panels pick the new string up
  // on activation.
  auto pb = HVPasteboard::pasteboardWithName(HVFindPboard);
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("from elsewhere");
  Finder::applicationDidBecomeActive();
  EXPECT_EQ(other->findField()->stringValue(), "from elsewhere");
  // The whole-word switch of one panel shows in the other.
  finder_->setOption(1, true);
  EXPECT_EQ(other->info().wholeWord, true);
  finder_->setOption(1, false);
}

TEST_F(FinderTest, ReplaceAllFromThePanel) {
  findAll("save");
  finder_->replaceField()->setStringValue("store");
  std::vector<std::string> alerts;
  HVSetAlertHandler([&](const HVAlertRequest& r) {
    alerts.push_back(r.message);
    return HVAlertDefaultReturn;
  });
  // Replaces the matches listed by the find above, once the alert handler has given the default
  // answer.
  finder_->replaceAll(nullptr);
  EXPECT_EQ(alerts, std::vector<std::string>{"Replace 4 matches?"});
  EXPECT_EQ(finder_->foundMessage(), "4 replaced");
  EXPECT_NE(textOf(files_[1]).find("[self store]"), std::string::npos);
}

TEST_F(FinderTest, Screenshot) {
  findAll("save");
  // Document.h fills rows 0 and 1 and the next file's heading is row 2, so row 3 is a match.
  finder_->queryViewer()->resultMatrix()->selectCellAtRow(3, 0);
  finder_->panel()->makeKeyAndOrderFront(nullptr);
  finder_->panel()->display();
  ASSERT_TRUE(server_->writeWindowPNG(finder_->panel()->windowNumber(), outputPath("find-panel.png")));
  if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR"))
    server_->writeWindowPNG(finder_->panel()->windowNumber(), std::string(dir) + "/find-panel.png");
}

}  // namespace
