/*
 * Drives a real text view subclass through selection, line lookup, editing commands, the mark,
 * file insertion, search and help markers, and compares what comes back. Most tests are tables
 * whose rows each get a fresh view, so no state of one row's view reaches the next. Commands are
 * called directly with a null sender, and their effect is read from the text, the selection and
 * the recorded messages and beeps. Positions are zero-based offsets into UTF-16 text, while line
 * numbers begin at 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "core/BWGlobals.h"
#include "core/tests/AlertAnswerer.h"
#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "editor/TextDocument.h"
#include "panelor/HVEvent.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVPasteboard.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVString.h"

namespace {

// A view that keeps what it would show on its message line.
class Probe : public GenericText {
 public:
  Probe() : GenericText(HVMakeRect(0, 0, 500, 300)) {
    // Member initialisers run before this body, so the ring declared further down already exists
    // here. Each view has its own, which keeps the kills of one case out of another.
    setKillRing(ring.get());
    setFlashDelay(0);
  }
  void showMessage(const std::string& m) override { messages.push_back(m); }
  void beep(const std::string& m) override { beeps.push_back(m); }
  std::u16string text() const { return string(); }
  // A negative selEnd asks for a caret at selStart. The text must go in first, because a selection
  // is clamped to the text the view holds at that moment.
  void put(const std::u16string& t, long selStart, long selEnd = -1) {
    setString(t);
    setSelectionStart(selStart, selEnd < 0 ? selStart : selEnd);
  }
  HVRef<KillRing> ring = HVMake<KillRing>();
  std::vector<std::string> messages, beeps;
};

HVRef<Probe> probe(const std::u16string& t, long s, long e = -1) {
  auto p = HVMake<Probe>();
  p->put(t, s, e);
  return p;
}

// With ten characters, location 50 becomes 10, and length 50 at location 8 is cut to the 2
// characters left. A negative length gives a caret, and a negative location lands at the end, not
// at the start.
TEST(GenericText, SelectionIsClampedAndClearsTheMark) {
  struct Case {
    long location, length;
    HVRange want;
  } cases[] = {{50, 0, {10, 0}}, {5, -2, {5, 0}}, {8, 50, {8, 2}}, {-1, 3, {10, 0}}};
  for (const auto& c : cases) {
    auto v = probe(u"0123456789", 0);
    // The mark is set first so that the last check shows the selection call clearing it.
    v->mark(nullptr);
    v->setSelectedRange(c.location, c.length);
    EXPECT_EQ(v->selectedRange(), c.want) << c.location << "," << c.length;
    EXPECT_FALSE(v->explicitMark());
  }
}

// End positions are exclusive and both ends are clamped: in these five characters (3, 100) reads
// offsets 3 and 4, and (-4, 2) reads 0 and 1. A reversed range gives an empty string, and a single
// character outside the text reads as -1.
TEST(GenericText, TextAccessAnswersWithinTheText) {
  auto v = probe(u"ab\ncd", 0);
  EXPECT_EQ(v->getCharacterAtPosition(-1), -1);
  EXPECT_EQ(v->getCharacterAtPosition(5), -1);
  EXPECT_EQ(v->getTextForPositions(3, 100), u"cd");
  EXPECT_EQ(v->getTextForPositions(-4, 2), u"ab");
  EXPECT_EQ(v->getTextForPositions(4, 2), u"");
  EXPECT_EQ(v->getTextForLineSansNL(2), u"cd");
  EXPECT_EQ(v->getTextForLine(1), u"ab\n");
  EXPECT_EQ(v->getWordPriorTo(0), u"");
  EXPECT_EQ(v->getWordPriorTo(2), u"ab");
  EXPECT_EQ(GenericText::stringSansNL(u"x\ny"), u"x");
  // Tabs are blanks too: tab-indented directives, braces and comments read
  // as what they are.
  const std::pair<std::u16string, std::u16string> blanks[] = {
      {u"  x \t \n", u"x"}, {u"\t#define X 1\t\n", u"#define X 1"}, {u"\t\t}\n", u"}"},
      {u" \t// c \n", u"// c"}, {u"\t \t\n", u""}, {u"a \t b", u"a \t b"}};
  for (const auto& [line, stripped] : blanks) {
    v->put(line, 0);
    EXPECT_EQ(v->getTextForLineSansBlanks(1), stripped) << HVUTF8FromUTF16(line);
  }
  v->put(u"a\nb\nc", 0, 4);
  int first, last;
  v->getLineRange(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
}

TEST(GenericText, TheEndOfATextEndingInANewlineIsOnTheEmptyLastLine) {
  // (text, selection start, end) -> first and last line of the selection.
  struct Case {
    std::u16string text;
    long s, e;
    int first, last;
  } cases[] = {
      {u"a\nb\n", 4, 4, 3, 3},  // caret after the final newline
      {u"a\nb\n", 0, 4, 1, 2},  // all of it: the last line is b's
      {u"a\nb\n", 2, 4, 2, 2},
      {u"a\nb", 3, 3, 2, 2},  // no final newline: the last line
      {u"", 0, 0, 1, 1},
      {u"\n", 1, 1, 2, 2},
  };
  for (const auto& c : cases) {
    auto v = probe(c.text, 0);
    v->setSelStartEnd(c.s, c.e);
    // Zero is no valid line number, so an output that was never written fails the checks.
    int first = 0, last = 0;
    v->getLineRange(&first, &last);
    EXPECT_EQ(first, c.first) << HVUTF8FromUTF16(c.text) << " " << c.s << ".." << c.e;
    EXPECT_EQ(last, c.last) << HVUTF8FromUTF16(c.text) << " " << c.s << ".." << c.e;
    // The line the caret is on starts at or before it.
    EXPECT_LE(long(v->positionFromLine(v->lineFromPosition(c.e))), c.e);
  }
}

TEST(GenericText, GeometryBeyondTheTextAnswersItsEnd) {
  auto v = probe(u"one\ntwo\n", 0);
  // This point is inside the 500 by 300 view but below the last line of text.
  EXPECT_EQ(v->positionFromPoint({400, 280}), v->textLength());
  double lastTop = v->yPositionForLine(2);
  double afterFinalNewline = v->yPositionForLine(3);
  EXPECT_GT(afterFinalNewline, lastTop);
  EXPECT_EQ(v->lineNumberForYCoordinate(lastTop + 1), 2);
}

// Only the start of the selection is compared with wantCaret, so a row does not show whether a
// command leaves characters selected.
struct EditCase {
  const char* name;
  std::u16string text;
  long selStart, selEnd;
  std::function<void(Probe&)> command;
  std::u16string wantText;
  long wantCaret;
};

TEST(GenericText, EditingCommands) {
  // The tab rows depend on this width. In "ab\t" the tab spans columns 2 to 8, so it turns into
  // six spaces; deleting one leaves five, with the caret at 7 after a back delete and at 2 after a
  // forward one. In "ab\t\tx" the second tab starts at column 8 and is worth a full eight, which
  // puts the caret at 3 + 8 = 11.
  ZRTabWidth = 8;
  // A kill stops short of the newline unless the caret is already on it; then it takes the newline
  // alone and joins the lines. Transpose at a line end swaps the two characters before the caret
  // and leaves the newline in place.
  EditCase cases[] = {
      {"kill to line end from the middle", u"abc\n", 1, 1, [](Probe& v) { v.deleteToEndOfParagraph(nullptr); }, u"a\n", 1},
      {"kill before the newline joins lines", u"abc\nd", 3, 3, [](Probe& v) { v.deleteToEndOfParagraph(nullptr); }, u"abcd", 3},
      {"kill on the last line", u"ab\ncd", 3, 3, [](Probe& v) { v.deleteToEndOfParagraph(nullptr); }, u"ab\n", 3},
      {"back delete over a tab", u"ab\t", 3, 3, [](Probe& v) { v.backDelete(nullptr); }, u"ab     ", 7},
      {"delete forward over a tab", u"ab\tc", 2, 2, [](Probe& v) { v.deleteForward(nullptr); }, u"ab     c", 2},
      {"second tab becomes eight spaces", u"ab\t\tx", 3, 4, [](Probe& v) { v.replaceTabAtPosition(3); }, u"ab\t        x", 11},
      {"line joins the one before", u"foo\n    bar", 6, 6, [](Probe& v) { v.compressWhitespaceForLine(nullptr); }, u"foo bar", 4},
      {"white space around the caret", u"a   b\n", 2, 2, [](Probe& v) { v.compressWhitespaceAroundCursor(nullptr); }, u"a b\n", 2},
      {"open line", u"ab", 1, 1, [](Probe& v) { v.openLine(nullptr); }, u"a\nb", 1},
      {"transpose", u"ab", 1, 1, [](Probe& v) { v.transpose(nullptr); }, u"ba", 2},
      {"transpose at the end of a line", u"ab\n", 2, 2, [](Probe& v) { v.transpose(nullptr); }, u"ba\n", 2},
      {"forward delete word", u"foo bar", 0, 0, [](Probe& v) { v.forwardDeleteWord(nullptr); }, u" bar", 0},
      {"backward delete word", u"foo bar", 7, 7, [](Probe& v) { v.backwardDeleteWord(nullptr); }, u"foo ", 4},
      {"remove carriage returns", u"a\r\nb\r\n", 0, 0, [](Probe& v) { v.removeCRsInFile(nullptr); }, u"a\nb\n", 0},
  };
  for (const auto& c : cases) {
    auto v = probe(c.text, c.selStart, c.selEnd);
    c.command(*v);
    EXPECT_EQ(HVUTF8FromUTF16(v->text()), HVUTF8FromUTF16(c.wantText)) << c.name;
    EXPECT_EQ(v->getSelectionStartPos(), c.wantCaret) << c.name;
  }
}

TEST(GenericText, KillAtTheEndOfTheTextKillsNothing) {
  auto v = probe(u"abc", 3);
  v->deleteToEndOfParagraph(nullptr);
  // An empty kill must not add an item, or the next yank would insert nothing instead of the last
  // real kill.
  EXPECT_TRUE(v->ring->items().empty());
  EXPECT_EQ(v->beeps, std::vector<std::string>{"At end of file."});
}

// From the mark at 2, two steps reach 4, the word move reaches 5 and the paragraph end is 11,
// giving lengths 2, 3 and 9. A second mark call while tracking is on turns it off.
TEST(GenericText, MarkTracksTheSelectionUntilCleared) {
  auto v = probe(u"hello world", 2);
  v->mark(nullptr);
  EXPECT_TRUE(v->explicitMark());
  v->moveForward(nullptr);
  v->moveForward(nullptr);
  EXPECT_EQ(v->selectedRange(), (HVRange{2, 2}));
  v->moveWordForward(nullptr);
  EXPECT_EQ(v->selectedRange(), (HVRange{2, 3}));
  v->moveToEndOfParagraph(nullptr);
  EXPECT_EQ(v->selectedRange(), (HVRange{2, 9}));
  v->mark(nullptr);
  EXPECT_FALSE(v->explicitMark());
  EXPECT_EQ(v->messages, (std::vector<std::string>{"Mark Set (selection tracking on)", "Selection tracking off."}));
  v->setSel(8);
  v->mark(nullptr);
  v->setSel(1);
  // The mark at 8 outlives the caret's move to 1, and the two trade places. A selection start of
  // 8, not 1, shows that the text between them is not selected.
  v->exchangePointAndMark(nullptr);
  EXPECT_EQ(v->getSelectionStartPos(), 8);
  EXPECT_EQ(v->theMark(), 1);
}

TEST(GenericText, CarriageReturnCounts) {
  struct Case {
    std::u16string text;
    std::string message;
  } cases[] = {{u"ab", "No CRs in file"}, {u"a\rb", "1 CR in file"}, {u"\r\r\r", "3 CRs in file"}};
  for (const auto& c : cases) {
    auto v = probe(c.text, 0);
    v->countCRsInFile(nullptr);
    EXPECT_EQ(v->messages.back(), c.message);
  }
}

TEST(GenericText, InsertedFilesAreDecodedWithoutLoss) {
  std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string bytes;
    // The second row ends in a lone 0xE9, which is not valid UTF-8, so it has to be read as
    // Latin-1 for the accented letter to survive.
    std::u16string want;
  } cases[] = {{"utf8.txt", "caf\xc3\xa9 \xe4\xb8\xad", u"caf\u00e9 \u4e2d"}, {"latin1.txt", "caf\xe9", u"caf\u00e9"}};
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the view reads it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto v = probe(u"<>", 1);
    v->insertFileWithName(path);
    EXPECT_EQ(v->text(), u"<" + c.want + u">") << c.name;
    std::remove(path.c_str());
  }
  auto v = probe(u"x", 0);
  v->insertFileWithName(dir + "/no such file");
  EXPECT_EQ(v->messages.back(), "Unable to open file.");
  EXPECT_EQ(v->text(), u"x");
}

TEST(GenericText, PlainFindWrapsAndSelects) {
  auto v = probe(u"one two one", 5);
  // The search starts at 5, so it finds the second "one" at 8, and this call matches despite the
  // different case.
  EXPECT_TRUE(v->findText(u"ONE", true, false, false));
  EXPECT_EQ(v->selectedRange(), (HVRange{8, 3}));
  EXPECT_FALSE(v->findText(u"one", false, false, false));
  // Only the last flag differs from the call before: it lets the search go on from the start of
  // the text, where it finds offset 0.
  EXPECT_TRUE(v->findText(u"one", false, false, true));
  EXPECT_EQ(v->selectedRange(), (HVRange{0, 3}));
  EXPECT_FALSE(v->findText(u"missing", false, true, true));
  EXPECT_EQ(v->selectedRange(), (HVRange{0, 3}));
}

}  // namespace

TEST(GenericText, AHelpMarkerNamesTheTextAfterIt) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Courier;}\\f0 Intro\\par "
      "{\\ZarvoHelpMarker \\markername HV_DEV_DOCFOR:NSObject;}\\f1 class NSObject\\f0 \\par "
      "{\\*\\hvattachment HV_DEV_DOCFOR:init}{\\ZarvoHelpMarker \\markername HV_DEV_DOCFOR:last;}}";
  auto v = probe(u"", 0);
  auto text = HVRichText::readRTF(rtf);
  ASSERT_TRUE(text);
  v->textStorage()->setAttributedString(*text);
  // The marker's range ends before the switch back to the first font and the paragraph break, so
  // no newline is included.
  HVRange r = v->rangeForMarkerName("HV_DEV_DOCFOR:NSObject");
  EXPECT_EQ(HVUTF8FromUTF16(v->text().substr(r.location, r.length)), "class NSObject");
  // A file attachment of the same name is not a marker; nor is a missing name.
  EXPECT_EQ(v->rangeForMarkerName("HV_DEV_DOCFOR:init").location, 0x7fffffffu);
  EXPECT_FALSE(v->findMarker("HV_DEV_DOCFOR:init"));
  // No text follows this marker, yet it counts as found: its location is the text length, not the
  // 0x7fffffff given for an unknown name.
  EXPECT_EQ(v->rangeForMarkerName("HV_DEV_DOCFOR:last").location, v->text().size());  // at the very end
  v->setSel(0);
  EXPECT_TRUE(v->findMarker("HV_DEV_DOCFOR:NSObject"));
  EXPECT_EQ(HVUTF8FromUTF16(v->getSelection()), "class NSObject");
}
