// Merge choices build the merged text; Save writes it.
#include <sys/wait.h>

#include <cstdio>

#include "UITestSupport.h"
#include "juxtal/DiffItem.h"
#include "juxtal/ui/MyText.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;
using jxui::numbered;

namespace {

std::string merged(FileDiffController& w) { return HVUTF8FromUTF16(w.mergedText()); }

// Returns what the command writes to its standard output. The result is empty if the command can't
// be started, and the exit status is dropped, so a caller learns of a failure only from the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

const char* kLeft = "one\ntwo\nthree\nfour\nfive\nsix\n";
// Hunks: 1 change (two -> TWO a, TWO b), 2 delete (four), 3 add (after six: seven).
const char* kRight = "one\nTWO a\nTWO b\nthree\nfive\nsix\nseven\n";

}  // namespace

TEST_F(JuxtalUITest, EachChoiceOfTwoWayHunksGivesItsMergedText) {
  struct Case {
    std::vector<int> states;  // one per hunk
    std::string expected;
  };
  // In the fourth case the first hunk gives the right's two lines and then "two", the second keeps
  // "four" from the left, and the third drops "seven". In the last case the third hunk has no left
  // lines, so taking both sides gives just "seven".
  const std::vector<Case> cases = {
      {{kMergeRight, kMergeRight, kMergeRight}, kRight},
      {{kMergeLeft, kMergeLeft, kMergeLeft}, kLeft},
      {{kMergeBothLeftFirst, kMergeRight, kMergeRight}, "one\ntwo\nTWO a\nTWO b\nthree\nfive\nsix\nseven\n"},
      {{kMergeBothRightFirst, kMergeLeft, kMergeNeither}, "one\nTWO a\nTWO b\ntwo\nthree\nfour\nfive\nsix\n"},
      {{kMergeNeither, kMergeNeither, kMergeBothLeftFirst}, "one\nthree\nfive\nsix\nseven\n"},
  };
  for (const Case& c : cases) {
    HVRef<FileDiffController> w = compare(kLeft, kRight);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->diffCount(), 3);
    // The merge pane starts as the right file.
    EXPECT_EQ(merged(*w), kRight);
    // Applied from the last hunk to the first: the regions must stay right
    // whatever the order.
    for (int i = 2; i >= 0; --i) {
      // Selects this hunk alone, without extending the selection, because the merge choice on the
      // next line acts on whatever is selected.
      w->notifySelectDiffNumber(i, false, false);
      w->mergeDiffDirection(c.states[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(merged(*w), c.expected);
    // The engine's merged text agrees with the pane.
    EXPECT_EQ(HVUTF8FromUTF16(w->diffSet()->mergeString()), c.expected);
    // The choices may have marked the window as edited. The mark is cleared so that each case
    // closes a window with nothing left to save.
    w->window()->setDocumentEdited(false);
    w->close();
  }
}

TEST_F(JuxtalUITest, BothThenNeitherOnTwoAgainstThreeLines) {
  HVRef<FileDiffController> w = compare("a\nL1\nL2\nz\n", "a\nR1\nR2\nR3\nz\n");
  ASSERT_EQ(w->diffCount(), 1);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeBothLeftFirst);
  EXPECT_EQ(merged(*w), "a\nL1\nL2\nR1\nR2\nR3\nz\n");
  EXPECT_TRUE(w->window()->isDocumentEdited());
  // The region has grown from the right's three lines to five. The second choice has to remove all
  // five; if it still counted three, two lines would stay behind between "a" and "z".
  w->mergeDiffDirection(kMergeNeither);
  EXPECT_EQ(merged(*w), "a\nz\n");
}

TEST_F(JuxtalUITest, ChoosingTheCurrentStateLeavesTheWindowUnedited) {
  HVRef<FileDiffController> w = compare(kLeft, kRight);
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  // The merge pane starts as the right file, so choosing the right again changes no text and must
  // not leave the user with something to save.
  w->mergeDiffDirection(kMergeRight);
  EXPECT_FALSE(w->window()->isDocumentEdited());
}

TEST_F(JuxtalUITest, ThreeWayMergeWithoutConflictsMatchesDiff3) {
  if (findProgramOnPath("diff3").empty()) GTEST_SKIP() << "no diff3";
  const std::string ancestor = numbered(1, 30);
  std::string left = ancestor, right = ancestor;
  // The two sides change lines well apart from each other: 3 and 20 on the left, 10 and the end on
  // the right. That is why no conflict is expected. The lengths 7 and 8 take in the line break, so
  // whole lines are replaced or removed.
  left.replace(left.find("line 3\n"), 7, "line 3 changed on the left\n");
  left.replace(left.find("line 20\n"), 8, "");
  right.replace(right.find("line 10\n"), 8, "line 10 changed on the right\nand one more\n");
  right += "appended on the right\n";
  HVRef<FileDiffController> w = compare(left, right, ancestor);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffSet()->numConflicts(), 0);
  // diff3 wants the ancestor between the two sides, while compare() takes it last. The paths are
  // quoted so that blanks in them don't split the arguments.
  const std::string expected = run("diff3 -m '" + path("cmp/left.txt") + "' '" + path("cmp/ancestor.txt") + "' '" +
                                   path("cmp/right.txt") + "'");
  EXPECT_EQ(merged(*w), expected);
}

