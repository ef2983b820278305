// The open-projects window over stand-in project windows (each a file item
// named by its project's directory that answers one menu command).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/BWDefaults.h"
#include "core/tests/BrimworkTestSupport.h"
#include "plinthar/HVNotificationCenter.h"
#include "projects/LoadedProjectsWindow.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {
// Offers just what the list needs of a project window: a directory to name the row, an edited flag
// and a command whose calls can be counted.
class StandInProject : public HVObject, public BWFileItem {
  HV_CLASS(StandInProject, HVObject)
 public:
  StandInProject() = default;
  explicit StandInProject(std::string dir) : dir_(std::move(dir)) {}
  bool docEdited() const override { return edited; }
  // Clears the flag whatever the argument. Tests that want an edited project set the member
  // directly.
  bool setDocumentEdited(bool) override { return edited = false; }
  std::string fileName() const override { return dir_; }
  bool attemptToSave() override { return true; }
  void buildProject(HVObject*) { ++builds; }
  bool edited = false;
  int builds = 0;

 private:
  std::string dir_;
};
}  // namespace

// buildProject: is the one command entered for this class. The command test relies on that when it
// expects windowShouldClose: to be refused.
HV_CLASS_DEFINE(StandInProject, {"buildProject:", HVMethodOf(&StandInProject::buildProject)})

namespace {
// The windows vector owns the projects, while main and front are plain pointers into it. Bringing
// a project to the front also makes it the main one, so a test can read from front what the list
// asked for.
struct Projects : OpenProjectsSource {
  std::vector<HVRef<HVObject>> windows;
  HVObject* main = nullptr;
  HVObject* front = nullptr;
  std::vector<HVRef<HVObject>> projectWindows() override { return windows; }
  HVObject* mainProjectWindow() override { return main; }
  void bringToFront(HVObject* p) override { front = main = p; }
};

// The members depend on their order: the application comes from the fixture, and the list is built
// over projects. In reverse, the list is destroyed before its source and the fixture goes last.
struct LoadedProjectsWindowTest : ::testing::Test {
  std::unique_ptr<BrimworkFixture> fixture = std::make_unique<BrimworkFixture>();
  HVApplication* app = fixture->makeApplication();
  Projects projects;
  HVRef<LoadedProjectsWindow> window = HVMake<LoadedProjectsWindow>(projects);
  // The project is stored before the notification is posted, because that is when the list reads
  // its source again. The returned pointer stays valid as long as windows holds the project.
  StandInProject* add(const std::string& dir) {
    auto p = HVMake<StandInProject>(dir);
    projects.windows.push_back(p);
    HVNotificationCenter::defaultCenter()->post(BWProjectDidOpenNotification);
    return p.get();
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> r;
    for (int i = 0; i < window->numberOfRows(); ++i) r.push_back(window->titleOfRow(i));
    return r;
  }
};

// "/u/a/P" and "/u/b/P" end alike, so each shows its parent folder, while Tool is unique and
// stands alone.
TEST_F(LoadedProjectsWindowTest, RowsFollowOpeningAndClosingByShortName) {
  auto* a = add("/u/a/P");
  auto* b = add("/u/b/P");
  add("/u/c/Tool");
  EXPECT_EQ(rows(), (std::vector<std::string>{".../a/P", ".../b/P", "Tool"}));
  projects.windows.erase(projects.windows.begin() + 2);
  HVNotificationCenter::defaultCenter()->post(BWProjectDidCloseNotification);
  EXPECT_EQ(rows().size(), 2u);
  projects.main = b;
  // Changing main has no effect on the list by itself. This notification makes the selection
  // follow.
  HVNotificationCenter::defaultCenter()->post(HVWindowDidBecomeMainNotification);
  EXPECT_EQ(window->selectedProject(), b);
  b->edited = true;
  // No notification was posted after the flag changed, so the row asks its project for the edited
  // state at the time of the call.
  EXPECT_TRUE(window->rowIsEdited(1));
  EXPECT_FALSE(window->rowIsEdited(0));
  window->selectRow(0);
  window->projectSelected(nullptr);
  EXPECT_EQ(projects.front, a);
}

// With no main project nothing is selected and the list refuses the command. Once row 1 is chosen
// the command goes to B alone, and B is also brought to the front.
TEST_F(LoadedProjectsWindowTest, CommandsGoToTheSelectedProjectOnly) {
  auto* a = add("/w/A");
  auto* b = add("/w/B");
  window->selectMainProject(nullptr);
  EXPECT_FALSE(window->respondsToSelector(HVSelector("buildProject:")));
  EXPECT_FALSE(window->tryToPerform(HVSelector("buildProject:"), {}));
  window->selectRow(1);
  EXPECT_TRUE(window->respondsToSelector(HVSelector("buildProject:")));
  EXPECT_FALSE(window->respondsToSelector(HVSelector("windowShouldClose:")));
  EXPECT_TRUE(window->tryToPerform(HVSelector("buildProject:"), {}));
  EXPECT_EQ(b->builds, 1);
  EXPECT_EQ(a->builds, 0);
  EXPECT_EQ(projects.front, b);
}

TEST_F(LoadedProjectsWindowTest, VisibilityIsRemembered) {
  window->showWindow();
  EXPECT_TRUE(isDefaultTrue("ShowLoadedProjects"));
  window->close();
  EXPECT_FALSE(isDefaultTrue("ShowLoadedProjects"));
}
}  // namespace

