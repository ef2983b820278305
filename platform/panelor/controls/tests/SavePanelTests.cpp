/*
 * Runs save and open panels against a small directory tree and checks the answer, the chosen paths
 * and the names listed in the browser. SetUp writes the tree under the test's home and Picky plays
 * the delegate that refuses or hides names. A modal run does not return until the panel is
 * answered, so keys, or selectors passed to later, must be queued before runModalForDirectory is
 * called. The filter test needs no modal run and drives the panel through its setters.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVRunLoop.h"

namespace {
// Refuses paths with "bad" in them, hides those with "secret", and keeps the paths it was asked
// about in order. The search covers the whole path, so the test directory itself must contain
// neither word.
class Picky : public HVObject, public HVSavePanelDelegate {
  HV_CLASS(Picky, HVObject)
 public:
  std::vector<std::string> asked;
  bool panelIsValidFilename(HVSavePanel*, const std::string& path) override {
    asked.push_back(path);
    return path.find("bad") == std::string::npos;
  }
  bool panelShouldShowFilename(HVSavePanel*, const std::string& path) override {
    return path.find("secret") == std::string::npos;
  }
};
}  // namespace

HV_CLASS_DEFINE(Picky)

class SavePanelTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    dir = home_ + "/files";
    auto& fm = HVFileManager::defaultManager();
    // The subdirectory has to exist before the loop, as std::ofstream creates no directories and
    // would fail silently on sub/c.txt. The stream is a temporary, closed at the end of its
    // statement, so the files are complete before a panel lists them.
    fm.createDirectoryAtPath(dir + "/sub", true);
    for (const char* f : {"a.txt", "b.c", "secret.txt", ".hidden", "sub/c.txt"}) std::ofstream(dir + "/" + f) << "x";
  }
  // Reads the names through loadedCellAtRow, so that a cell is loaded before its string is taken.
  // A column without a matrix gives an empty list.
  std::vector<std::string> column(HVBrowser* b, int c) {
    std::vector<std::string> out;
    HVMatrix* m = b->matrixInColumn(c);
    for (int r = 0; m && r < m->numberOfRows(); ++r) out.push_back(b->loadedCellAtRow(r, c)->stringValue());
    return out;
  }
  // Queued for the modal panel mode alone, so the selector waits until a panel runs modally
  // instead of firing in an ordinary pass of the run loop.
  void later(HVObject* target, const char* sel) {
    HVRunLoop::currentRunLoop()->performSelector(target, sel, HVValue(), 0, {HVModalPanelRunLoopMode});
  }
  std::string dir;
};

TEST_F(SavePanelTest, TypedNameIsSavedInTheDirectoryShownWithTheRequiredType) {
  auto panel = HVMake<HVSavePanel>();
  auto picky = HVMake<Picky>();
  panel->setDelegate(picky.get());
  panel->setRequiredFileType("txt");
  server_->injectKeyDown("b");
  server_->injectKeyDown("a");
  server_->injectKeyDown("d");
  server_->injectKeyDown("\r");  // refused by the delegate: the panel stays
  // Three deletes, one for each letter of "bad": the refused name is still in the field and has to
  // be erased before the new one is typed.
  for (int i = 0; i < 3; ++i) server_->injectKeyDown("\x7f");
  for (const char* k : {"n", "e", "w", "\r"}) server_->injectKeyDown(k);
  ASSERT_EQ(panel->runModalForDirectory(dir, ""), HVOKButton);
  EXPECT_EQ(panel->filename(), dir + "/new.txt");
  // The required type is added before the delegate is asked, so both paths end in ".txt" although
  // neither was typed that way.
  EXPECT_EQ(picky->asked, (std::vector<std::string>{dir + "/bad.txt", dir + "/new.txt"}));
  // The delegate's filter and hidden files.
  HVBrowser* b = panel->browser();
  // The delegate drops secret.txt and the panel itself .hidden. The required type does not filter
  // a save panel's list: b.c is there.
  EXPECT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"a.txt", "b.c", "sub"}));
}

TEST_F(SavePanelTest, CancelAndNamesThatAreNotNames) {
  auto panel = HVMake<HVSavePanel>();
  server_->injectKeyDown("/");
  server_->injectKeyDown("x");
  server_->injectKeyDown("\r");  // a slash is refused: nothing leaves the directory
  later(panel.get(), "cancel:");
  EXPECT_EQ(panel->runModalForDirectory(dir, ""), HVCancelButton);
  EXPECT_EQ(panel->filename(), "");
  EXPECT_GE(server_->beepCount(), 1);
}

TEST_F(SavePanelTest, OpenPanelFiltersByTypeAndChoosesSeveralFiles) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setAllowsMultipleSelection(true);
  later(panel.get(), "ok:");
  ASSERT_EQ(panel->runModalForDirectory(dir, "a.txt", {"txt"}), HVOKButton);
  EXPECT_EQ(panel->filenames(), (std::vector<std::string>{dir + "/a.txt"}));
  EXPECT_EQ(panel->filename(), dir + "/a.txt");
  HVBrowser* b = panel->browser();
  // Without a delegate secret.txt is listed. The type filter drops b.c but lets the directory
  // through.
  EXPECT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"a.txt", "secret.txt", "sub"}));
  // Into the subdirectory; a directory alone is not a choice for files.
  later(panel.get(), "ok:");
  later(panel.get(), "cancel:");
  // Had ok: been accepted, the run would have ended with HVOKButton. The cancel result shows that
  // it was turned down and the panel went on to the next selector.
  EXPECT_EQ(panel->runModalForDirectory(dir + "/sub", "", {}), HVCancelButton);
  EXPECT_EQ(panel->directory(), dir + "/sub");
  // Directories only.
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(false);
  later(panel.get(), "ok:");
  ASSERT_EQ(panel->runModalForDirectory(dir, "sub", {}), HVOKButton);
  EXPECT_EQ(panel->filenames(), (std::vector<std::string>{dir + "/sub"}));
  // Row 0 of the column in which "sub" is selected is a.txt, a file, and so disabled while only
  // directories can be chosen.
  EXPECT_FALSE(b->loadedCellAtRow(0, b->columnOfMatrix(b->matrixInColumn(b->selectedColumn())))->isEnabled());
}

TEST_F(SavePanelTest, FilterTypesListOnlyTheirFilesAndDirectories) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setDirectory(dir);
  HVBrowser* b = panel->browser();
  ASSERT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"a.txt", "b.c", "secret.txt", "sub"}));
  panel->setFilterTypes({"c", "h"});
  EXPECT_EQ(panel->filterTypes(), (std::vector<std::string>{"c", "h"}));
  EXPECT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"b.c", "sub"}));
  // A file made since is listed once the panel reverts; the directory stays.
  std::ofstream(dir + "/d.h") << "x";
  std::ofstream(dir + "/e.txt") << "x";
  panel->revert();
  EXPECT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"b.c", "d.h", "sub"}));
  EXPECT_EQ(panel->directory(), dir);
  // Inside a subdirectory the filter applies there too.
  panel->setDirectory(dir + "/sub");
  panel->setFilterTypes({"txt"});
  EXPECT_EQ(column(b, b->lastColumn()), (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(panel->directory(), dir + "/sub");
  // Changing the filter lists the column anew; the directory must survive that, even when the
  // filter is taken away.
  panel->setFilterTypes({});
  EXPECT_EQ(panel->directory(), dir + "/sub");
}

TEST_F(SavePanelTest, ReturnAndEscapeAnswerTheOpenPanel) {
  auto panel = HVMake<HVOpenPanel>();
  server_->injectKeyDown("\r");
  ASSERT_EQ(panel->runModalForDirectory(dir, "b.c", {}), HVOKButton);
  EXPECT_EQ(panel->filenames(), (std::vector<std::string>{dir + "/b.c"}));
  // The same panel runs a second time, so the answer of the first run must not carry over.
  server_->injectKeyDown("\x1b");
  EXPECT_EQ(panel->runModalForDirectory(dir, "b.c", {}), HVCancelButton);
}
