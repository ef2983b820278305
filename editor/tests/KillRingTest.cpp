/*
 * Exercises the kill ring on its own, through a text view and through its browser window. The ring
 * and the general pasteboard mirror each other: a kill is written to the pasteboard, and text put
 * there by someone else is taken in when the ring is next read. That pasteboard is shared by the
 * whole process, so a test that depends on its contents sets them first. The window tests build a
 * bundle directory around the real resources before the ring loads its interface, then drive the
 * position field, the next and previous actions and a real button.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/AlertAnswerer.h"
#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVBundle.h"
#include "testsupport/HVTestLog.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

TEST(KillRing, ThirtyItemsOverwriteTheOldestInTurn) {
  auto ring = HVMake<KillRing>();
  // k0 to k29 fill slots 0 to 29, then k30 wraps round and replaces k0 in slot 0, which becomes
  // the top. Offsets count back from the top and wrap as well: 0 - 2 lands on slot 28.
  for (int i = 0; i < 31; ++i) ring->newKillRingItem("k" + std::to_string(i));
  EXPECT_EQ(ring->items().size(), 30u);
  EXPECT_EQ(ring->killRingTop(), 0);
  EXPECT_EQ(ring->items()[0], "k30");
  EXPECT_EQ(ring->topOfKillRingN(0), "k30");
  EXPECT_EQ(ring->topOfKillRingN(-2), ring->items()[28]);
  EXPECT_EQ(ring->topOfKillRingN(-1), "k29");  // one older than the current item
}

TEST(KillRing, EmptyRingAnswersNone) {
  auto ring = HVMake<KillRing>();
  // Declaring a type without text removes a string an earlier test may have left, which the ring
  // would otherwise take in as its newest item.
  HVPasteboard::generalPasteboard()->declareTypes({"SomethingElse"}, nullptr);
  EXPECT_EQ(ring->topOfKillRingN(0), std::nullopt);
}

TEST(KillRing, AppendsForwardAndPutsBackwardKillsInFront) {
  auto ring = HVMake<KillRing>();
  ring->newKillRingItem("mid");
  // The flag picks the end that grows: true gives "midend", false then gives "startmidend". The
  // pasteboard must hold the joined text, not just the last piece.
  ring->addToCurrentKillRingItem("end", true);
  ring->addToCurrentKillRingItem("start", false);
  EXPECT_EQ(ring->topOfKillRingN(0), "startmidend");
  EXPECT_EQ(HVPasteboard::generalPasteboard()->stringForType(HVStringPboardType), "startmidend");
}

TEST(KillRing, TextCopiedElsewhereBecomesTheNewestItem) {
  auto ring = HVMake<KillRing>();
  ring->newKillRingItem("ours");
  auto pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("abc");
  EXPECT_EQ(ring->topOfKillRingN(0), "abc");
  EXPECT_EQ(ring->items().size(), 2u);
  // Reading again must not take in the same pasteboard text a second time, so the count stays at
  // two.
  EXPECT_EQ(ring->topOfKillRingN(0), "abc");
  EXPECT_EQ(ring->items().size(), 2u);
}

TEST(KillRing, ACopyInAViewIsNotTakenInAgainByTheNextYank) {
  auto ring = HVMake<KillRing>();
  auto v = HVMake<GenericText>(HVMakeRect(0, 0, 200, 100));
  v->setKillRing(ring.get());
  v->setString(u"copy me");
  v->setSelectionStart(0, 4);
  v->copy(nullptr);
  ASSERT_EQ(ring->items().size(), 1u);
  // Position 7 is the end of "copy me", so the yank appends there. The ring must know the
  // pasteboard text as its own, or it would grow to two items.
  v->setSel(7);
  v->yank(nullptr);
  EXPECT_EQ(v->string(), u"copy mecopy");
  EXPECT_EQ(ring->items().size(), 1u);
}

TEST(KillRing, BeepsStaySilentWhileDisabled) {
  auto ring = HVMake<KillRing>();
  ring->disableBeep();
  ring->disableBeep();
  // Disabling nests: the return value is the number of disables still open, and beeps come back
  // only when it reaches 0.
  EXPECT_EQ(ring->reenableBeep(), 1);
  EXPECT_FALSE(ring->beepsAllowed());
  EXPECT_EQ(ring->reenableBeep(), 0);
  EXPECT_TRUE(ring->beepsAllowed());
}

TEST(KillRing, MacroStore) {
  auto ring = HVMake<KillRing>();
  EXPECT_FALSE(ring->endMacroDefinition());
  EXPECT_TRUE(ring->startMacroDefinition());
  for (int k = 1; k <= 5; ++k) ring->recordForMacro(k);
  EXPECT_FALSE(ring->executeKeyboardMacro());  // still recording
  EXPECT_TRUE(ring->endMacroDefinition());
  // Of the codes 1 to 5, the last two are gone once the recording has ended.
  EXPECT_EQ(*ring->macroList(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ring->executeKeyboardMacro());
  EXPECT_EQ(*ring->macroInPlay(), (std::vector<int>{1, 2, 3}));
  // The macro stays in play until its execution is declared finished.
  ring->finishMacroExecution();
  EXPECT_FALSE(ring->macroInPlay());
  EXPECT_TRUE(ring->startMacroDefinition());
  EXPECT_FALSE(ring->startMacroDefinition());  // a second start aborts
  // Nothing is stored after the abort, not even the {1, 2, 3} recorded earlier.
  EXPECT_FALSE(ring->macroList());
}

// The window comes from the application's interface file: the tests run
// with a bundle whose resources are Brimwork's.
class KillRingWindowTest : public PanelorTest {
 protected:
  void SetUp() override {
    // The base class goes first because home_ is used to build the bundle path.
    PanelorTest::SetUp();
    bundle_ = home_ + "/App";
    std::filesystem::create_directories(bundle_);
    std::filesystem::create_directory_symlink(BW_SOURCE_DIR "/core/resources", bundle_ + "/Resources");
    HVBundle::setMainBundlePath(bundle_);
  }
  void TearDown() override {
    // The bundle path belongs to the process, not to the fixture, and would otherwise still point
    // into this test's directory.
    HVBundle::setMainBundlePath("");
    PanelorTest::TearDown();
  }
  std::string bundle_;
};

TEST_F(KillRingWindowTest, BrowsesTheRingAndRefusesPositionsOutsideIt) {
  AlertAnswerer alerts;
  auto ring = HVMake<KillRing>();
  // An empty ring: next and previous say so and show nothing.
  ring->showKillRingWindow(nullptr);
  ring->killRingNext(nullptr);
  ring->killRingPrevious(nullptr);
  EXPECT_EQ(alerts.asked.size(), 3u);
  EXPECT_NE(alerts.asked.back().message.find("between zero and 0"), std::string::npos);
  ring->newKillRingItem("a");
  ring->newKillRingItem("b");
  ring->newKillRingItem("c");
  // Position 0 is the newest item, so c, b, a sit at 0, 1, 2. Going back from 0 wraps to the
  // oldest, a.
  ring->killRingPosition()->setIntValue(0);
  ring->killRingShow(nullptr);
  EXPECT_EQ(ring->killRingText()->string(), u"c");
  ring->killRingNext(nullptr);
  EXPECT_EQ(ring->killRingText()->string(), u"b");
  ring->killRingPosition()->setIntValue(0);
  ring->killRingPrevious(nullptr);
  EXPECT_EQ(ring->killRingText()->string(), u"a");
  ring->killRingPosition()->setIntValue(7);
  ring->killRingShow(nullptr);
  EXPECT_NE(alerts.asked.back().message.find("between zero and 3"), std::string::npos);
  // The window's buttons reach the ring.
  ASSERT_NE(ring->killRingWindow(), nullptr);
  EXPECT_TRUE(ring->killRingWindow()->isVisible());
  EXPECT_FALSE(ring->killRingText()->isEditable());
  ring->killRingPosition()->setIntValue(0);
  HVButton* next = nullptr;
  // Looks only at direct subviews of the content view, and finds the button by its title.
  for (const auto& v : ring->killRingWindow()->contentView()->subviews())
    if (auto* b = dynamic_cast<HVButton*>(v.get()); b && b->title() == "Next") next = b;
  ASSERT_NE(next, nullptr);
  next->performClick(nullptr);
  EXPECT_EQ(ring->killRingText()->string(), u"b");
  EXPECT_EQ(ring->killRingPosition()->intValue(), 1);
}

TEST_F(KillRingWindowTest, AMissingInterfaceFileIsLoggedAndShowsNothing) {
  // The Resources link lies in the App directory below home_, so a bundle at home_ itself does not
  // lead to the interface file.
  HVBundle::setMainBundlePath(home_);
  HVTestLogCapture log;
  auto ring = HVMake<KillRing>();
  ring->newKillRingItem("a");
  ring->showKillRingWindow(nullptr);
  // With no window loaded, stepping through the ring must still return quietly.
  ring->killRingNext(nullptr);
  EXPECT_EQ(ring->killRingWindow(), nullptr);
  EXPECT_TRUE(log.saw("Couldn't load the kill-ring window"));
}

}  // namespace
