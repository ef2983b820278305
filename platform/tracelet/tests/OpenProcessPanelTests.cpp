// The process chooser: its filter, and what runModal answers for a choice,
// for OK without one and for Cancel.
#include <unistd.h>

#include <gtest/gtest.h>

#include "panelor/tests/PanelorTestSupport.h"
#include "tracelet/HVOpenProcessPanel.h"

namespace {

// Chooses the first row and presses OK, from inside the modal session.
class Chooser : public HVObject {
  HV_CLASS(Chooser, HVObject)
 public:
  HVWeak<HVOpenProcessPanel> panel;
  void pickFirst(HVObject*) {
    panel->browser()->selectRowInColumn(0, 0);
    panel->ok(nullptr);
  }
};

}  // namespace

HV_CLASS_DEFINE(Chooser, {"pickFirst:", HVMethodOf(&Chooser::pickFirst)})

class OpenProcessPanelTest : public PanelorTest {
 protected:
  void later(HVObject* target, const char* sel) {
    HVRunLoop::currentRunLoop()->performSelector(target, sel, HVValue(), 0, {HVModalPanelRunLoopMode});
  }
};

TEST_F(OpenProcessPanelTest, FilterChoiceOkWithoutChoiceAndCancel) {
  pid_t parent = getppid();
  auto panel = HVMake<HVOpenProcessPanel>();
  panel->setAppsOnly(false);
  panel->setFilterFunction([parent](pid_t pid) { return pid == parent; });

  auto chooser = HVMake<Chooser>();
  chooser->panel = panel.get();
  later(chooser.get(), "pickFirst:");
  ASSERT_EQ(panel->runModal(), HVOpenProcessPanel::ChoseProcess);
  ASSERT_EQ(panel->processes().size(), 1u);
  EXPECT_EQ(panel->applicationPID(), parent);
  EXPECT_FALSE(panel->applicationName().empty());

  later(panel.get(), "ok:");
  EXPECT_EQ(panel->runModal(), HVOpenProcessPanel::NoProcessChosen);
  EXPECT_EQ(panel->applicationPID(), 0);

  later(panel.get(), "cancel:");
  EXPECT_EQ(panel->runModal(), HVOpenProcessPanel::Cancelled);

  // A filter that refuses everything lists nothing.
  panel->setFilterFunction([](pid_t) { return false; });
  panel->refresh();
  EXPECT_TRUE(panel->processes().empty());
}