TEST_F(JuxtalUITest, TypedLinesMoveOrGrowTheRegions) {
  HVRef<FileDiffController> w = compare(numbered(1, 20), [] {
    std::string r = numbered(1, 20);
    r.replace(r.find("line 10\n"), 24, "TEN\nELEVEN\nTWELVE\n");
    return r;
  }());
  ASSERT_EQ(w->diffCount(), 1);
  // Held by reference, so the deltas read below are those of the window's own item after each
  // edit.
  DiffItem& d = w->diffAt(0);
  MyText* merge = w->textForSide(2);
  // Two lines typed inside the region (within its second line).
  const unsigned inside = static_cast<unsigned>(w->storageForSide(2)->characterPositionFromLine(11)) + 2;
  merge->replaceCharactersInRange({inside, 0}, u"\n\n");
  EXPECT_EQ(d.mergeEndDelta, 2);
  EXPECT_EQ(d.mergeStartDelta, 0);
  // Two typed above it move it down.
  merge->replaceCharactersInRange({0, 0}, u"x\ny\n");
  EXPECT_EQ(d.mergeStartDelta, 2);
  // A later choice drops what was typed inside the region.
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  EXPECT_EQ(d.mergeEndDelta, 0);
  EXPECT_EQ(merged(*w), "x\ny\n" + numbered(1, 20));
}

TEST_F(JuxtalUITest, SaveWritesTheMergedBytesInTheRightFilesEncoding) {
  // Latin-1 bytes (not UTF-8): the merged file keeps them byte for byte.
  const std::string common = numbered(1, 10);
  // The byte e9 followed by a blank is not valid UTF-8, so the files can't be read as that. The
  // blank also ends the hex escape, which would otherwise take in any hex digits after it.
  const std::string left = "caf\xe9 one\n" + common, right = "caf\xe9 two\n" + common;
  HVRef<FileDiffController> w = compare(left, right);
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  const std::string out = path("out/merged.txt");
  int merges = 0;
  HVRef<HVObject> token = HVNotificationCenter::defaultCenter()->addObserverForName(
      "didMergeNotification", HVValue(), [&](const HVNotification&) { ++merges; });
  // The path and the alert's answer are set beforehand, because saveMerge asks for both before it
  // returns.
  savePath = out;
  answers = {HVAlertDefaultReturn};  // create the missing directory
  w->saveMerge(nullptr);
  EXPECT_EQ(jxui::readAll(out), left);
  EXPECT_FALSE(w->window()->isDocumentEdited());
  EXPECT_EQ(w->diffSet()->fileNameM(), out);
  EXPECT_EQ(merges, 1);
}

TEST_F(JuxtalUITest, SaveIntoAPathUnderAFileSaysWhy) {
  HVRef<FileDiffController> w = compare(kLeft, kRight);
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  const std::string blocker = write("blocker", "a file\n");
  // The parent of this path exists but is a plain file, so no directory can be made there. The
  // failed save has to return false, give the reason in an alert and leave the window edited, so
  // that the merge still counts as unsaved.
  EXPECT_FALSE(w->saveMergeAsName(blocker + "/merged.txt"));
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().message.find("is not a directory"), std::string::npos) << alerts.back().message;
  EXPECT_TRUE(w->window()->isDocumentEdited());
}

TEST_F(JuxtalUITest, RichTextMergeIsSavedAsRichTextUnderAnRtfName) {
  const std::string l = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 first\\par same\\par}";
  const std::string r = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 second\\par same\\par}";
  HVRef<FileDiffController> w = compare(l, r);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isRichText());
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  // The name has no extension; the save is expected to add ".rtf", as the file read back below
  // shows.
  savePath = path("rich-merge");
  w->saveMergeAs(nullptr);
  const std::string saved = jxui::readAll(path("rich-merge.rtf"));
  ASSERT_FALSE(saved.empty());
  std::optional<std::u16string> plain = HVRichText::plainTextFromRTF(saved);
  ASSERT_TRUE(plain);
  // Only the first 11 characters are compared, which are the two lines with their breaks (6 and
  // 5). Anything the rich text adds after them doesn't matter here.
  EXPECT_EQ(HVUTF8FromUTF16(*plain).substr(0, 11), "first\nsame\n");
}

