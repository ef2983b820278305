// The Launch panel's tool bar shows the application's pictures, and a
// button that changes its meaning changes its picture with it.
#include <gtest/gtest.h>

#include "buildrun/Launcher.h"
#include "dps/HVImage.h"
#include "panelor/controls/HVButton.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

class LauncherToolBarImagesTest : public ProjectTest {
 protected:
  HVImage* shown(const char* name) {
    HVButton* b = launcher_->toolButtonNamed(name);
    return b ? b->buttonCell()->image().get() : nullptr;
  }
  // The picture of that name among the application's resources (asked
  // only after a swap, so that the swap itself must have found it).
  HVImage* picture(const char* name) { return launcher_->toolBar()->imageNamed(name).get(); }
  Launcher* launcher_ = nullptr;
};

TEST_F(LauncherToolBarImagesTest, EveryButtonShowsItsPictureAndTheSwapsShow) {
  Editor* e = openProject(sample("HelloC"));
  ASSERT_NE(e, nullptr);
  launcher_ = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher_, nullptr);
  ASSERT_NE(launcher_->toolBar(), nullptr);
  for (const char* name : {"run", "debug", "processes", "options", "runDebug", "continue", "stepOver", "stepInto",
                           "print", "printStar", "printObject"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(picture(name), nullptr);
    EXPECT_EQ(shown(name), picture(name));
    EXPECT_LE(picture(name)->size().height, 22.0) << "fits the tool bar";
  }
  HVButton* run = launcher_->toolButtonNamed("run");

  HVAlertHandler old = HVSetAlertHandler([](const HVAlertRequest&) { return HVAlertDefaultReturn; });
  launcher_->otherExecutablesForEditing().push_back(HVValue::makeDictionary(
      {{"name", HVValue("cat")}, {"execPath", HVValue("/bin/cat")}, {"srcPath", HVValue(".")}}));
  launcher_->updateButtons();
  run->performClick(nullptr);
  ASSERT_TRUE(launcher_->isRunning());
  EXPECT_EQ(run->buttonCell()->image().get(), picture("stopSign")) << "Run stops the program now";
  run->performClick(nullptr);
  auto* loop = HVRunLoop::currentRunLoop();
  ASSERT_TRUE(loop->runUntil([&] { return !launcher_->isRunning() && !launcher_->runner()->isActive(); }, 30));
  EXPECT_EQ(run->buttonCell()->image().get(), picture("run"));

  // Under a debugger that only waits, Continue pauses while the program runs.
  std::string bridge = fixture_->home() + "/bridge";
  writeFile(bridge, "#!/bin/sh\nexec sleep 60\n", 0755);
  putDefaultValue("GdbBridgePath", bridge);
  HVButton* debug = launcher_->toolButtonNamed("debug");
  HVButton* cont = launcher_->toolButtonNamed("continue");
  debug->performClick(nullptr);
  ASSERT_NE(launcher_->debugger(), nullptr);
  ASSERT_TRUE(launcher_->debugger()->isActive());
  EXPECT_EQ(debug->buttonCell()->image().get(), picture("stopSign"));
  launcher_->debugger()->stateManager().setInferiorState(InferiorStateRM::Running);
  EXPECT_EQ(cont->buttonCell()->image().get(), picture("continuePause"));
  EXPECT_TRUE(cont->isEnabled());
  launcher_->debugger()->stateManager().setInferiorState(InferiorStateRM::Stopped);
  EXPECT_EQ(cont->buttonCell()->image().get(), picture("continue"));
  debug->performClick(nullptr);  // the stop sign; the question is answered Quit
  EXPECT_FALSE(launcher_->debugger()->isActive());
  EXPECT_EQ(debug->buttonCell()->image().get(), picture("debug"));
  HVSetAlertHandler(old);
}

}  // namespace