// The application's window over the controller's real project windows:
// Project > Open Projects... lists them by short name, a click brings one
// to the front, and a command sent to the list reaches the chosen window.
TEST_F(ProjectTest, OpenProjectsListsTheProjectWindowsAndPassesCommandsOn) {
  std::string helloDir = sample("HelloC");
  Editor* hello = openProject(helloDir);
  Editor* calc = openProject(sample("CalcCxx"));
  ASSERT_NE(hello, nullptr);
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(controller_->tryToPerform(HVSelector("showLoadedProjects:"), HVValue()));
  LoadedProjectsWindow* list = nullptr;
  // The menu command returns no window, so the list is looked up by its type among the
  // application's windows.
  for (HVWindow* w : app_->windows())
    if (auto* l = dynamic_cast<LoadedProjectsWindow*>(w)) list = l;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  std::vector<std::string> rows;
  for (int i = 0; i < list->numberOfRows(); ++i) rows.push_back(list->titleOfRow(i));
  // Sorted so that the check does not depend on the order of the rows. The same freedom is why
  // HelloC's row is looked up below.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"CalcCxx", "HelloC"}));
  int helloRow = list->titleOfRow(0) == "HelloC" ? 0 : 1;
  list->selectRow(helloRow);
  list->projectSelected(nullptr);
  EXPECT_EQ(app_->keyWindow(), hello->window());
  // The list is key again; a project-window command goes to HelloC's window.
  list->makeKeyAndOrderFront(nullptr);
  list->selectRow(helloRow);
  // Both states are noted first: the toggle has to flip HelloC's tool bar and leave CalcCxx's as
  // it was.
  bool calcBar = calc->toolBarShown(), helloBar = hello->toolBarShown();
  ASSERT_TRUE(list->tryToPerform(HVSelector("toggleToolBar:"), HVValue()));
  EXPECT_EQ(hello->toolBarShown(), !helloBar);
  EXPECT_EQ(calc->toolBarShown(), calcBar);
  // A closed project leaves the list; one project alone shows its whole path.
  alerts().script = {HVAlertAlternateReturn};
  calc->window()->performClose(nullptr);
  ASSERT_EQ(list->numberOfRows(), 1);
  EXPECT_EQ(list->titleOfRow(0), helloDir);
  hello->window()->performClose(nullptr);
  list->close();
}