TEST_F(JuxtalUITest, ClosingAnEditedWindowOffersSaveAndCancelKeepsIt) {
  HVRef<FileDiffController> w = compare(kLeft, kRight);
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  answers = {HVAlertOtherReturn};  // Cancel
  // A false result keeps the window open. The merge has never been saved under a name, so the
  // alert calls it UNTITLED.
  EXPECT_FALSE(w->windowShouldClose(w->window()));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "Save changes to UNTITLED?");
  EXPECT_EQ(alerts[0].defaultButton, "Save");
  EXPECT_EQ(alerts[0].alternateButton, "Don't Save");
  EXPECT_EQ(alerts[0].otherButton, "Cancel");
}

TEST_F(JuxtalUITest, AConflictIsCountedInColourInTheSummary) {
  if (findProgramOnPath("diff3").empty()) GTEST_SKIP() << "no diff3";
  const std::string ancestor = numbered(1, 20);
  std::string left = ancestor, right = ancestor;
  // Both sides change the same ancestor line to different text, so neither change can be taken
  // over the other and one conflict is counted.
  left.replace(left.find("line 7\n"), 7, "left seven\n");
  right.replace(right.find("line 7\n"), 7, "right seven\n");
  HVRef<FileDiffController> w = compare(left, right, ancestor);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->diffSet()->numConflicts(), 1);
  const std::u16string summary = w->numDiffsField()->string();
  const std::string text = HVUTF8FromUTF16(summary);
  const std::size_t at = text.find("1 conflict");
  ASSERT_NE(at, std::string::npos) << text;
  // The offset was found in the UTF-8 text but is used on UTF-16 storage. The two agree as long as
  // everything before "1 conflict" is ASCII.
  HVAttributeValue c = w->numDiffsField()->textStorage()->attributeAtIndex(HVForegroundColorAttributeName,
                                                                          static_cast<unsigned>(at), nullptr);
  ASSERT_TRUE(c.isColor());
  // Accepts a range of reds instead of one exact shade; plain black text would give 0.
  EXPECT_GT(c.color()->redComponent(), 0.5);
}

TEST_F(JuxtalUITest, TypingWithDeboldTakesTheMarkColourOffTheLine) {
  HVUserDefaults::standardUserDefaults()->setObject("YES", "debold");
  // The default is written straight to the store, so the controller has to read its preferences
  // again before the typing below can follow it.
  controller_->readPreferences();
  HVRef<FileDiffController> w = compare("int total = count(apples, pears);\nsame\n", "int total = count(apples, plums);\nsame\n");
  ASSERT_TRUE(w);
  MyTextStorage& s = *w->storageForSide(2);
  const unsigned at = static_cast<unsigned>(s.string().find(u"plums"));
  HVAttributeValue before = s.attributeAtIndex(HVForegroundColorAttributeName, at, nullptr);
  ASSERT_TRUE(before.isColor());
  EXPECT_EQ(*before.color(), controller_->preferredColorForHighlighting());
  w->textForSide(2)->replaceCharactersInRange({at, 0}, u"x");
  // The typed "x" pushes "plums" one place along, so this looks at the same "p" whose colour was
  // checked before the edit.
  HVAttributeValue after = s.attributeAtIndex(HVForegroundColorAttributeName, at + 1, nullptr);
  ASSERT_TRUE(after.isColor());
  EXPECT_EQ(*after.color(), HVColor::blackColor());
}

TEST_F(JuxtalUITest, TheChoiceButtonsOfTheInterfaceFileMergeTheSelectedDifference) {
  // Tags 0 to 4 are left, right, both (left first), both (right first), neither.
  const std::vector<std::string> expected = {
      "one\ntwo\nthree\nfive\nsix\nseven\n", kRight, "one\ntwo\nTWO a\nTWO b\nthree\nfive\nsix\nseven\n",
      "one\nTWO a\nTWO b\ntwo\nthree\nfive\nsix\nseven\n", "one\nthree\nfive\nsix\nseven\n"};
  for (int tag = 0; tag < 5; ++tag) {
    SCOPED_TRACE(tag);
    // Each button gets a new comparison, so its result starts from the right file and not from the
    // previous button's choice. Just the first hunk is selected; the other two stay as the right
    // has them, which is why every expected text lacks "four" and ends with "seven".
    HVRef<FileDiffController> w = compare(kLeft, kRight);
    ASSERT_TRUE(w);
    HVButton* button = w->choiceButton(tag);
    ASSERT_NE(button, nullptr);
    w->notifySelectDiffNumber(0, false, false);
    button->performClick(nullptr);
    EXPECT_EQ(merged(*w), expected[static_cast<std::size_t>(tag)]);
    w->window()->setDocumentEdited(false);
    w->close();
  }
}
