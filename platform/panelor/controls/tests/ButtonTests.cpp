/*
 * Checks buttons at three levels: whole buttons clicked or reached by key through the window
 * server, bare cells asked directly for states and sizes, and buttons built from interface file
 * text. Buttons in a window report to the shared recorder, whose lists of senders and actions show
 * what was sent and in which order. The bare cells need neither window nor target.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVClass.h"

// Ties the action names given to setAction to the recorder's methods, so a sent action finds its
// method by name.
HV_CLASS_DEFINE(ActionRecorder, {"clicked:", HVMethodOf(&ActionRecorder::clicked)},
                {"doubleClicked:", HVMethodOf(&ActionRecorder::doubleClicked)})

class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, ClickChangesStateByTypeAndSendsTheAction) {
  // Momentary types are off again after either click, while the other three alternate. The action
  // goes out on both clicks whatever the type.
  struct Case {
    HVButtonType type;
    int stateAfterOne, stateAfterTwo;
  } cases[] = {
      {HVButtonType::MomentaryPush, HVOffState, HVOffState},
      {HVButtonType::MomentaryChange, HVOffState, HVOffState},
      {HVButtonType::PushOnPushOff, HVOnState, HVOffState},
      {HVButtonType::Toggle, HVOnState, HVOffState},
      {HVButtonType::Switch, HVOnState, HVOffState},
  };
  for (const auto& c : cases) {
    auto b = HVMake<HVButton>(HVMakeRect(20, 20, 100, 24));
    b->setTitle("Go");
    b->setButtonType(c.type);
    b->setTarget(recorder.get());
    b->setAction("clicked:");
    window->contentView()->addSubview(b);
    // The recorder outlives each button, so without this the count of two would include earlier
    // rounds.
    recorder->senders.clear();
    click(centre(b.get()));
    EXPECT_EQ(b->state(), c.stateAfterOne) << static_cast<int>(c.type);
    click(centre(b.get()));
    EXPECT_EQ(b->state(), c.stateAfterTwo) << static_cast<int>(c.type);
    // Stops the test here if the count is wrong, before the list is indexed.
    ASSERT_EQ(recorder->senders.size(), 2u);
    EXPECT_EQ(recorder->senders[0], b.get());
    // All buttons use the same frame, so the old one has to go or it could take part in the next
    // round's clicks.
    b->removeFromSuperview();
  }
}

TEST_F(ButtonTest, ReleaseOutsideSendsNothingAndDisabledIgnoresClicks) {
  auto b = HVMake<HVButton>(HVMakeRect(20, 20, 100, 24));
  b->setButtonType(HVButtonType::Toggle);
  b->setTarget(recorder.get());
  b->setAction("clicked:");
  window->contentView()->addSubview(b);
  // The press lands in the button but the release at (300, 250) is far outside its 100 by 24
  // frame. The toggle must stay off as well as silent: a press alone changes nothing lasting.
  drag(centre(b.get()), {300, 250});
  EXPECT_TRUE(recorder->senders.empty());
  EXPECT_EQ(b->state(), HVOffState);
  b->setEnabled(false);
  click(centre(b.get()));
  EXPECT_TRUE(recorder->senders.empty());
}

TEST_F(ButtonTest, KeyEquivalentClicksWithItsModifiersOnly) {
  auto b = HVMake<HVButton>(HVMakeRect(20, 20, 100, 24));
  b->setTitle("OK");
  b->setKeyEquivalent("o");
  // Both modifiers are required together; the second button below needs Command alone.
  b->setKeyEquivalentModifierMask(HVCommandKeyMask | HVAlternateKeyMask);
  b->setTarget(recorder.get());
  b->setAction("clicked:");
  window->contentView()->addSubview(b);
  auto other = HVMake<HVButton>(HVMakeRect(20, 60, 100, 24));
  other->setKeyEquivalent("d");
  other->setKeyEquivalentModifierMask(HVCommandKeyMask);
  other->setTarget(recorder.get());
  other->setAction("doubleClicked:");
  window->contentView()->addSubview(other);
  server_->injectKeyDown("o", HVCommandKeyMask | HVAlternateKeyMask, "o");
  server_->injectKeyDown("o", HVCommandKeyMask, "o");  // alternate missing: not the equivalent
  server_->injectKeyDown("d", HVCommandKeyMask, "d");
  app_->run();
  // Three keys give two actions, which shows that the middle one reached neither button.
  EXPECT_EQ(recorder->actions, (std::vector<std::string>{"clicked:", "doubleClicked:"}));
}

TEST_F(ButtonTest, RadioAndMixedStatesCycle) {
  auto c = HVMake<HVButtonCell>("Maybe");
  c->setButtonType(HVButtonType::Switch);
  c->setAllowsMixedState(true);
  std::vector<int> seen;
  // Four clicks go once round the three states and one step on: on, mixed, off, then on again.
  for (int i = 0; i < 4; ++i) {
    c->performClick(nullptr);
    seen.push_back(c->state());
  }
  EXPECT_EQ(seen, (std::vector<int>{HVOnState, HVMixedState, HVOffState, HVOnState}));
  // Without mixed allowed, asking for it gives on.
  auto r = HVMake<HVButtonCell>("One");
  r->setButtonType(HVButtonType::Radio);
  r->setState(HVMixedState);
  EXPECT_EQ(r->state(), HVOnState);
}

TEST_F(ButtonTest, CellSizeGrowsWithTitleAndImagePosition) {
  auto c = HVMake<HVButtonCell>("Title");
  // The width and height with a bezel, kept as the base for the comparisons below.
  HVSize plain = c->cellSize();
  c->setTitle("A much longer title");
  EXPECT_GT(c->cellSize().width, plain.width);
  auto sw = HVMake<HVButtonCell>("Title");
  // A switch gives up 12 points of bezel width and gains a 14-point mark and a 4-point gap: a
  // plain width of 60 would become 66.
  sw->setButtonType(HVButtonType::Switch);
  // Switch: mark + gap + text, no bezel.
  EXPECT_DOUBLE_EQ(sw->cellSize().width, plain.width - 12 + 14 + 4);
  // With the mark stacked over the title, the height must exceed the plain height even less 6
  // points.
  sw->setImagePosition(HVCellImagePosition::ImageAbove);
  EXPECT_GT(sw->cellSize().height, plain.height - 6);
  sw->setImagePosition(HVCellImagePosition::ImageOnly);
  // The title no longer counts, leaving the mark's own 14 by 14.
  EXPECT_EQ(sw->cellSize(), (HVSize{14, 14}));
}

TEST_F(ButtonTest, InterfaceFilesSetButtonsUp) {
  auto owner = HVMake<HVObject>();
  HVGxfContents contents;
  std::string error;
  // Objects refer to each other by name, and a name may be used before its entry: Win names
  // Content, which follows it. Owner is not in the list and stands for the object passed in. In a
  // raw string the "\r" stays a backslash and a letter, so the loader has to turn it into a return
  // character, as the check on the key equivalent expects.
  ASSERT_TRUE(HVLoadGxfFromString(R"({
    objects = (
      { name = Win; class = HVWindow; contentRect = "{{0, 0}, {200, 100}}"; styleMask = 1; contentView = Content; },
      { name = Content; class = HVView; subviews = (Ok, Name); },
      { name = Ok; class = HVButton; frame = "{{10, 10}, {80, 24}}"; title = OK; buttonType = 1; tag = 7; keyEquivalent = "\r"; },
      { name = Name; class = HVTextField; frame = "{{10, 50}, {120, 22}}"; stringValue = Fred; editable = YES; bezeled = YES; },
    );
    connections = ( { action = "clicked:"; source = Ok; target = Owner; } );
  })", owner.get(), &contents, &error)) << error;
  // The cast gives null for a missing object as well as for one of another class, so the assertion
  // after it covers both.
  auto* ok = dynamic_cast<HVButton*>(contents.objectNamed("Ok"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title(), "OK");
  EXPECT_EQ(ok->tag(), 7);
  EXPECT_EQ(ok->keyEquivalent(), "\r");
  // The number 1 in the text selects this type.
  EXPECT_EQ(ok->buttonCell()->buttonType(), HVButtonType::PushOnPushOff);
  auto* name = dynamic_cast<HVTextField*>(contents.objectNamed("Name"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->stringValue(), "Fred");
  EXPECT_TRUE(name->isEditable());
}
