// Preferences, Find and Range panels act on the current comparison window.
#include "UITestSupport.h"
#include "juxtal/ui/MyText.h"
#include "juxtal/ui/SmallPanels.h"
#include "plinthar/HVLog.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;
using jxui::numbered;

// One changed line among 199 must give one scroller mark. Turning the marks off in the panel must
// then clear them and store the choice, while the ignore pattern must reach the engine's
// preferences.
TEST_F(JuxtalUITest, PreferencesReachTheWindowsAndAreSaved) {
  std::string right = numbered(1, 200);
  right.replace(right.find("line 50\n"), 8, "changed\n");
  HVRef<FileDiffController> w = compare(numbered(1, 200), right);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->globalScroller()->marks().size(), 1u);
  PreferencesPanel* p = controller_->preferencesPanel();
  // The state is set directly here, so updatePreferences has to be called by hand; the click test
  // further down goes through the switch's own action.
  p->control(PreferencesPanel::kShowDiffMarks)->setState(0);
  p->ignoreField()->setStringValue("*.tmp");
  p->updatePreferences(nullptr);
  EXPECT_TRUE(w->globalScroller()->marks().empty());
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("ShowDiffMarks"), "NO");
  EXPECT_EQ(controller_->engine().preferences().filesToIgnore, "*.tmp");
}

TEST_F(JuxtalUITest, FindAndRangeWorkInTheCurrentWindow) {
  HVRef<FileDiffController> w = compare(numbered(1, 50) + "needle\n" + numbered(50, 90), numbered(1, 90));
  ASSERT_TRUE(w);
  controller_->setMeAsCurrent(w.get());
  FindPanel* f = controller_->findPanel();
  // The upper-case text can only match "needle" because the ignore-case switch is turned on.
  f->findField()->setStringValue("NEEDLE");
  f->ignoreCaseSwitch()->setState(1);
  EXPECT_TRUE(f->find(false));
  EXPECT_EQ(f->messageField()->stringValue(), "");
  f->findField()->setStringValue("haystack");
  // The count is read first so that beeps from earlier steps don't matter; the failed search must
  // add exactly one.
  const int beeps = server_->beepCount();
  EXPECT_FALSE(f->find(false));
  EXPECT_EQ(f->messageField()->stringValue(), "Not found");
  EXPECT_EQ(server_->beepCount(), beeps + 1);

  RangePanel* r = controller_->rangePanel();
  // With select(false) the field holds a difference number counted from 1, so "1" gives
  // currentDiffNumber 0. A reversed range such as "3:2" is refused. With select(true) the field
  // holds line numbers.
  r->rangeField()->setStringValue("1");
  EXPECT_TRUE(r->select(false));
  EXPECT_EQ(w->currentDiffNumber(), 0);
  r->rangeField()->setStringValue("3:2");
  EXPECT_FALSE(r->select(false));
  r->rangeField()->setStringValue("10:12");
  EXPECT_TRUE(r->select(true));
  EXPECT_EQ(w->computeLineRange(), "10:12");
}

namespace {
// Looks through the direct subviews only, so a button inside a nested view isn't found, and
// returns null when no title matches.
HVButton* buttonTitled(HVWindow* w, const std::string& title) {
  for (const auto& v : w->contentView()->subviews())
    if (auto* b = dynamic_cast<HVButton*>(v.get()); b && b->title() == title) return b;
  return nullptr;
}
}  // namespace

TEST_F(JuxtalUITest, TheFindPanelsButtonsFromTheInterfaceFileFindInTheCurrentWindow) {
  HVRef<FileDiffController> w = compare(numbered(1, 50) + "needle\n" + numbered(50, 90), numbered(1, 90));
  ASSERT_TRUE(w);
  controller_->setMeAsCurrent(w.get());
  FindPanel* f = controller_->findPanel();
  ASSERT_NE(f, nullptr);
  for (const char* title : {"Next", "Previous"}) {
    SCOPED_TRACE(title);
    HVButton* b = buttonTitled(f->panel(), title);
    ASSERT_NE(b, nullptr);
    // The failed search comes first in each round so that the message is known to be set; the
    // empty message after the second click then proves that this click cleared it.
    f->findField()->setStringValue("haystack");
    b->performClick(nullptr);
    EXPECT_EQ(f->messageField()->stringValue(), "Not found");
    // In the "Previous" round the only needle has already been found by "Next", and the search
    // must still succeed.
    f->findField()->setStringValue("needle");
    b->performClick(nullptr);
    EXPECT_EQ(f->messageField()->stringValue(), "");
  }
  RangePanel* r = controller_->rangePanel();
  ASSERT_NE(r, nullptr);
  r->rangeField()->setStringValue("10:12");
  buttonTitled(r->panel(), "Lines")->performClick(nullptr);
  EXPECT_EQ(w->computeLineRange(), "10:12");
}

TEST_F(JuxtalUITest, WithoutTheControllersInterfaceFileThePanelsAreMissingAndSaySo) {
  std::filesystem::create_directories(path("bare/Resources"));
  // The path changes before the second controller is made, so that this one looks for its
  // interface file in the empty bundle. TearDown resets the path.
  HVBundle::setMainBundlePath(path("bare"));
  std::vector<std::string> lines;
  // The sink refers to the local vector, so the previous sink must be back in place before the
  // test returns.
  HVLogSink previous = HVSetLogSink([&](const std::string& line) { lines.push_back(line); });
  auto c = HVMake<DiffAppController>();
  EXPECT_EQ(c->findPanel(), nullptr);
  EXPECT_EQ(c->infoPanel(), nullptr);
  c->showFindPanel(nullptr);
  c->showRangePanel(nullptr);
  c->showInfo(nullptr);
  c->showInstructions(nullptr);
  c->findNext(nullptr);
  HVSetLogSink(previous);
  // Seven calls need the interface file, yet the failed load must be logged once.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("couldn't load diff.gxf") != std::string::npos; }),
            1);
}

TEST_F(JuxtalUITest, ClickingAPreferencesSwitchAppliesAndSavesIt) {
  std::string right = numbered(1, 200);
  right.replace(right.find("line 50\n"), 8, "changed\n");
  HVRef<FileDiffController> w = compare(numbered(1, 200), right);
  ASSERT_TRUE(w);
  PreferencesPanel* p = controller_->preferencesPanel();
  ASSERT_NE(p, nullptr);
  // The switch has to start on for the two clicks to mean off and then on again.
  ASSERT_EQ(p->control(PreferencesPanel::kShowDiffMarks)->state(), 1);
  p->control(PreferencesPanel::kShowDiffMarks)->performClick(nullptr);
  EXPECT_TRUE(w->globalScroller()->marks().empty());
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("ShowDiffMarks"), "NO");
  // The second click must bring the mark back in the window that is already open.
  p->control(PreferencesPanel::kShowDiffMarks)->performClick(nullptr);
  EXPECT_EQ(w->globalScroller()->marks().size(), 1u);
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("ShowDiffMarks"), "YES");
}
