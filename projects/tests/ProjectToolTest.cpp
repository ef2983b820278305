// Tool panels share one window per class: showing the tool of another
// project moves the contents and retitles the window.
#include "projects/ProjectTool.h"

#include "projects/tests/ProjectTestSupport.h"

namespace {

// A tool that builds its own window in code and writes down the ordering of each revert, so that a
// test can tell whether, and with which ordering, its contents were shown.
class SampleTool : public ProjectTool {
  HV_CLASS(SampleTool, ProjectTool)
 public:
  SampleTool() {
    HVRef<HVWindow> w = HVWindow::create(HVRect{{40, 40}, {300, 200}}, HVTitledWindowMask | HVClosableWindowMask);
    w->setTitle("Sample");
    w->setReleasedWhenClosed(false);
    setWindow(w.get());
  }
  void revert(int ordering) override { reverts.push_back(ordering); }
  std::vector<int> reverts;
};
HV_CLASS_DEFINE(SampleTool)

}  // namespace

TEST_F(ProjectTest, ToolsOfOneClassShareAWindowThatFollowsTheProjectShown) {
  Editor* hello = openProject(sample("HelloC"));
  Editor* calc = openProject(sample("CalcCxx"));
  ASSERT_NE(hello, nullptr);
  ASSERT_NE(calc, nullptr);
  // Two tools of one class, each tied to its own project. The first one's window becomes the
  // shared one, so the order of the two setProjectEditor calls matters.
  auto a = HVMake<SampleTool>();
  auto b = HVMake<SampleTool>();
  a->setProjectEditor(hello->projectEditor());
  b->setProjectEditor(calc->projectEditor());
  HVWindow* shared = ProjectTool::sharedWindow(SampleTool::staticClass());
  ASSERT_NE(shared, nullptr) << "the first tool's window is the class's";
  EXPECT_EQ(a->title(), "Sample");
  // Off screen with ordering 0: nothing appears.
  a->putInWindow(shared, 0);
  EXPECT_FALSE(shared->isVisible());
  EXPECT_TRUE(a->reverts.empty());
  a->putInWindow(shared, 2);
  EXPECT_TRUE(shared->isVisible());
  EXPECT_EQ(shared->title(), "HelloC - Sample");
  EXPECT_EQ(shared->contentView(), a->contentView());
  // Showing b puts its contents into the window a was using. The title then names b's project, a
  // loses its window, and b reverts once with the ordering passed here, 1.
  b->putInWindow(shared, 1);
  EXPECT_EQ(shared->title(), "CalcCxx - Sample");
  EXPECT_EQ(shared->contentView(), b->contentView());
  EXPECT_EQ(a->window(), nullptr) << "the first tool was told to leave";
  EXPECT_EQ(b->reverts, std::vector<int>{1});
  // The last project window closing closes the shared windows.
  hello->window()->performClose(nullptr);
  EXPECT_NE(ProjectTool::sharedWindow(SampleTool::staticClass()), nullptr);
  calc->window()->performClose(nullptr);
  EXPECT_EQ(ProjectTool::sharedWindow(SampleTool::staticClass()), nullptr);
}

namespace {

// A tool whose contents come from its interface file.
class FileTool : public ProjectTool {
  HV_CLASS(FileTool, ProjectTool)
};
HV_CLASS_DEFINE(FileTool)

}  // namespace

TEST_F(ProjectTest, AToolTakesItsContentsFromTheInterfaceFileOfItsName) {
  std::string app = fixture_->home() + "/Tools.app";
  HVFileManager::defaultManager().createDirectoryAtPath(app + "/Resources", true);
  // The file is named after the class, which is how loadInterface finds it. The connection hands
  // the panel to the tool's window outlet, and title and contents are then taken from that panel.
  writeFile(app + "/Resources/FileTool.gxf", R"({
  objects = (
    { name = Panel; class = HVPanel; contentRect = "{{100, 100}, {200, 80}}"; styleMask = 3; title = "Gadgets";
      contentView = Content; },
    { name = Content; class = HVView; frame = "{{0, 0}, {200, 80}}"; },
  );
  connections = ( { outlet = window; source = Owner; destination = Panel; } );
})");
  // The main bundle is pointed at the test's folder just for the two loads. Their results are kept
  // in variables and the path is put back before the first ASSERT, since a failing ASSERT leaves
  // the test at once.
  HVBundle::setMainBundlePath(app);
  auto tool = HVMake<FileTool>();
  bool loaded = tool->loadInterface();
  // A file that does not load leaves the tool without contents.
  writeFile(app + "/Resources/FileTool.gxf", "{ objects = ( { name = Panel; class = NoSuchClass; } ); }");
  auto broken = HVMake<FileTool>();
  bool brokenLoaded = broken->loadInterface();
  HVBundle::setMainBundlePath(BW_APP_DIR);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(tool->title(), "Gadgets");
  ASSERT_NE(tool->contentView(), nullptr);
  EXPECT_EQ(tool->contentView()->frame().size.width, 200);
  EXPECT_EQ(ProjectTool::sharedWindow(FileTool::staticClass())->title(), "Gadgets");
  EXPECT_FALSE(brokenLoaded);
  EXPECT_EQ(broken->contentView(), nullptr);
  EXPECT_FALSE(HVMake<SampleTool>()->loadInterface()) << "no interface file of that name";
}
