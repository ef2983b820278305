/*
 * Checks find and replace inside a text view: steps to the next or previous match, replacing in
 * the whole text or the selection, incremental search and the search for a method's selector. The
 * functions take the view and an options struct, start from the view's selection and leave the
 * match selected, so the selection carries the state from one call to the next. Failure is a false
 * or zero answer. The fixture joins a document and a view on one text storage, which lets undo on
 * the document take back what was replaced through the view.
 */
#include "find/TextViewFind.h"

#include "editor/CodeEditText.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/FindOptions.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVString.h"

namespace {

// Counts the two sounds instead of making them, so the tests can tell a wrap from a failed search.
class CountingText : public GenericText {
 public:
  using GenericText::GenericText;
  int tinks = 0, beeps = 0;
  void tink() override { ++tinks; }
  void beep(const std::string&) override { ++beeps; }
};

class TextViewFindTest : public PanelorTest {
 protected:
  // Replaces the document and the view together, so a reference from an earlier call must not be
  // used afterwards. The caret is put at 0, where the searches of most tests begin.
  CountingText& make(const std::u16string& text) {
    doc_ = HVMake<TextDocument>();
    view_ = HVMake<CountingText>(HVMakeRect(0, 0, 400, 300));
    view_->replaceTextStorage(HVRef<HVTextStorage>(doc_->textStorage()));
    doc_->setText(text);
    view_->setSel(0);
    return *view_;
  }
  std::string text() { return HVUTF8FromUTF16(view_->getFileAsString()); }
  std::pair<long, long> sel() { return {view_->getSelectionStartPos(), view_->getSelectionEndPos()}; }
  HVRef<TextDocument> doc_;
  HVRef<CountingText> view_;
};

TEST_F(TextViewFindTest, FindNextWrapsAndTinksAtTheFirstMatchOfTheSeries) {
  CountingText& t = make(u"ab xab ab");
  PlainFindOptions o;
  o.find = "ab";
  std::vector<long> starts;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(findNextNonIncremental(t, o));
    starts.push_back(t.getSelectionStartPos());
  }
  // The first find takes the match at the caret itself. The fourth is back at 0, where the series
  // began, and that return is what makes the sound.
  EXPECT_EQ(starts, (std::vector<long>{0, 4, 7, 0}));
  EXPECT_EQ(t.tinks, 1);
  // Without tinkOnWrap, or after a change of settings (a new series), no tink.
  o.tink = false;
  findNextNonIncremental(t, o);
  findNextNonIncremental(t, o);
  findNextNonIncremental(t, o);
  EXPECT_EQ(t.tinks, 1);
  o.tink = true;
  o.ignore = true;  // new series starting at 4
  // The changed setting makes 4 the first match of a new series. The second call gets to 7 and has
  // not come round to 4 yet.
  findNextNonIncremental(t, o);
  findNextNonIncremental(t, o);
  EXPECT_EQ(t.tinks, 1);
}

// A search starts at the caret and a failed one leaves it there, as in the rows ending with {1, 1}
// and {2, 2}. With wrapping, going backward from 0 reaches the last match, 6 to 8. "^" fits at the
// start of a line, so "^a" passes over the "a" in "ba" and stops at 5.
TEST_F(TextViewFindTest, FindPreviousWholeWordsAndRegularExpressions) {
  struct C {
    const char* name;
    std::u16string text;
    long caret;
    bool backwards, wholeWord, regex, wraps;
    const char* find;
    bool found;
    std::pair<long, long> sel;
  } cases[] = {
      {"previous", u"ab ab ab", 5, true, false, false, true, "ab", true, {3, 5}},
      {"previous wraps to the end", u"ab ab ab", 0, true, false, false, true, "ab", true, {6, 8}},
      {"whole word skips inner hits", u"abc ab", 0, false, true, false, true, "ab", true, {4, 6}},
      {"whole word with none restores", u"abc xab", 1, false, true, false, true, "ab", false, {1, 1}},
      {"regex with groups", u"x = 12; y = 345;", 0, false, false, true, true, "[0-9]+", true, {4, 6}},
      {"regex anchored at a line start", u"a\nba\nab", 1, false, false, true, true, "^a", true, {5, 6}},
      {"regex backwards", u"a1 a2 a3", 5, true, false, true, true, "a[0-9]", true, {3, 5}},
      {"regex without wrap stops at the end", u"a1 b", 2, false, false, true, false, "a[0-9]", false, {2, 2}},
  };
  for (const C& c : cases) {
    CountingText& t = make(c.text);
    t.setSel(c.caret);
    PlainFindOptions o;
    o.find = c.find;
    o.wholeWord = c.wholeWord;
    o.regex = c.regex;
    o.wraps = c.wraps;
    EXPECT_EQ(findNonIncremental(t, o, c.backwards), c.found) << c.name;
    EXPECT_EQ(sel(), c.sel) << c.name;
  }
}

