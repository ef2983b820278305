/*
 * Sends key-down events to a real text view under the application's own bindings and checks which
 * commands they reach, from single keys to two-key sequences, runs of kills and yank-pop. The
 * bindings are shared by the whole process, so a guard object installs them before a test presses
 * keys and puts the old ones back afterwards. The view turns short key names into events and
 * collects its beeps. Bracket matching and the command line's arrow commands are checked by direct
 * calls, without key events.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "panelor/HVEvent.h"
#include "panelor/HVKeyBindingManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVString.h"

namespace {

// The layer's keys under Brimwork's key-binding file, as the application
// installs them.
struct BrimworkKeys {
  // This copy is taken before the constructor body replaces the shared dictionary. The destructor
  // restores it, or later tests would run with these bindings.
  HVDictionary saved = HVKeyBindingManager::sharedManager().dictionary();
  BrimworkKeys() {
    // The path climbs from the test data to the shipped resource, so a change to that binding file
    // can change the results here.
    std::ifstream in(std::string(BW_TEST_DATA) + "/../../../core/resources/KeyBindings.dict");
    std::stringstream ss;
    ss << in.rdbuf();
    HVDictionary own = HVPropertyListFromString(ss.str()).dictionary();
    HVKeyBindingManager::sharedManager().setDictionary(
        HVKeyBindingManager::mergedDictionary({HVKeyBindingManager::defaultDictionary(), own}));
  }
  ~BrimworkKeys() { HVKeyBindingManager::sharedManager().setDictionary(saved); }
};

class Keyed : public GenericText {
 public:
  Keyed() : GenericText(HVMakeRect(0, 0, 500, 300)) {
    setKillRing(ring.get());
    setFlashDelay(0);
  }
  void beep(const std::string& m) override { beeps.push_back(m); }
  // Keys as "C-a", "M-f", "C-space", or plain text.
  void press(const std::string& key) {
    unsigned flags = 0;
    std::string k = key;
    // Prefixes are peeled off one at a time: "C-M-/" sets Control, then Alternate, and leaves "/".
    // The size check keeps at least one character as the key, and a prefix letter other than C
    // counts as Alternate.
    while (k.size() > 2 && k[1] == '-') {
      flags |= k[0] == 'C' ? HVControlKeyMask : HVAlternateKeyMask;
      k = k.substr(2);
    }
    if (k == "space") k = " ";
    std::string chars = k;
    // Control with a letter carries a control code, 1 for "a" up to 26 for "z", so C-k sends 11.
    // The plain letter still goes along in k.
    if ((flags & HVControlKeyMask) && k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') chars = std::string(1, static_cast<char>(k[0] - 'a' + 1));
    keyDown(HVEvent::keyEvent(HVEventType::KeyDown, {0, 0}, flags, 0, 0, chars, k, false, 0).get());
  }
  HVRef<KillRing> ring = HVMake<KillRing>();
  std::vector<std::string> beeps;
};

TEST(KeyInput, EmacsKeysRunTheirCommands) {
  BrimworkKeys keys;
  struct Case {
    const char* name;
    std::u16string text;
    long caret;
    std::vector<std::string> keys;
    std::u16string wantText;
    HVRange wantSelection;
  } cases[] = {
      {"C-a", u"ab\ncd", 4, {"C-a"}, u"ab\ncd", {3, 0}},
      {"C-e", u"ab\ncd\n", 3, {"C-e"}, u"ab\ncd\n", {5, 0}},
      {"C-f C-b", u"abc", 1, {"C-f", "C-f", "C-b"}, u"abc", {2, 0}},
      {"M-f M-b", u"one two", 0, {"M-f", "M-f", "M-b"}, u"one two", {4, 0}},
      {"C-k twice, C-y", u"ab\ncd", 0, {"C-k", "C-k", "C-e", "C-y"}, u"cdab\n", {5, 0}},
      {"C-space, move, C-w", u"hello world", 0, {"C-space", "M-f", "C-w"}, u" world", {0, 0}},
      {"C-x C-x", u"hello", 1, {"C-space", "C-e", "C-x", "C-x"}, u"hello", {1, 0}},
      {"C-t", u"ab", 1, {"C-t"}, u"ba", {2, 0}},
      {"C-d", u"abc", 0, {"C-d"}, u"bc", {0, 0}},
      {"M-d", u"foo bar", 0, {"M-d"}, u" bar", {0, 0}},
      {"typing", u"", 0, {"x", "y"}, u"xy", {2, 0}},
  };
  for (const auto& c : cases) {
    auto v = HVMake<Keyed>();
    v->setString(c.text);
    v->setSel(c.caret);
    // The keys of a row go to one view in order, because a prefix such as C-x and a run of kills
    // depend on the key before. In the "C-k twice" row the kills "ab" and "\n" join into one item,
    // so a single C-y after "cd" inserts both and leaves the caret at 5.
    for (const auto& k : c.keys) v->press(k);
    EXPECT_EQ(HVUTF8FromUTF16(v->string()), HVUTF8FromUTF16(c.wantText)) << c.name;
    EXPECT_EQ(v->selectedRange(), c.wantSelection) << c.name;
  }
}

TEST(KeyInput, YankPopCyclesThroughOlderKills) {
  BrimworkKeys keys;
  auto v = HVMake<Keyed>();
  v->setString(u"one\ntwo\nthree\n");
  v->setSel(0);
  for (int i = 0; i < 3; ++i) {
    // The first C-k takes the line's text and the second its newline, so each pass stores one
    // whole line, such as "one\n".
    v->press("C-k");
    v->press("C-k");
    v->press("C-space");  // ends the run of kills: three items
  }
  ASSERT_EQ(v->ring->items().size(), 3u);
  v->press("C-y");
  EXPECT_EQ(v->string(), u"three\n");
  // Each M-y replaces the text just yanked with the next older item. After the oldest, "one\n", it
  // comes round to the newest again.
  v->press("M-y");
  EXPECT_EQ(v->string(), u"two\n");
  v->press("M-y");
  EXPECT_EQ(v->string(), u"one\n");
  v->press("M-y");
  EXPECT_EQ(v->string(), u"three\n");
  // M-y without a yank before it only beeps.
  v->press("C-f");
  v->press("M-y");
  EXPECT_EQ(v->string(), u"three\n");
  EXPECT_EQ(v->beeps.size(), 1u);
}

TEST(KeyInput, AClosingBracketFlashesWithoutReindenting) {
  auto v = HVMake<Keyed>();
  v->setString(u"f(a");
  v->setSel(3);
  // The caret must end after the new bracket, at 4, and not stay on the opening one that was
  // matched.
  v->insertText(std::string(")"));
  EXPECT_EQ(v->string(), u"f(a)");
  EXPECT_EQ(v->selectedRange(), (HVRange{4, 0}));
  EXPECT_TRUE(v->beeps.empty());
  // The last character decides: a mismatched bracket beeps.
  v->setString(u"[");
  v->setSel(1);
  v->insertText(std::string("a)"));
  EXPECT_EQ(v->beeps, std::vector<std::string>{"Mismatched parenthesis."});
}

TEST(KeyInput, AnUnknownSecondKeyBeepsAndEndsTheWait) {
  BrimworkKeys keys;
  auto v = HVMake<Keyed>();
  v->setString(u"abc");
  v->press("C-x");
  EXPECT_TRUE(v->hasPendingKeys());
  // The second key is used up by the failed sequence: it is not typed into the text, and the view
  // stops waiting.
  v->press("q");
  EXPECT_FALSE(v->hasPendingKeys());
  EXPECT_EQ(v->string(), u"abc");
  EXPECT_EQ(v->beeps.size(), 1u);
}

}  // namespace

#include "editor/CommandLineText.h"

namespace {

class History : public HVObject {
  HV_CLASS(History, HVObject)
 public:
  // Each call adds a letter, so the string records both how often and in what order the delegate
  // was asked.
  void prevCommand() { asked += "p"; }
  void nextCommand() { asked += "n"; }
  std::string asked;
};

// The selector names are plain strings that the compiler does not check against the member
// functions, so a rename has to change both.
HV_CLASS_DEFINE(History, {"prevCommand", HVMethodOf(&History::prevCommand)},
                {"nextCommand", HVMethodOf(&History::nextCommand)})

TEST(CommandLineText, ArrowsAskTheCommandDelegate) {
  auto line = HVMake<CommandLineText>(HVMakeRect(0, 0, 300, 20));
  auto history = HVMake<History>();
  line->setCommandDelegate(history.get());
  EXPECT_TRUE(line->isFieldEditor());
  // Up asks for the previous command and down for the next. The selectors are sent directly, so no
  // key bindings need to be installed here.
  line->doCommandBySelector(HVSelector("moveUp:"));
  line->doCommandBySelector(HVSelector("moveUp:"));
  line->doCommandBySelector(HVSelector("moveDown:"));
  EXPECT_EQ(history->asked, "ppn");
}

}  // namespace

// The shipped wide-completion key (Control-Alternate-/) reaches the command.
TEST(KeyInput, TheWideCompletionKeySaysWhenNothingMatches) {
  BrimworkKeys keys;
  auto v = HVMake<Keyed>();
  v->setString(u"zzq");
  v->setSel(3);
  v->press("C-M-/");
  // This stops the test when nothing was recorded, since front() on an empty vector is undefined.
  ASSERT_FALSE(v->beeps.empty());
  EXPECT_EQ(v->beeps.front(), "No completions found for: 'zzq'.");
}
