/*
 * Checks how events and actions find the object that handles them, and how key bindings are
 * parsed, merged and looked up. The fixture builds a key window with a container view and a leaf
 * view inside it, both of which log what reaches them. Tests inject events into the headless
 * server, call run() to have them handled, then read the logs, the first responder or the beep
 * count. What the leaf declines goes up to the container, and a key that nobody takes ends in a
 * beep. The binding manager tests need neither window nor application.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVEvent.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVResponder.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"

namespace {

// A view that records what reaches it and may decline events.
class RecordingView : public HVView {
  HV_CLASS(RecordingView, HVView)
 public:
  RecordingView() = default;
  std::vector<std::string> log;
  bool handleMouse = true;
  bool handleKeys = false;
  bool acceptsFirstResponder() const override { return true; }
  void mouseDown(HVEvent* e) override {
    if (handleMouse)
      log.push_back("mouseDown");
    else
      HVView::mouseDown(e);
  }
  void keyDown(HVEvent* e) override {
    // The bindings decide what comes back from this call: a command such as moveForward: or plain
    // text through insertText. With the flag off, the superclass passes the event up the chain.
    if (handleKeys)
      interpretKeyEvents({HVRef<HVEvent>(e)});
    else
      HVView::keyDown(e);
  }
  void insertText(const std::string& text) override { log.push_back("insert " + text); }
  void moveForward(HVObject*) { log.push_back("moveForward:"); }
  void moveWordForward(HVObject*) { log.push_back("moveWordForward:"); }
  void selectAll(HVObject*) { log.push_back("selectAll:"); }
};

class ContainerView : public HVView {
  HV_CLASS(ContainerView, HVView)
 public:
  std::vector<std::string> log;
  void mouseDown(HVEvent*) override { log.push_back("container mouseDown"); }
  void copy(HVObject*) { log.push_back("copy:"); }
};

}  // namespace

// These tables tie selector names to methods; the tests below send actions by those names, so a
// spelling that differs here would make an action look unanswered.
HV_CLASS_DEFINE(RecordingView, {"moveForward:", HVMethodOf(&RecordingView::moveForward)},
                {"moveWordForward:", HVMethodOf(&RecordingView::moveWordForward)},
                {"selectAll:", HVMethodOf(&RecordingView::selectAll)})
HV_CLASS_DEFINE(ContainerView, {"copy:", HVMethodOf(&ContainerView::copy)})

class ResponderTest : public PanelorTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because the tests work with its application and server.
    PanelorTest::SetUp();
    window = HVWindow::create(HVMakeRect(100, 100, 200, 100), HVTitledWindowMask | HVClosableWindowMask);
    container = HVMake<ContainerView>();
    container->setFrame(HVMakeRect(0, 0, 200, 100));
    leaf = HVMake<RecordingView>();
    // The leaf covers 10 to 60 in both directions, which leaves the rest of the 200 by 100
    // container to be hit by itself.
    leaf->setFrame(HVMakeRect(10, 10, 50, 50));
    container->addSubview(leaf);
    window->setContentView(container);
    // Key events are injected without a window number, so this window has to be the key window to
    // receive them.
    window->makeKeyAndOrderFront();
  }
  HVRef<HVWindow> window;
  HVRef<ContainerView> container;
  HVRef<RecordingView> leaf;
};

TEST_F(ResponderTest, MouseDownGoesToTheViewHitAndUpTheChainWhenDeclined) {
  // {20, 20} lies inside the leaf. Injected events wait until run() handles them, so the checks
  // come after it.
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, {20, 20});
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, {20, 20});
  app_->run();
  EXPECT_EQ(leaf->log, std::vector<std::string>{"mouseDown"});
  // The click also made the leaf first responder, since it accepts that role.
  EXPECT_EQ(window->firstResponder(), leaf.get());

  leaf->handleMouse = false;
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, {20, 20});
  app_->run();
  EXPECT_EQ(container->log, std::vector<std::string>{"container mouseDown"});

  // Outside the leaf the container is hit itself.
  container->log.clear();
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, {150, 80});
  app_->run();
  EXPECT_EQ(container->log, std::vector<std::string>{"container mouseDown"});
}

TEST_F(ResponderTest, UnhandledKeyReachesTheEndOfTheChainAndBeeps) {
  window->makeFirstResponder(leaf.get());
  // With handleKeys false the leaf hands the key to HVView, and the beep is the outward sign that
  // the chain ended without a taker.
  server_->injectKeyDown("x");
  app_->run();
  EXPECT_EQ(server_->beepCount(), 1);
}

TEST_F(ResponderTest, TryToPerformWalksTheChain) {
  EXPECT_TRUE(leaf->tryToPerform("copy:", HVValue()));
  EXPECT_EQ(container->log, std::vector<std::string>{"copy:"});
  EXPECT_FALSE(leaf->tryToPerform("paste:", HVValue()));
  // The application finds the target through the key window's first responder.
  window->makeFirstResponder(leaf.get());
  // The leaf has no copy: entry, so the search goes on to its superview; selectAll: stops at the
  // leaf itself.
  EXPECT_EQ(app_->targetForAction("copy:"), container.get());
  EXPECT_EQ(app_->targetForAction("selectAll:"), leaf.get());
  EXPECT_TRUE(app_->sendAction("selectAll:", nullptr, nullptr));
  EXPECT_EQ(leaf->log.back(), "selectAll:");
  EXPECT_FALSE(app_->sendAction("noSuchAction:", nullptr, nullptr));
}

TEST_F(ResponderTest, KeyEventsBecomeCommandsOrText) {
  leaf->handleKeys = true;
  window->makeFirstResponder(leaf.get());
  // The first argument is what the key typed, the last the key without its modifiers. Control-f
  // types the character 6, yet it is the plain f that the binding names.
  server_->injectKeyDown("\x06", HVControlKeyMask, "f");  // control-f
  server_->injectKeyDown("a");
  // The two bytes are the UTF-8 form of one character, the hooked f. It must give the word command
  // and not be inserted as text.
  server_->injectKeyDown("\xC6\x92", HVAlternateKeyMask, "f");  // alternate-f
  server_->injectKeyDown(HVStringFromCharacter(HVRightArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  app_->run();
  // moveRight: is bound but nobody answers it: a beep, no text.
  EXPECT_EQ(leaf->log, (std::vector<std::string>{"moveForward:", "insert a", "moveWordForward:"}));
  EXPECT_EQ(server_->beepCount(), 1);
}

TEST_F(ResponderTest, UnboundControlKeyIsNotInsertedAsText) {
  leaf->handleKeys = true;
  window->makeFirstResponder(leaf.get());
  // Control-z types the character 0x1a. Nothing is bound to it, so it has to end as a beep and
  // leave the log empty.
  server_->injectKeyDown("\x1a", HVControlKeyMask, "z");
  app_->run();
  EXPECT_TRUE(leaf->log.empty());
  EXPECT_EQ(server_->beepCount(), 1);
}

TEST(KeyBindingManager, ParsesKeysWithPrefixes) {
  struct Case {
    std::string text;
    bool ok;
    unsigned flags;
    char32_t c;
  } cases[] = {
      {"a", true, 0, 'a'},
      {"^a", true, HVControlKeyMask, 'a'},
      {"~^a", true, HVControlKeyMask | HVAlternateKeyMask, 'a'},
      {"^~a", true, HVControlKeyMask | HVAlternateKeyMask, 'a'},
      {"$\xEF\x9C\x80", true, HVShiftKeyMask, HVUpArrowFunctionKey},
      {"@#1", true, HVCommandKeyMask | HVNumericPadKeyMask, '1'},
      {"^", true, 0, '^'},  // a sign alone is the key itself
      {"^^", true, HVControlKeyMask, '^'},
      {"", false, 0, 0},
      {"ab", false, 0, 0},
      {"^xy", false, 0, 0},
  };
  for (const auto& c : cases) {
    unsigned flags = 0;
    char32_t ch = 0;
    EXPECT_EQ(HVKeyBindingManager::parseKey(c.text, &flags, &ch), c.ok) << c.text;
    // Flags and character are compared for accepted keys only; what a failed parse leaves in them
    // is not part of the check.
    if (c.ok) {
      EXPECT_EQ(flags, c.flags) << c.text;
      EXPECT_EQ(ch, c.c) << c.text;
    }
  }
}

TEST(KeyBindingManager, DefaultsAreEmacsStyle) {
  HVKeyBindingManager m;
  auto one = [&](unsigned flags, char32_t c) {
    auto v = m.commandsForKey(flags, c);
    // A question mark stands for no command or for several, so a binding of the wrong length fails
    // the comparison instead of passing on its first name.
    return v.size() == 1 ? v[0].name() : std::string("?");
  };
  EXPECT_EQ(one(HVControlKeyMask, 'a'), "moveToBeginningOfLine:");
  EXPECT_EQ(one(HVControlKeyMask, 'e'), "moveToEndOfLine:");
  EXPECT_EQ(one(HVControlKeyMask, 'k'), "deleteToEndOfLine:");
  EXPECT_EQ(one(HVAlternateKeyMask, 'b'), "moveWordBackward:");
  EXPECT_EQ(one(0, HVUpArrowFunctionKey), "moveUp:");
  EXPECT_EQ(one(HVShiftKeyMask, HVUpArrowFunctionKey), "moveUpAndModifySelection:");
  EXPECT_EQ(one(0, '\r'), "insertNewline:");
  EXPECT_EQ(one(0, 0x7f), "deleteBackward:");
  // Shift that only made the capital falls back to the plain binding.
  EXPECT_EQ(one(HVShiftKeyMask | HVControlKeyMask, 'a'), "moveToBeginningOfLine:");
  EXPECT_TRUE(m.commandsForKey(0, 'a').empty());
  // One key may run several commands in a row; control-o is bound to two.
  EXPECT_EQ(m.commandsForKey(HVControlKeyMask, 'o').size(), 2u);
}

TEST(KeyBindingManager, LaterDictionariesWinAndBadEntriesAreSkipped) {
  HVDictionary platform = HVKeyBindingManager::defaultDictionary();
  // An array value binds a key to a sequence, here two commands for control-q.
  HVDictionary resource{{"^a", "resourceA:"}, {"^b", "resourceB:"}, {"^q", HVValue::makeArray({"one:", "two:"})}};
  // Two entries are bad in different ways: 42 is no command value, and "xyz" is three characters
  // without a prefix, so it does not parse as a key.
  HVDictionary user{{"^a", "userA:"}, {"^z", HVValue(42)}, {"xyz", "bad:"}};
  // The order of the list is the precedence: for "^a" the value goes from the platform's to
  // "resourceA:" and ends as "userA:".
  HVKeyBindingManager m(HVKeyBindingManager::mergedDictionary({platform, resource, user}));
  auto first = [&](char32_t c) {
    auto v = m.commandsForKey(HVControlKeyMask, c);
    return v.empty() ? std::string() : v[0].name();
  };
  EXPECT_EQ(first('a'), "userA:");          // user over resource over platform
  EXPECT_EQ(first('b'), "resourceB:");      // resource over platform
  EXPECT_EQ(first('e'), "moveToEndOfLine:");  // platform kept
  EXPECT_EQ(m.commandsForKey(HVControlKeyMask, 'q').size(), 2u);
  EXPECT_EQ(first('z'), "");  // a number is not a command
  EXPECT_EQ(m.dictionary().count("xyz"), 1u);  // kept, but not bound
}
