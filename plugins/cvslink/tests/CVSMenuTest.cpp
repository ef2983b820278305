// The CVS menu's commands on a real repository, with a stand-in for
// Brimwork's host: the files are the host's selection or current file.
#include <gtest/gtest.h>

#include "CVSTestSupport.h"
#include "panelor/HVMenuItem.h"
#include "plugins/cvslink/CVSMenu.h"

namespace {

// Chooses the CVS menu's items by title on files of a real work area and checks what reaches the
// user. The host supplies the current file or the selection, which the tests change between
// choices. An item's results go through the menu's reporter into reports, failures through the
// controller's reporter into errors, and answer takes the place of text typed at a prompt. The
// repository comes from the base fixture, so its SetUp has to run first.
struct StandInHost : BWBundleHost {
  std::optional<std::string> current;
  std::vector<std::string> selected;
  std::vector<HVRef<HVMenu>> fileMenus;
  bool registerConfigManager(HVObject*) override { return false; }
  bool registerProjectSubmenu(HVMenu*) override { return false; }
  bool registerFileSubmenu(HVMenu* m) override {
    fileMenus.emplace_back(m);
    return true;
  }
  bool registerToolsSubmenu(HVMenu*) override { return false; }
  std::optional<std::string> selectedProjectName() override { return "mod"; }
  std::optional<std::string> selectedProject() override { return std::nullopt; }
  std::optional<std::string> currentlyActiveFile() override { return current; }
  // The optional holds a value even when the vector is empty, so the menu has to treat an empty
  // list as no selection and fall back to the current file.
  std::optional<std::vector<std::string>> selectedFiles() override { return selected; }
  std::optional<std::vector<std::string>> dirtiedFiles() override { return std::nullopt; }
  bool openFileOrProject(const std::string&) override { return false; }
  bool revertPath(const std::string&) override { return false; }
  bool queryDirtiedFiles() override { return false; }
  HVObject* viewForFile(const std::string&) override { return nullptr; }
  bool addFileWithPathToProject(const std::string&, const std::string&) override { return false; }
  bool removeFileFromProject(const std::string&) override { return false; }
  bool registerInspectorController(HVObject*) override { return false; }
  bool registerPreferenceController(HVObject*) override { return false; }
};

class CVSMenuTest : public CVSRepositoryTest {
 protected:
  void SetUp() override {
    CVSRepositoryTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only; without this check the menu
    // would be set up with no repository behind it.
    if (IsSkipped()) return;
    menu = HVMake<CVSMenu>(&host);
    menu->setReporter(
        [this](const std::string& title, const std::string& text) { reports.push_back(title + "|" + text); });
    // The lambda reads answer at the time of the prompt, so a test sets it before choose(). An
    // empty optional stands for a cancelled prompt.
    menu->setPrompter([this](const std::string&, const std::string&) { return answer; });
    SCMController::sharedInstance().setReporter(
        [this](const std::string&, const std::string& reason) { errors.push_back(reason); });
  }
  // Chooses the menu item with that title, as a click would.
  void choose(const std::string& title) {
    HVMenu* m = menu->menu();
    HVMenuItem* item = m->itemWithTitle(title);
    // A failed ASSERT leaves choose() only; the calling test carries on with its next line.
    ASSERT_NE(item, nullptr) << title;
    ASSERT_TRUE(m->performActionForItemAtIndex(m->indexOfItem(item))) << title;
  }

  // Declared before menu, and so destroyed after it, because the menu is given this object's
  // address.
  StandInHost host;
  HVRef<CVSMenu> menu;
  std::vector<std::string> reports, errors;
  std::optional<std::string> answer;
};

TEST_F(CVSMenuTest, TheMenuHoldsTheOperations) {
  std::vector<std::string> titles;
  for (const auto& item : menu->menu()->items()) titles.push_back(item->title());
  EXPECT_EQ(titles, (std::vector<std::string>{"Status", "Update", "Commit...", "Add", "Remove", "Tag...", "History",
                                              "Compare with Repository"}));
  EXPECT_EQ(menu->menu()->title(), "CVS");
}

TEST_F(CVSMenuTest, StatusOfTheCurrentFileOrTheSelection) {
  host.current = at("a.c");
  writeFile(at("b.c"), "changed\n");
  choose("Status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "CVS Status|a.c: Up-to-date");
  // current still names a.c, but the selection now takes precedence, and its two files share one
  // report with a line for each.
  host.selected = {at("a.c"), at("b.c")};
  choose("Status");
  EXPECT_EQ(reports.back(), "CVS Status|a.c: Up-to-date\nb.c: Locally Modified");
  EXPECT_TRUE(errors.empty());
}

TEST_F(CVSMenuTest, EditCommitAndTagFromTheMenu) {
  host.current = at("a.c");
  writeFile(at("a.c"), "second revision\n");
  answer = std::nullopt;  // the user cancels: nothing happens
  choose("Commit...");
  EXPECT_TRUE(errors.empty());
  answer = "from the menu";
  choose("Commit...");
  ASSERT_TRUE(errors.empty()) << errors.front();
  answer = "9lives";
  choose("Tag...");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "The first character of a tag must be a letter.");
  answer = "Menu";
  choose("Tag...");
  // Still the one error from "9lives", which starts with a digit; the tag "Menu" added none.
  EXPECT_EQ(errors.size(), 1u);
  choose("History");
  ASSERT_FALSE(reports.empty());
  // The import leaves a.c at 1.1 on the trunk, the commit above makes 1.2, and the tag marks the
  // revision in the work area, hence 1.2.
  EXPECT_NE(reports.back().find("Menu: 1.2"), std::string::npos) << reports.back();
  EXPECT_NE(reports.back().find("from the menu"), std::string::npos) << reports.back();
}

TEST_F(CVSMenuTest, UpdateShowsAConflict) {
  // The second work area commits its text while work_ still rests on the imported revision. Both
  // sides then replace the same lines, so the merge during Update cannot settle them and marks a
  // conflict.
  const std::string other = checkout("other");
  writeFile(other + "/a.c", "theirs\n");
  run({"-Q", "commit", "-m", "theirs"}, other);
  writeFile(at("a.c"), "mine\n");
  host.current = at("a.c");
  choose("Update");
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find("Conflict"), std::string::npos) << reports.back();
}

TEST_F(CVSMenuTest, AddAndRemove) {
  writeFile(at("n.c"), "new\n");
  host.current = at("n.c");
  choose("Add");
  // cvs add and cvs remove only schedule a change until the next commit, so the bits show the
  // pending state with nothing committed here.
  EXPECT_EQ(bits(at("n.c")), SCMStatusAdded);
  host.current = at("b.c");
  choose("Remove");
  EXPECT_EQ(bits(at("b.c")), SCMStatusRemoved);
  EXPECT_TRUE(errors.empty());
}

TEST_F(CVSMenuTest, CompareWithoutAComparisonApplicationIsReported) {
  host.current = at("a.c");
  choose("Compare with Repository");
  ASSERT_EQ(errors.size(), 1u);
  // This fixture sets no comparison opener. The failure comes back as a single error that names
  // the file without its directory.
  EXPECT_EQ(errors[0], "Failed to open a.c in Juxtal");
}

TEST_F(CVSMenuTest, NoFileNoOperation) {
  choose("Status");
  // answer is empty, which alone would be a silent cancel; the second error shows that having no
  // file is reported all the same.
  choose("Commit...");
  EXPECT_EQ(errors, (std::vector<std::string>{"No file is selected.", "No file is selected."}));
  EXPECT_TRUE(reports.empty());
}

}  // namespace