TEST_F(TextViewFindTest, InvalidRegularExpressionShowsTheCompilersMessage) {
  CountingText& t = make(u"abc");
  std::vector<std::string> alerts;
  // Takes the place of the alert panel: it keeps the message and answers with the default button,
  // so nothing waits for a user.
  HVSetAlertHandler([&](const HVAlertRequest& r) {
    alerts.push_back(r.message);
    return HVAlertDefaultReturn;
  });
  PlainFindOptions o;
  o.find = "\\(a";
  o.regex = true;
  EXPECT_FALSE(findNextNonIncremental(t, o));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("("), std::string::npos);
}

TEST_F(TextViewFindTest, ReplaceAllIsOneUndoStep) {
  CountingText& t = make(u"one two one three one four one five one");
  PlainFindOptions o;
  o.find = "one";
  o.replace = "1";
  EXPECT_EQ(replaceEach(t, o), 5);
  EXPECT_EQ(text(), "1 two 1 three 1 four 1 five 1");
  // A single undo brings back five replacements.
  doc_->undo(&t);
  EXPECT_EQ(text(), "one two one three one four one five one");
}

// Replacing has to end in two awkward cases. After an empty match it must step over a character:
// "x*" on "ab" fits at 0, 1 and 2 and gives "-a-b-". And the inserted text must not be searched
// again, or "a" to "aa" would go on finding its own result; three letters become six.
TEST_F(TextViewFindTest, ReplaceAllEndsOnEmptyMatchesAndSelfInsertion) {
  struct C {
    std::u16string text;
    const char* find;
    bool regex;
    const char* replace;
    int count;
    const char* after;
  } cases[] = {
      {u"ab", "x*", true, "-", 3, "-a-b-"},
      {u"a\nb", "^", true, "> ", 2, "> a\n> b"},
      {u"aaa", "a", false, "aa", 3, "aaaaaa"},
      {u"ab ab", "ab", false, "abab", 2, "abab abab"},
      {u"", "x*", true, "y", 1, "y"},
  };
  for (const C& c : cases) {
    CountingText& t = make(c.text);
    PlainFindOptions o;
    o.find = c.find;
    o.regex = c.regex;
    o.replace = c.replace;
    EXPECT_EQ(replaceEach(t, o), c.count) << c.find;
    EXPECT_EQ(text(), c.after) << c.find;
  }
}

TEST_F(TextViewFindTest, ReplaceInSelectionOnlyTouchesMatchesThatStartInside) {
  CountingText& t = make(u"a a a a a");
  t.setSelectionStart(2, 7);  // "a a a"
  PlainFindOptions o;
  o.find = "a";
  o.replace = "ba";
  // The selection's end has to move as the text grows. Two replacements push the third match from
  // 6 to 8, past the old end at 7, and it must still count, while the "a" after the selection
  // stays.
  EXPECT_EQ(replaceEachInSelection(t, o), 3);
  EXPECT_EQ(text(), "a ba ba ba a");
  doc_->undo(&t);
  EXPECT_EQ(text(), "a a a a a");
  // None inside: beeps "None found." and answers 0.
  t.setSelectionStart(0, 1);
  o.find = "zz";
  EXPECT_EQ(replaceEachInSelection(t, o), 0);
  EXPECT_EQ(t.beeps, 1);
}

TEST_F(TextViewFindTest, IncrementalStepsKeepTheMatchWhileTheStringGrows) {
  CountingText& t = make(u"car cat cab cat");
  PlainFindOptions o;
  o.ignore = true;
  o.find = "ca";
  ASSERT_TRUE(findNextIncremental(t, o));
  EXPECT_EQ(sel(), (std::pair<long, long>{0, 2}));
  // lastIsearch holds the string of the step before. When find has grown from it, the search
  // begins again at the current match, so "cat" is tried at 0, fails on "car" and lands on 4. When
  // the two are equal the search moves past the match, to 12.
  o.lastIsearch = "ca";
  o.find = "cat";
  ASSERT_TRUE(findNextIncremental(t, o));
  EXPECT_EQ(sel(), (std::pair<long, long>{4, 7}));
  // Repeating the same string moves on.
  o.lastIsearch = "cat";
  ASSERT_TRUE(findNextIncremental(t, o));
  EXPECT_EQ(sel(), (std::pair<long, long>{12, 15}));
  // A string that fails leaves the selection alone.
  o.find = "catz";
  EXPECT_FALSE(findNextIncremental(t, o));
  EXPECT_EQ(sel(), (std::pair<long, long>{12, 15}));
  // Backward.
  o.find = "cab";
  o.lastIsearch = "cab";
  ASSERT_TRUE(findPrevIncremental(t, o));
  EXPECT_EQ(sel(), (std::pair<long, long>{8, 11}));
}

TEST_F(TextViewFindTest, MethodSearchFindsMessagesAndDefinitionLinesOfTheSelector) {
  const std::u16string source =
      u"// shapes\n"
      u"- (void)moveBy:(int)dx y:(int)dy {\n"
      u"  [self moveBy:1 y:2];\n"
      u"  [self moveBy:3];\n"
      u"  [other MOVEBY:4 Y:5];\n"
      u"}\n"
      u"+ (id)shape;\n";
  doc_ = HVMake<TextDocument>();
  // A code view is needed here; the plain view at the end of the test refuses the same search.
  auto code = HVMake<CodeEditText>(HVMakeRect(0, 0, 400, 300));
  code->replaceTextStorage(HVRef<HVTextStorage>(doc_->textStorage()));
  doc_->setText(source);
  const std::string s = HVUTF8FromUTF16(source);
  // The source is plain ASCII, so an offset in the UTF-8 copy is the same as one in the view's
  // UTF-16 text.
  auto at = [&](const char* what) { return static_cast<long>(s.find(what)); };
  PlainFindOptions o;
  o.method = true;
  o.find = "moveBy:y:";
  code->setSel(1);
  // The definition line, then the message (not the one-keyword one, not
  // the one in other case), then round to the definition again.
  ASSERT_TRUE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("- (void)"));
  // The 3 covers " y:", so the selection stops after the last colon and leaves out the argument.
  EXPECT_EQ(code->getSelectionEndPos(), at(" y:(int)dy") + 3) << "to the end of the last keyword";
  ASSERT_TRUE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("[self moveBy:1"));
  EXPECT_EQ(code->getSelectionEndPos(), at(" y:2]") + 3);
  ASSERT_TRUE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("- (void)"));
  // Backward from the definition goes round to the message.
  ASSERT_TRUE(findPreviousNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("[self moveBy:1"));
  // Ignoring case, the other message matches too.
  o.ignore = true;
  // Starts on the one-keyword message, which does not fit "moveBy:y:", so the next hit is the one
  // in capitals.
  code->setSel(at("[self moveBy:3]"));
  ASSERT_TRUE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("[other"));
  o.ignore = false;
  // A unary selector on a class-method definition line.
  o.find = "shape";
  code->setSel(1);
  ASSERT_TRUE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), at("+ (id)"));
  // The semicolon in the searched string passes over "// shapes" in the first line; 5 is the
  // length of "shape".
  EXPECT_EQ(code->getSelectionEndPos(), at("shape;") + 5);
  // Not from the very start of the text; not with an empty string; not in
  // a plain text view.
  o.find = "moveBy:y:";
  code->setSel(0);
  EXPECT_FALSE(findNextNonIncremental(*code, o));
  EXPECT_EQ(code->getSelectionStartPos(), 0);
  o.find = "";
  code->setSel(1);
  EXPECT_FALSE(findNextNonIncremental(*code, o));
  o.find = "moveBy:y:";
  CountingText& plain = make(source);
  // The caret is at 1, so it is the kind of view that makes this fail and not the start of the
  // text.
  plain.setSel(1);
  EXPECT_FALSE(findNextNonIncremental(plain, o));
}

}  // namespace
