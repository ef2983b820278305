/*
 * Tests of CodeEditText, the editor's code view: selections, kills and yanks, pasting,
 * re-indenting, looking up and opening what is under the caret, breakpoints, drags, alerts, help
 * mode and printing. The fixture ties one view to a document, a kill ring and a recording host.
 * Tests then send the view commands by selector name and compare the text, the selection and what
 * the host or the beep list has recorded. Work such as opening dropped files is put off to the run
 * loop, so those tests run the loop before they look. The general pasteboard, the alert handler
 * and the paste conversions are shared beyond one view, which is why tests that set a handler or a
 * conversion put the old state back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/Preferences.h"
#include "editor/CodeEditText.h"
#include "editor/KillRing.h"
#include "editor/TextDocument.h"
#include <cairo.h>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVAlertPanel.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVEvent.h"
#include "panelor/HVHelpManager.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPasteboard.h"
#include "panelor/print/HVPrintInfo.h"
#include "plinthar/HVFileManager.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVString.h"

namespace {

// What the project window would be told.
class Host : public HVObject, public CodeEditHost {
 public:
  // The flag is dropped, so a test can check the range text but not how it was to be shown.
  void showLineNumberRange(const std::string& r, bool) override { ranges.push_back(r); }
  bool debuggerRunning() override { return running; }
  bool inferiorLoadedAndStopped() override { return stopped; }
  void requestNewBreakpoint(const std::string& command, const std::string&, int line) override {
    commands.push_back(command);
    lines.push_back(line);
  }
  std::optional<std::string> fullPathForFile(const std::string& name, bool angle) override {
    // The first character keeps the form of the include in the record: Foo/Bar.h in angle brackets
    // is stored as <Foo/Bar.h, and a quoted name gets a quote mark in front.
    asked.push_back((angle ? "<" : "\"") + name);
    // The made-up directory proves that the opened path came through this answer: Foo/Bar.h must
    // turn up in opened as /inc/Foo/Bar.h.
    return "/inc/" + name;
  }
  bool openFile(const std::string& path, CodeEditText*, bool other) override {
    opened.push_back(path + (other ? " (other)" : ""));
    return true;
  }
  void showDefinitions(const std::u16string& t, CodeEditText*) override { definitions.push_back(HVUTF8FromUTF16(t)); }
  bool isInEditor(CodeEditText*) override { return inEditor; }
  std::optional<std::string> searchStringForText(CodeEditText* v, long s, long e) override {
    std::string t = HVUTF8FromUTF16(v->getTextForPositions(s, e));
    // The text none plays the part of an expression the host can make no search string from. Other
    // text comes back unchanged.
    return t == "none" ? std::nullopt : std::optional<std::string>(t);
  }
  void setNewFindText(const std::string& t) override { findTexts.push_back(t); }
  std::vector<std::string> findTexts;
  // With both debugger flags false, margin clicks start out refused. Setting inEditor to false
  // turns the same host into that of a tear-off window.
  bool running = false, stopped = false, inEditor = true;
  std::vector<std::string> ranges, commands, asked, opened, definitions;
  std::vector<int> lines;
};

// A view that keeps the messages of its beeps, so that a test can count refusals and read their
// reasons.
class CodeView : public CodeEditText {
 public:
  CodeView() : CodeEditText(HVMakeRect(0, 0, 500, 300)) {}
  void beep(const std::string& m) override {
    beeps.push_back(m);
    // The base still runs, so the view under test behaves as a plain CodeEditText would after a
    // refusal.
    CodeEditText::beep(m);
  }
  std::vector<std::string> beeps;
};

// The kill ring and the host come from member initialisers and so exist before SetUp runs, which
// hands them to the view as plain pointers. The references held here keep them alive through the
// test body.
class CodeEditTextTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    prefs_ = Preferences::create();
    doc_ = HVMake<TextDocument>();
    // The name decides whether the text is indented as code: x.c is, while a later test switches
    // to notes.txt to turn that off.
    doc_->setFileName("x.c");
    view_ = HVMake<CodeView>();
    view_->setDocument(doc_.get());
    view_->setKillRing(ring_.get());
    view_->setHost(host_.get());
  }
  // Replaces the whole text and then selects s to e. Without e, or with a negative one, the
  // selection is a caret at s. The text has to go in first, since the positions refer to the new
  // text.
  void put(const std::u16string& t, long s, long e = -1) {
    doc_->setText(t);
    view_->setSelStartEnd(s, e < 0 ? s : e);
  }
  std::string text() const { return HVUTF8FromUTF16(view_->string()); }
  // Goes by the selector's name, colon included, so that the view's own command dispatch is tested
  // along with the command itself.
  void command(const char* name) { view_->doCommandBySelector(HVSelector(name)); }
  HVRef<Preferences> prefs_;
  HVRef<TextDocument> doc_;
  HVRef<CodeView> view_;
  HVRef<KillRing> ring_ = HVMake<KillRing>();
  HVRef<Host> host_ = HVMake<Host>();
};

// The text names its last line inclusively, but the end handed back is one past it: 7:9 gives 7
// and 10, and a lone 7 gives 7 and 8. Line numbers start at 1, so 0 fails, as do reversed ranges,
// missing halves and trailing letters. A number too large for an int is cut to the largest line
// number instead of failing.
TEST_F(CodeEditTextTest, LineRangeTextsAreInclusiveAndBounded) {
  struct Case {
    const char* text;
    bool ok;
    int start, end;
  } cases[] = {{"7", true, 7, 8},           {"7:9", true, 7, 10},   {" 7 : 9 ", true, 7, 10},
               {"7a", false, 0, 0},         {"0", false, 0, 0},     {"9:7", false, 0, 0},
               {"12:", false, 0, 0},        {":3", false, 0, 0},    {"1:2:3", false, 0, 0},
               {"", false, 0, 0},           {"99999999999999999999999", true, CodeEditText::kMaxLineNumber,
                                             CodeEditText::kMaxLineNumber + 1}};
  for (const auto& c : cases) {
    int s = 0, e = 0;
    EXPECT_EQ(CodeEditText::setStartEndFromString(c.text, &s, &e), c.ok) << c.text;
    // The two numbers count only on success; what they hold after a refused text is left open.
    if (c.ok) {
      EXPECT_EQ(s, c.start) << c.text;
      EXPECT_EQ(e, c.end) << c.text;
    }
  }
}

// Goes both ways between the line text and the selection. Each line is three characters long with
// its newline, so line n starts at 3 * (n - 1).
TEST_F(CodeEditTextTest, GoToLineSelectsWhatTheLineDisplayShows) {
  put(u"l1\nl2\nl3\nl4\nl5\nl6\n", 0);
  view_->setLineRangeFromString("3:5");
  EXPECT_EQ(HVUTF8FromUTF16(view_->getSelection()), "l3\nl4\nl5\n");
  EXPECT_EQ(view_->lineRangeString(), "3:5");
  view_->showLine1(false);
  EXPECT_EQ(host_->ranges, std::vector<std::string>{"3:5"});
  view_->setLineRangeFromString("2");
  EXPECT_EQ(HVUTF8FromUTF16(view_->getSelection()), "l2\n");
  // Position 7 lies in the third line, which covers 6 to 8. A caret reads back as a single number
  // without a colon.
  view_->setSel(7);
  EXPECT_EQ(view_->lineRangeString(), "3");
  // Past the end: the last line; a bad text beeps and keeps the selection.
  view_->setLineRangeFromString("5:400000000000");
  EXPECT_EQ(HVUTF8FromUTF16(view_->getSelection()), "l5\nl6\n");
  view_->setLineRangeFromString("0");
  // One beep in total, so the earlier range that ran past the end was cut short without a beep.
  EXPECT_EQ(view_->beeps.size(), 1u);
  EXPECT_EQ(HVUTF8FromUTF16(view_->getSelection()), "l5\nl6\n");
}

// adjustStashedSelection takes the start and end of the replaced range and the length of the new
// text, and has to keep the stash on the characters it covered.
TEST_F(CodeEditTextTest, StashedSelectionFollowsEdits) {
  put(u"0123456789", 4, 6);
  view_->stashSelection();
  // Three characters put in at position 4 push the stash from 4..6 to 7..9. An insertion right at
  // its start does not become part of it.
  view_->adjustStashedSelection(4, 4, 3);  // insertion at the start
  EXPECT_EQ(view_->stashedStart(), 7);
  EXPECT_EQ(view_->stashedEnd(), 9);
  // The range 2..10 swallows the stash 7..9, so there is nothing left to cover and both ends fall
  // to 2, the start of the replacement.
  view_->adjustStashedSelection(2, 10, 1);  // a replacement around it
  EXPECT_EQ(view_->stashedStart(), 2);
  EXPECT_EQ(view_->stashedEnd(), 2);
  view_->setSel(5);
  view_->stashSelection();
  // An empty stash moves behind text inserted at its position, 5 to 7, as a caret does when
  // typing.
  view_->adjustStashedSelection(5, 5, 2);  // insertion at the caret
  EXPECT_EQ(view_->stashedStart(), 7);
  EXPECT_EQ(view_->stashedEnd(), 7);
}

// yankPop: replaces the text just yanked with the next older item and goes from the oldest back to
// the newest. Three items thus need three pops to show the first one again.
TEST_F(CodeEditTextTest, ConsecutiveYankPopsCycleTheRing) {
  // The last item added is the newest, so yank: starts with three.
  for (const char* s : {"one", "two", "three"}) ring_->newKillRingItem(s);
  put(u"[]", 1);
  command("yank:");
  EXPECT_EQ(text(), "[three]");
  command("yankPop:");
  EXPECT_EQ(text(), "[two]");
  command("yankPop:");
  EXPECT_EQ(text(), "[one]");
  command("yankPop:");
  EXPECT_EQ(text(), "[three]");
  EXPECT_TRUE(view_->beeps.empty());
  // A selection change in between (the mark with it) does not matter to
  // the yank's own start; a caret movement ends the run.
  command("moveBackward:");
  command("yankPop:");
  // The beep is the whole effect: the text stays as the last accepted pop left it.
  EXPECT_EQ(view_->beeps, std::vector<std::string>{"\"YankPop\" must follow yank."});
  EXPECT_EQ(text(), "[three]");
}

// The first kill takes ab and the second, now at the end of an empty line, takes the newline. Both
// land in one ring item, so a single yank brings back ab and its newline.
TEST_F(CodeEditTextTest, KillsInARowYankAsOne) {
  put(u"ab\ncd\n", 0);
  command("deleteToEndOfParagraph:");
  command("deleteToEndOfParagraph:");
  EXPECT_EQ(text(), "cd\n");
  command("yank:");
  EXPECT_EQ(text(), "ab\ncd\n");
  // Adding an item directly puts it in front of the joined kill, so the next yank gives zz and the
  // pop after it has to reach the older item.
  ring_->newKillRingItem("zz");
  command("moveToEndOfParagraph:");
  command("yank:");
  command("yankPop:");
  EXPECT_EQ(text(), "ab\ncdab\n\n");  // the pop shows the joined kill before "zz"
}

// The yanked text is 10 characters long, but indenting its two lines by four blanks each makes it
// 18. The pop must replace those 18, not the 10 that came from the ring, or remains of the first
// yank would stay behind.
TEST_F(CodeEditTextTest, YankPopAfterAReindentedYankIsAccepted) {
  ring_->newKillRingItem("x;\n");
  ring_->newKillRingItem("if (a)\ny;\n");
  // Position 15 is the empty line between the braces: the header takes 13 characters with its
  // newline, and the opening brace line two more.
  put(u"void f(void)\n{\n\n}\n", 15);
  command("yank:");
  EXPECT_EQ(text(), "void f(void)\n{\n    if (a)\n    y;\n\n}\n");  // moved as a block
  command("yankPop:");
  EXPECT_TRUE(view_->beeps.empty());
  // The popped item goes in as the ring holds it; x; is not moved to the indentation of the block.
  EXPECT_EQ(text(), "void f(void)\n{\nx;\n\n}\n");
}

// The clean-up has to go by the string's length, since a NUL inside pasted text does not end it.
// The second no-break space lies behind the NUL and must be converted too.
TEST_F(CodeEditTextTest, PasteCleanUpScansPastANul) {
  // The table is shared by the views rather than held by one, which is why the test empties it
  // again at the end.
  CodeEditText::setPasteConversionDictionary({{u'\u00a0', u' '}});
  std::u16string in = u"a\u00a0b";
  // The NUL is appended as a single character, because a literal passed as a pointer would end at
  // it.
  in.push_back(u'\0');
  in += u"c\u00a0";
  std::u16string want = u"a b";
  want.push_back(u'\0');
  want += u"c ";
  EXPECT_EQ(view_->cleanupNonbreakingSpaces(in), want);
  // With this default set, the text comes back unchanged although the table still has an entry. It
  // goes back to false so that the paste below converts again.
  putDefaultBoolValue("doNotSubstituteNonbreakingSpaces", true);
  EXPECT_EQ(view_->cleanupNonbreakingSpaces(in), in);
  putDefaultBoolValue("doNotSubstituteNonbreakingSpaces", false);
  auto pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("x\u00a0y");
  put(u"", 0);
  command("paste:");
  EXPECT_EQ(text(), "x y");
  CodeEditText::setPasteConversionDictionary({});
}

// The keys that re-indent a line are sent in calls of their own, as typing would send them, while
// the plain text between them goes in as a piece.
TEST_F(CodeEditTextTest, FactoryKeysReindentAfterReturnBraceColonAndPound) {
  EXPECT_EQ(HVUTF8FromUTF16(CodeEditText::autoIndentCharacters()), "\n{}:#");
  // The caret goes behind the opening brace, at the end of the text, so the newline opens a line
  // one level in.
  put(u"int f(int v)\n{", 14);
  view_->insertText(std::string("\n"));
  EXPECT_EQ(text(), "int f(int v)\n{\n    ");
  view_->insertText(std::string("switch (v) {"));
  view_->insertText(std::string("\n"));
  view_->insertText(std::string("case 1"));
  // The colon turns case 1 into a label and puts it at eight blanks, one level inside the switch.
  // The statement after it then goes to twelve.
  view_->insertText(std::string(":"));
  view_->insertText(std::string("\n"));
  view_->insertText(std::string("x;"));
  view_->insertText(std::string("\n"));
  // The closing brace moves its line back out to the four blanks of the switch.
  view_->insertText(std::string("}"));
  view_->insertText(std::string("\n"));
  // A directive belongs in the first column, so the pound sign drops the indentation that its line
  // had.
  view_->insertText(std::string("#"));
  view_->insertText(std::string("if X\n}"));
  EXPECT_EQ(text(), "int f(int v)\n{\n    switch (v) {\n        case 1:\n            x;\n    }\n#if X\n}");
  // Not in a file that is not indented.
  doc_->setFileName("notes.txt");
  put(u"{", 1);
  view_->insertText(std::string("\n"));
  EXPECT_EQ(text(), "{\n");
}

// On a directive line the lookup command selects the matching line of the same conditional block
// instead of looking up a word. An opening line or an #else leads forward, and an #endif leads
// back to its opening line.
TEST_F(CodeEditTextTest, ConditionalBlocksJumpToTheirOtherEnd) {
  std::u16string t =
      u"#ifndef X_H\n"      // 1
      u"#if A\n"            // 2
      u"a\n"                // 3
      u"#elif B\n"          // 4
      u"#else\n"            // 5
      u"  #endif\n"         // 6: indented, not seen
      u"#endif\n"           // 7
      u"\u00e9\u00e9\n"     // 8: two characters outside ASCII
      u"#endif\n";          // 9
  put(t, 0);
  struct Case {
    int from, to;
  } cases[] = {{1, 9}, {2, 5}, {5, 7}, {7, 2}, {9, 1}, {3, 0}};
  for (const auto& c : cases) {
    view_->setSel(view_->positionFromLine(c.from));
    command("showDefOrOpenSelection:");
    if (c.to == 0) {
      EXPECT_EQ(host_->definitions, std::vector<std::string>{"a"});  // not a directive: the word is looked up
      continue;
    }
    EXPECT_EQ(view_->getSelectionStartPos(), static_cast<long>(view_->positionFromLine(c.to))) << c.from;
    // The selection runs to the start of the next line and so takes in the newline.
    EXPECT_EQ(view_->getSelectionEndPos(), static_cast<long>(view_->positionFromLine(c.to + 1))) << c.from;
  }
  // The line decides, not the selected text.
  view_->setSelStartEnd(view_->positionFromLine(2) + 1, view_->positionFromLine(2) + 3);
  command("showDefOrOpenSelection:");
  EXPECT_EQ(view_->getSelectionStartPos(), static_cast<long>(view_->positionFromLine(5)));
}

// From a position inside a keyword part, the selection grows to the whole bracketed message.
// Inside a method header it grows to the full header line with its newline, and on a member name
// it takes in the arrow.
TEST_F(CodeEditTextTest, MessageExpressionsAndHeadersSelectWhole) {
  std::u16string t = u"x = [dict setObject: x forKey: y];\n- (void)set:(int)a for:(int)b\n{\n}\nobj->count);\n";
  put(t, 0);
  struct Case {
    std::u16string at;
    int offset;
    std::u16string want;
  } cases[] = {
      {u"forKey", 2, u"[dict setObject: x forKey: y]"},
      {u"setObject", 0, u"[dict setObject: x forKey: y]"},
      {u"for:", 1, u"- (void)set:(int)a for:(int)b\n"},
      {u"count", 2, u"->count"},
  };
  for (const auto& c : cases) {
    long p = static_cast<long>(t.find(c.at)) + c.offset;
    // s and e go in as a caret and come back as the widened range.
    long s = p, e = p;
    ASSERT_TRUE(view_->expandSelectionForFind(&s, &e));
    EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForPositions(s, e)), HVUTF8FromUTF16(c.want));
  }
  // A caret right behind a word looks that word up.
  long p = static_cast<long>(t.find(u"count")) + 5;
  // The position is the one after the t of count, where the closing parenthesis stands, so the
  // word must be found by looking backward.
  view_->setSel(p);
  command("showDefOrOpenSelection:");
  EXPECT_EQ(host_->definitions, std::vector<std::string>{"->count"});
  auto pos = CodeEditText::selectorPositions(u"[a b: x c: [d e: f] g: h]");
  // Three parts, b:, c: and g:, because the e: of the nested message belongs to that message and
  // is skipped.
  ASSERT_EQ(pos.size(), 3u);
  // A pair holds the start of a keyword part and its length with the colon: g: starts at 20 and is
  // 2 long.
  EXPECT_EQ(pos[2], (std::pair<long, long>{20, 2}));
}

// A null name marks a line that must give no file: a directive with nothing behind it, or with
// empty quotes. Blanks before the directive and a comment after the name do not matter.
TEST_F(CodeEditTextTest, IncludedFilesOpen) {
  struct Case {
    std::u16string line;
    const char* name;
    bool angle;
  } cases[] = {{u"#import <Foo/Bar.h>", "Foo/Bar.h", true},
               {u"#include \"a b.h\" // x", "a b.h", false},
               {u"  #include <x.h>", "x.h", true},
               {u"#include", nullptr, false},
               {u"#include \"\"", nullptr, false}};
  for (const auto& c : cases) {
    // Starts out as the opposite of the expected value, so a call that fails to set it cannot
    // pass.
    bool angle = !c.angle;
    auto n = CodeEditText::includedFileName(c.line, &angle);
    if (!c.name) {
      EXPECT_FALSE(n) << HVUTF8FromUTF16(c.line);
      continue;
    }
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, c.name);
    EXPECT_EQ(angle, c.angle);
  }
  // The caret sits in the word import, not in the file name: the line as a whole decides what is
  // opened.
  put(u"#import <Foo/Bar.h>\n#include\n", 3);
  command("showDefOrOpenSelection:");
  EXPECT_EQ(host_->opened, std::vector<std::string>{"/inc/Foo/Bar.h"});
  // The first line is 20 characters long with its newline, so 22 lies in the bare #include, which
  // names no file. The count of opened files must stay at one.
  view_->setSel(22);
  command("openSelectionOtherViewCommand:");
  EXPECT_EQ(host_->opened.size(), 1u);
}

// The name check turns away empty names, slashes and newlines. Blanks pass, since a section may
// stand before the name, and so do shell characters, because they have no meaning to a program
// started without a shell.
TEST_F(CodeEditTextTest, ManualPageNamesAreCheckedAndRunWithoutAShell) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"printf", true}, {"3 printf", true}, {"../x", false}, {"a/b", false},
               {"", false},      {"a\nb", false},    {"$(touch x)", true}};
  for (const auto& c : cases) EXPECT_EQ(CodeEditText::isSafeManPageName(c.name), c.ok) << c.name;
  std::string error;
  EXPECT_FALSE(CodeEditText::formatManPage("../../etc/passwd", &error));
  // A name that is shell text is a name, nothing else.
  std::string marker = home_ + "/ran";
  EXPECT_FALSE(CodeEditText::formatManPage("$(touch " + marker + ")", &error));
  // access gives 0 for a file that exists, so any other result shows that touch has not run.
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

// The file name goes into a debugger command between quotes, so quotes and backslashes in it get a
// backslash in front. Names with a newline or a tab give no command: a newline would end the
// command and let the rest of the name start another.
TEST_F(CodeEditTextTest, MarginDoubleClickRequestsAQuotedBreakpoint) {
  struct Case {
    std::string file;
    std::optional<std::string> want;
  } cases[] = {{"/src/a.c", "future-break \"/src/a.c\":3"},
               {"/src/my \"odd\" \\dir/a.c", "future-break \"/src/my \\\"odd\\\" \\\\dir/a.c\":3"},
               {"/src/a.c\nshell rm -rf ~", std::nullopt},
               {"/src/a\tb.c", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(CodeEditText::futureBreakCommand(c.file, 3), c.want) << c.file;

  doc_->setFileName("/src/b.c");
  put(u"a\nb\nc\nd\n", 0);
  auto margin = HVMake<MarginView>(HVMakeRect(0, 0, 19, 300));
  margin->setCompanionView(view_.get());
  double y = view_->yPositionForLine(3) + 1;
  EXPECT_FALSE(view_->allowInputToMarginView(margin.get()));
  view_->marginViewDoubleClick(margin.get(), {5, y});
  EXPECT_TRUE(host_->commands.empty());  // no debugger: nothing
  host_->running = true;
  // Running is not enough; the program must also be loaded and stopped. Unlike the case without a
  // debugger, this refusal is explained in the message line.
  EXPECT_FALSE(view_->allowInputToMarginView(margin.get()));
  EXPECT_EQ(view_->messageText(), "Cannot access breakpoints or the PC until the inferior has stopped");
  host_->stopped = true;
  EXPECT_TRUE(view_->allowInputToMarginView(margin.get()));
  view_->marginViewDoubleClick(margin.get(), {5, y});
  EXPECT_EQ(host_->commands, std::vector<std::string>{"future-break \"/src/b.c\":3"});
  // The same refusal by way of a real double click: the user gets a beep with a reason, and the
  // host gets no second command.
  doc_->setFileName("/src/b\n.c");
  view_->marginViewDoubleClick(margin.get(), {5, y});
  EXPECT_EQ(host_->commands.size(), 1u);
  EXPECT_EQ(view_->beeps.back(), "This file name cannot be given to the debugger.");
}

// The message field belongs to the scroll view, not to the text view, and ends at the right edge
// of the visible text. The next command takes it away, whatever that command does to the text.
TEST_F(CodeEditTextTest, MessageLineSitsInTheScrollViewUntilTheNextCommand) {
  auto window = HVMake<HVWindow>(HVMakeRect(0, 0, 500, 300), HVTitledWindowMask);
  auto scroll = HVMake<SyncScrollView>(HVMakeRect(0, 0, 500, 300));
  scroll->setDocumentView(view_);
  window->contentView()->addSubview(scroll);
  put(u"abc\n", 0);
  view_->showMessage("Hello there");
  // Has to be an ASSERT, since the lines below go through the field's pointer.
  ASSERT_TRUE(view_->messageField());
  EXPECT_EQ(view_->messageField()->superview(), scroll.get());
  EXPECT_EQ(view_->messageField()->stringValue(), "Hello there");
  HVRect f = view_->messageField()->frame();
  // The visible width is a point in the text view, so it is converted to the scroll view's
  // coordinates before the comparison; a difference of one unit is allowed for rounding.
  EXPECT_NEAR(f.origin.x + f.size.width, view_->convertPointToView({view_->visibleRect().size.width, 0}, scroll.get()).x, 1);
  command("moveForward:");
  // The field object outlives the message and is merely taken out of its superview.
  EXPECT_EQ(view_->messageField()->superview(), nullptr);
  EXPECT_EQ(view_->messageText(), "");
}

// concludeFileDrop says at once whether it takes the files, but opens them later from the run
// loop, in the order of the list.
TEST_F(CodeEditTextTest, FileDropsOpenEveryFileOnlyInTheProjectWindow) {
  EXPECT_TRUE(view_->concludeFileDrop({"/a.c", "/b.c", "/c.c"}));
  EXPECT_TRUE(host_->opened.empty());  // after the drop has finished
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(host_->opened, (std::vector<std::string>{"/a.c", "/b.c", "/c.c"}));
  host_->inEditor = false;
  // In a tear-off window nothing is queued either, so running the loop leaves the count at three.
  EXPECT_FALSE(view_->concludeFileDrop({"/d.c"}));
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(host_->opened.size(), 3u);
}

namespace {
// The grey level (0..255) of a pixel of an opaque image.
int grayAt(HVGraphicsContext& ctx, int x, int y) {
  // Cairo may still hold back drawing; the flush makes sure it has reached the pixel memory read
  // below.
  cairo_surface_flush(ctx.surface());
  const unsigned char* data = cairo_image_surface_get_data(ctx.surface());
  // Rows may be padded, so a row starts at y times the stride, not at y times the width. A pixel
  // takes four bytes, and in a grey pixel one colour byte is as good as another.
  return data[y * cairo_image_surface_get_stride(ctx.surface()) + 4 * x + 1];
}
}  // namespace

// Takes a drag through the calls a drag session makes: entered and exited first, then entered,
// prepare, perform and conclude. The highlight is drawn by the view itself, so the test reads it
// back from an image.
TEST_F(CodeEditTextTest, AFileDragIsFramedAndItsDropOpensTheFiles) {
  put(u"int x;\n", 0);
  auto window = HVMake<HVWindow>(HVMakeRect(0, 0, 200, 100), HVTitledWindowMask);
  view_->setFrame(HVMakeRect(0, 0, 200, 100));
  window->contentView()->addSubview(view_);
  auto drag = HVMake<HVDraggingInfo>();
  // A pasteboard of its own keeps the drag apart from the general pasteboard used for pasting.
  drag->setPasteboard(HVPasteboard::pasteboardWithUniqueName());
  drag->draggingPasteboard()->declareTypes({HVStringPboardType}, nullptr);
  drag->draggingPasteboard()->setString("text", HVStringPboardType);
  EXPECT_EQ(view_->draggingEntered(drag.get()), HVDragOperationNone);  // text, not files
  EXPECT_FALSE(view_->isDragHighlighted());
  drag->draggingPasteboard()->declareTypes({HVFilenamesPboardType}, nullptr);
  drag->draggingPasteboard()->setPropertyList(HVValue(std::vector<HVValue>{HVValue("/a.c"), HVValue("/b.c")}),
                                              HVFilenamesPboardType);
  // Empties the invalid area first, so that what is found there afterwards was marked by
  // draggingEntered.
  view_->setNeedsDisplay(false);
  EXPECT_EQ(view_->draggingEntered(drag.get()), HVDragOperationGeneric);
  EXPECT_TRUE(view_->isDragHighlighted());
  EXPECT_FALSE(HVIsEmptyRect(view_->invalidRect()));
  auto ctx = HVGraphicsContext::imageContext(200, 100, true);
  {
    // The guard makes the image the target of the drawing for this block.
    HVFocusGuard focus(ctx);
    view_->drawRect(view_->bounds());
  }
  // The samples at x 1 and x 3 lie in the outer and the inner frame. Limits are used rather than
  // exact values, so that small changes of the shade do not matter.
  EXPECT_LT(grayAt(*ctx, 1, 50), 128);   // dark grey outer frame
  EXPECT_GT(grayAt(*ctx, 1, 50), 40);
  EXPECT_LT(grayAt(*ctx, 3, 50), 20);    // black inner frame
  EXPECT_GT(grayAt(*ctx, 100, 90), 200);  // the white text background
  view_->draggingExited(drag.get());
  EXPECT_FALSE(view_->isDragHighlighted());
  // The drop: the frame goes, the files open after it.
  view_->draggingEntered(drag.get());
  EXPECT_TRUE(view_->prepareForDragOperation(drag.get()));
  EXPECT_TRUE(view_->performDragOperation(drag.get()));
  view_->concludeDragOperation(drag.get());
  EXPECT_FALSE(view_->isDragHighlighted());
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(host_->opened, (std::vector<std::string>{"/a.c", "/b.c"}));
  // A tear-off window refuses the drag and the drop.
  host_->inEditor = false;
  EXPECT_EQ(view_->draggingEntered(drag.get()), HVDragOperationNone);
  EXPECT_FALSE(view_->prepareForDragOperation(drag.get()));
  // The window is local to this test while the view belongs to the fixture, so the two are parted
  // before the window goes.
  view_->removeFromSuperview();
}

// Rich or plain is a property of the document, not of one view: a change confirmed in one view
// must show in the other view of the same document and mark the document as edited.
TEST_F(CodeEditTextTest, RichTextToggleAsksAndEveryViewFollows) {
  std::vector<std::string> titles;
  int answer = HVAlertAlternateReturn;
  // The handler refers to the local answer, so a later assignment changes what the next alert
  // returns. For the same reason the old handler must be back in place before the locals go.
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    titles.push_back(r.title);
    return answer;
  });
  auto other = HVMake<CodeEditText>();
  other->setDocument(doc_.get());
  put(u"abc", 0);
  command("toggleRich:");  // "Cancel": nothing changes
  EXPECT_EQ(titles, std::vector<std::string>{"Make Rich Text"});
  EXPECT_FALSE(doc_->isRTF());
  answer = HVAlertDefaultReturn;
  command("toggleRich:");
  EXPECT_TRUE(doc_->isRTF());
  EXPECT_TRUE(view_->isRichText());
  EXPECT_TRUE(other->isRichText());
  EXPECT_TRUE(doc_->isEdited());
  auto item = HVMake<HVMenuItem>("Make Rich Text", HVSelector("toggleRich:"), "");
  // Validation also renames the item after what choosing it would do next. In rich text it offers
  // plain text with tag 1, and in plain text it offers rich text with tag 2.
  EXPECT_TRUE(view_->validateMenuItem(item.get()));
  EXPECT_EQ(item->title(), "Make Plain Text");
  EXPECT_EQ(item->tag(), 1);
  auto align = HVMake<HVMenuItem>("Center", HVSelector("alignCenter:"), "");
  // Alignment is a rich text command: the same item is enabled here and refused once the document
  // is plain again.
  EXPECT_TRUE(view_->validateMenuItem(align.get()));
  command("toggleRich:");
  EXPECT_EQ(titles.back(), "Make Plain Text");
  EXPECT_FALSE(other->isRichText());
  EXPECT_FALSE(view_->validateMenuItem(align.get()));
  view_->validateMenuItem(item.get());
  EXPECT_EQ(item->title(), "Make Rich Text");
  EXPECT_EQ(item->tag(), 2);
  HVSetAlertHandler(old);
}

// Going back to plain must also strip what rich text left in the storage, so the character at
// index 1 may not keep a colour of its own.
TEST_F(CodeEditTextTest, PlainTextLosesItsAttributes) {
  put(u"abc", 0);
  view_->setRichTextFormat(true);
  EXPECT_TRUE(view_->isRichText());
  view_->setRichTextFormat(false);
  EXPECT_FALSE(view_->isRichText());
  EXPECT_FALSE(view_->textStorage()->attributeAtIndex(HVForegroundColorAttributeName, 1, nullptr).color());
}

TEST_F(CodeEditTextTest, ViewsLeaveTheListWhenTheyGo) {
  // Taken as a starting count because the fixture's view is already in the list.
  std::size_t before = CodeEditText::listOfCodeEditTexts().size();
  {
    // Held by this block alone, so the view goes at the closing brace and has to take itself off
    // the list.
    auto extra = HVMake<CodeEditText>();
    EXPECT_EQ(CodeEditText::listOfCodeEditTexts().size(), before + 1);
  }
  EXPECT_EQ(CodeEditText::listOfCodeEditTexts().size(), before);
}

}  // namespace

namespace {

// The count is that of the pieces between newlines, with the empty piece after the last newline
// included. 49 newlines thus make 50 pieces, which is where the question starts.
TEST_F(CodeEditTextTest, PastesOfManyLinesAskFirst) {
  std::vector<std::string> asked;
  int answer = HVAlertAlternateReturn;  // "Paste Only"
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    // Puts the message and both button titles in one string, so that a single comparison covers
    // the whole alert.
    asked.push_back(r.message + "|" + r.defaultButton.value_or("") + "|" + r.alternateButton.value_or(""));
    return answer;
  });
  auto block = [](int newlines) {
    std::string s;
    for (int i = 0; i < newlines; ++i) s += "x;\n";
    return s;
  };
  auto pb = HVPasteboard::generalPasteboard();
  // 48 newlines (49 pieces): re-indented without a question.
  put(u"void f(void)\n{\n\n}\n", 15);
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString(block(48));
  command("paste:");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "    x;\n");
  // 49 newlines (50 pieces): asked; "Paste Only" leaves the text as it came.
  put(u"void f(void)\n{\n\n}\n", 15);
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString(block(49));
  command("paste:");
  // The list has exactly one entry, so the shorter paste before it asked nothing.
  EXPECT_EQ(asked, std::vector<std::string>{"Indent all 50 lines?|Indent|Paste Only"});
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "x;\n");
  // Text within one line is never re-indented.
  put(u"void f(void)\n{\n\n}\n", 15);
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("  y;");
  command("paste:");
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "  y;\n");
  HVSetAlertHandler(old);
}

// What Tab does depends on two defaults and on where the caret is. With Indent chosen, it
// re-indents within the leading blanks and types a tab further on, unless the second default lets
// it indent from anywhere.
TEST_F(CodeEditTextTest, TabInsertsOrIndentsAsTheDefaultsSay) {
  put(u"void f(void)\n{\nx = 1;\n}\n", 15);
  command("insertTab:");  // factory "Tab": a tab
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "\tx = 1;\n");
  putDefaultValue("TabKeyAction", "Indent");
  put(u"void f(void)\n{\nx = 1;\n}\n", 15);
  command("insertTab:");  // within the leading blanks: re-indented
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "    x = 1;\n");
  // Six characters in is just before the equals sign, behind the four blanks, the x and its blank,
  // and so past the leading blanks.
  view_->setSel(view_->positionFromLine(3) + 6);
  command("insertTab:");  // in the middle of the line: a tab
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "    x \t= 1;\n");
  putDefaultBoolValue("tabIndentsAnywhereOnLine", true);
  // The caret is right behind the equals sign, a place where Tab would have typed a tab without
  // the second default.
  put(u"void f(void)\n{\nx = 1;\n}\n", 18);
  command("insertTab:");
  EXPECT_EQ(HVUTF8FromUTF16(view_->getTextForLine(3)), "    x = 1;\n");
}

// Return changes the text twice, first with the newline and then with the four blanks. One undo
// must take back both, without stopping at a half-indented line.
TEST_F(CodeEditTextTest, AReindentingKeyIsOneUndoStep) {
  put(u"int f(void)\n{\n  x;", 18);
  view_->insertText(std::string("\n"));
  EXPECT_EQ(text(), "int f(void)\n{\n  x;\n    ");
  command("undoCommand:");
  EXPECT_EQ(text(), "int f(void)\n{\n  x;");
}

}  // namespace

namespace {

// The keyword parts must come in the selector's order, but upper and lower case are not told
// apart. An empty selector matches a message without keyword parts.
TEST_F(CodeEditTextTest, SelectorAndCharacterHelpers) {
  struct Case {
    std::u16string expression, selector;
    bool want;
  } cases[] = {{u"[d setObject: x forKey: y]", u"setObject:forKey:", true},
               {u"[d SETOBJECT: x forkey: y]", u"setObject:forKey:", true},
               {u"[d forKey: y setObject: x]", u"setObject:forKey:", false},
               {u"[d count]", u"", true},
               {u"[d count]", u"length", false}};
  for (const auto& c : cases)
    EXPECT_EQ(CodeEditText::expressionContainsSelector(c.expression, c.selector), c.want)
        << HVUTF8FromUTF16(c.expression) << " " << HVUTF8FromUTF16(c.selector);
  EXPECT_EQ(CodeEditText::methodDeclarationFromMethodDefinition(u"- (int)count"), u"- (int)count;");
  // A declaration that already ends in a semicolon gets no second one.
  EXPECT_EQ(CodeEditText::methodDeclarationFromMethodDefinition(u"- (int)count;"), u"- (int)count;");
  // The characters to look for come first, the text second. The result is the index of the first
  // match, here the brace at 9, or -1.
  EXPECT_EQ(CodeEditText::findOneOf(u";{", u"- (int)a {"), 9);
  EXPECT_EQ(CodeEditText::findOneOf(u";{", u"none"), -1);
  // The semicolon sits at 600. From 0 it lies beyond the 512 characters that are searched, while
  // from 200 it is 400 away and is found.
  std::u16string far(600, u'x');
  put(far + u";", 0);
  EXPECT_EQ(view_->findOneOfSubsequentTo(u";", 0), -1);  // beyond the 512 looked at
  EXPECT_EQ(view_->findOneOfSubsequentTo(u";", 200), 600);
}

}  // namespace

namespace {

// A click that moves the focus to a view brings back the selection it had when it lost the focus,
// and must not also be taken as a selecting click.
TEST_F(CodeEditTextTest, TheClickThatOnlyFocusesAViewLeavesItsSelection) {
  auto window = HVMake<HVWindow>(HVMakeRect(0, 0, 500, 300), HVTitledWindowMask);
  auto other = HVMake<CodeEditText>(HVMakeRect(0, 150, 500, 150));
  other->setDocument(doc_.get());
  view_->setFrame(HVMakeRect(0, 0, 500, 150));
  window->contentView()->addSubview(view_);
  window->contentView()->addSubview(other);
  put(u"one two three\nfour five six\n", 4, 7);
  window->makeKeyAndOrderFront(nullptr);
  window->makeFirstResponder(view_.get());
  window->makeFirstResponder(other.get());  // view_ stashes 4..7
  view_->setSel(0);                         // moved meanwhile by a program
  // Events carry positions in the window's coordinates, hence the conversion to no particular
  // view.
  HVPoint at = view_->convertPointToView({60, 5}, nullptr);
  auto down = HVEvent::mouseEvent(HVEventType::LeftMouseDown, at, 0, 0, window->windowNumber());
  auto up = HVEvent::mouseEvent(HVEventType::LeftMouseUp, {at.x + 3, at.y}, 0, 0, window->windowNumber());
  // The release is queued before the press is sent, so that code waiting for it during the press
  // finds it there. The shift of three units would count as a small drag if the click were used
  // for selecting.
  app_->postEvent(up, false);
  app_->sendEvent(down.get());
  EXPECT_EQ(window->firstResponder(), view_.get());
  EXPECT_EQ(view_->getSelectionStartPos(), 4);  // the stashed selection, untouched by the click
  EXPECT_EQ(view_->getSelectionEndPos(), 7);
  // The release was taken together with the press. Left in the queue, it would reach the view as a
  // stray event.
  EXPECT_EQ(app_->queuedEventCount(), 0u);
  // A stash that edits elsewhere went past is not brought back.
  window->makeFirstResponder(other.get());
  // Four characters go in ahead of the word that was stashed at 4..7, which now stands at 8..11.
  doc_->textStorage()->replaceCharactersInRange(HVRange{0, 0}, u"new ");
  doc_->closeTopUndo();
  view_->setSel(2);
  window->makeFirstResponder(view_.get());
  // The caret set meanwhile wins over the outdated stash.
  EXPECT_EQ(view_->getSelectionStartPos(), 2);
}

}  // namespace

namespace {

// The three kills take ab, its newline and cd. They form one undo step, just as kills in a row
// form one ring item.
TEST_F(CodeEditTextTest, KillsInARowAreOneUndoStep) {
  put(u"ab\ncd\nef\n", 0);
  command("deleteToEndOfParagraph:");
  command("deleteToEndOfParagraph:");
  command("deleteToEndOfParagraph:");
  EXPECT_EQ(text(), "\nef\n");
  // Any other command closes the run, so the undo below takes back the finished run as a whole.
  command("moveForward:");  // the run ends
  command("undoCommand:");
  EXPECT_EQ(text(), "ab\ncd\nef\n");
}

}  // namespace

namespace {
// A document of a read-only file that lets itself be made writable when
// told to.
class ReadOnlyDocument : public TextDocument {
 public:
  bool readOnly() const override { return locked; }
  // Counts how often it is asked. It unlocks on a yes, so that readOnly then answers false and
  // later edits go ahead without another question.
  bool shouldMakeWritable() override {
    ++asked;
    if (allow) locked = false;
    return allow;
  }
  bool locked = true, allow = false;
  int asked = 0;
};
}  // namespace

// Return, typed text and a kill reach the document by different commands, so each has to ask
// before it changes anything. A refusal costs one question and one beep, and leaves the text, the
// selection, the edited mark and the kill ring alone.
TEST_F(CodeEditTextTest, AReadOnlyDocumentRefusesTypingUnlessItBecomesWritable) {
  auto doc = HVMake<ReadOnlyDocument>();
  doc->setFileName("ro.c");
  doc->setText(u"int x;\n");
  view_->setDocument(doc.get());
  view_->setSelStartEnd(3, 3);
  command("insertNewline:");
  view_->insertText(std::string("y"));
  command("deleteToEndOfParagraph:");
  EXPECT_EQ(text(), "int x;\n");
  EXPECT_EQ(doc->asked, 3);
  EXPECT_EQ(view_->beeps, (std::vector<std::string>(3, "File is read only.")));
  EXPECT_EQ(view_->messageText(), "File is read only.");
  EXPECT_FALSE(doc->isEdited());
  EXPECT_EQ(view_->selectedRange().location, 3u);  // the refused kill left the caret
  EXPECT_EQ(view_->selectedRange().length, 0u);
  EXPECT_TRUE(ring_->items().empty());           // and killed nothing
  doc->allow = true;
  view_->insertText(std::string("y"));
  EXPECT_EQ(text(), "inty x;\n");
  view_->insertText(std::string("z"));  // writable now: not asked again
  // Three refusals and the one yes make four; the z typed afterwards adds none.
  EXPECT_EQ(doc->asked, 4);
  EXPECT_EQ(text(), "intyz x;\n");
}

namespace {
// A read-only file's document that asks the user through the real alert
// panel whether to allow editing.
class AskingDocument : public TextDocument {
 public:
  bool readOnly() const override { return locked; }
  bool shouldMakeWritable() override {
    // The first button is the default one, so the default return means that editing is allowed.
    // The file name takes the place of %@.
    if (BWRunAlertPanel(nullptr, "File %@ is readonly.", "Allow editing anyway", "Cancel", nullptr, fileName()) !=
        HVAlertDefaultReturn)
      return false;
    // Unlocks before answering yes, so the change that raised the question already finds a
    // writable document.
    locked = false;
    return true;
  }
  bool locked = true;
};
}  // namespace

// Keys typed while the make-writable question is up join the change that
// brought it up when the answer is yes, and are dropped when it is no; Tab
// or Return in the panel stop the collecting.
TEST_F(CodeEditTextTest, KeysTypedWhileTheReadOnlyQuestionIsUpJoinTheChange) {
  struct Case {
    std::vector<const char*> keys;  // while the panel is up, its answer last
    std::string text;
    std::vector<std::string> beeps;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c", "\r"}, "intyabc x;\n", {}},
      {{"a", "b", "c", "\x1b"}, "int x;\n", {"File is read only."}},
      {{"a", "\t", "b", "\r"}, "intya x;\n", {}},
      {{"\r"}, "inty x;\n", {}},
      {{"a", "cmd-b", "c", "\r"}, "intyac x;\n", {}},  // a Command key is no text
  };
  // Turns on the collecting of keys during alerts. The key handler and the alert additions are
  // cleared at the end of the test, so that later alerts go without it.
  BWInstallAlertTypeAhead();
  // Runs the actual panel as a modal one instead of returning a fixed answer, since the keys have
  // to pass through the panel to be collected.
  HVAlertHandler previous =
      HVSetAlertHandler([](const HVAlertRequest& r) { return HVAlertPanel::panelForRequest(r)->runModal(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = HVMake<AskingDocument>();
    doc->setFileName("ro.c");
    doc->setText(u"int x;\n");
    // A new view and document for each case, so that its beeps and its lock start fresh.
    auto view = HVMake<CodeView>();
    view->setDocument(doc.get());
    view->setSelStartEnd(3, 3);
    // insertText below does not return until the panel is answered, so the keys must be arranged
    // beforehand. The block is bound to the modal panel's run loop mode, which holds it back until
    // the panel is up.
    HVRunLoop::currentRunLoop()->perform(
        [&] {
          for (std::string key : c.keys)
            if (key.starts_with("cmd-"))
              server_->injectKeyDown(key.substr(4), HVCommandKeyMask);
            else
              server_->injectKeyDown(key);
        },
        {HVModalPanelRunLoopMode});
    view->insertText(std::string("y"));
    EXPECT_EQ(HVUTF8FromUTF16(view->textStorage()->string()), c.text);
    EXPECT_EQ(view->beeps, c.beeps);
    // The buffer outlives a single alert. Keys left in it would turn up in the text of a later
    // change.
    EXPECT_EQ(alertBuffer(), std::nullopt);  // taken or emptied
  }
  HVSetAlertHandler(previous);
  HVPanel::setKeyHandler(nullptr);
  HVSetAlertAdditions({});
}

// The limit is a brightness of 0.4, which itself still counts as dark: 0.4 gives a white caret and
// 0.41 a black one. The coloured background shows that a colour is judged by its brightness too.
TEST_F(CodeEditTextTest, TheCaretIsBlackOnLightAndWhiteOnDarkBackgrounds) {
  const std::pair<double, double> cases[] = {{1.0, 0}, {0.41, 0}, {0.4, 1}, {0.0, 1}};
  for (auto [background, caret] : cases) {
    view_->setBackgroundColor(HVColor::colorWithCalibratedWhite(background));
    EXPECT_EQ(view_->insertionPointColor().whiteComponent(), caret) << background;
  }
  view_->setBackgroundColor(HVColor::colorWithCalibratedRed(0.1, 0.1, 0.3));
  EXPECT_EQ(view_->insertionPointColor().whiteComponent(), 1);
}

TEST_F(CodeEditTextTest, ShowAllCharactersShowsControlCharactersAndNamesTheMenuItem) {
  put(u"a\fb\n", 0);
  // Measures three glyphs from the start, a, the form feed and b, and leaves out the newline.
  auto width = [&] { return view_->layoutManager()->boundingRectForGlyphRange({0, 3}).size.width; };
  double hidden = width();
  auto item = HVMake<HVMenuItem>("Show All Characters", HVSelector("toggleShowAllCharacters:"), "");
  EXPECT_TRUE(view_->validateMenuItem(item.get()));
  EXPECT_EQ(item->title(), "Show All Characters");
  command("toggleShowAllCharacters:");
  EXPECT_TRUE(view_->showsAllCharacters());
  EXPECT_GT(width(), hidden);  // the form feed takes the room of "^L"
  // As the menus ask.
  EXPECT_TRUE(view_->perform("validateMenuItem:", HVValue(static_cast<HVObject*>(item.get()))).boolValue());
  EXPECT_EQ(item->title(), "Show Text Characters");
  command("toggleShowAllCharacters:");
  // Back to the very same width, so the switch leaves nothing behind in the layout; the text
  // itself is the same throughout.
  EXPECT_EQ(width(), hidden);
  EXPECT_EQ(text(), "a\fb\n");
}

// The parts are lined up by their colons. In the first case the colon of setA: is at column 7, so
// b: and c: start at 6; in the selected expression it is at 11, so b: starts at 10. A message with
// fewer than two keyword parts is left as it is, down to its spacing. A caret picks the innermost
// message around it, so one in a nested unary message changes nothing.
TEST_F(CodeEditTextTest, ReformattingPutsEachKeywordPartOnItsOwnLine) {
  struct Case {
    const char* what;
    std::u16string text;  // "|" the caret, or "<" and ">" the selection
    const char* want;
  } cases[] = {
      {"caret inside", u"  [w setA: 1|\n    b:   2 c: [d e]];\n", "[w setA: 1\n      b: 2\n      c: [d e]];\n"},
      {"caret after it", u"  [w setA: 1 b: 2];|\n", "  [w setA: 1 b: 2];\n"},
      {"caret in a nested unary message", u"[w setA: 1 b: [d |e]];\n", "[w setA: 1 b: [d e]];\n"},
      {"selected expression", u"x = <[w setA: 1 b: 2]>;\n", "x = [w setA: 1\n          b: 2];\n"},
      {"one keyword part", u"[w setA:   |1];\n", "[w setA:   1];\n"},
      {"not a message", u"<f(a, b)>;\n", "f(a, b);\n"},
      {"no bracket", u"int x|;\n", "int x;\n"},
  };
  for (const auto& c : cases) {
    std::u16string t = c.text;
    long s = -1, e = -1;
    // The marks are looked for in this order and erased as they are found, so the place of the
    // closing mark is already counted without the opening one. With a caret mark alone, e stays
    // negative and put makes a caret.
    for (char16_t mark : {u'|', u'<', u'>'})
      if (auto at = t.find(mark); at != std::u16string::npos) {
        t.erase(at, 1);
        (s < 0 ? s : e) = static_cast<long>(at);
      }
    put(t, s, e);
    command("reformatMessageExpression:");
    EXPECT_EQ(text(), c.want) << c.what;
    command("undoCommand:");  // one step back
    // Where the command changed nothing, the undo must leave the text alone too.
    EXPECT_EQ(view_->string(), t) << c.what;
  }
}

namespace {
// A project window: the window's delegate, which is its own editor, and
// records what its views ask of it.
class ProjectWindowStub : public HVObject {
  HV_CLASS(ProjectWindowStub, HVObject)
 public:
  // Being its own editor, the stub gets the requests for the window and those for the editor in
  // one list, which also shows their order.
  HVObject* editor() { return this; }
  void showOpenFilePanel() { asked.push_back("open"); }
  void showKillFilePanel() { asked.push_back("kill"); }
  // The suffix tells a missing argument from a real one, so a command that passes null does not
  // match the expected list.
  void saveAllModifiedQuery(HVObject* v) { asked.push_back(v ? "save all" : "save all (none)"); }
  void splitTextIntoTwo(HVObject*) { asked.push_back("split"); }
  void editFileInNewWindow(HVObject* d) { asked.push_back(d ? "new window" : "new window (none)"); }
  std::vector<std::string> asked;
};
// Makes the methods reachable by selector name. A trailing colon stands for the one argument, and
// a name left out of this table is one the stub does not answer.
HV_CLASS_DEFINE(ProjectWindowStub, {"editor", HVMethodOf(&ProjectWindowStub::editor)},
                {"showOpenFilePanel", HVMethodOf(&ProjectWindowStub::showOpenFilePanel)},
                {"showKillFilePanel", HVMethodOf(&ProjectWindowStub::showKillFilePanel)},
                {"saveAllModifiedQuery:", HVMethodOf(&ProjectWindowStub::saveAllModifiedQuery)},
                {"splitTextIntoTwo:", HVMethodOf(&ProjectWindowStub::splitTextIntoTwo)},
                {"editFileInNewWindow:", HVMethodOf(&ProjectWindowStub::editFileInNewWindow)})
}  // namespace

// Commands that bring up a panel are put off until the event loop runs, and the same command sent
// twice before that runs once. The different commands keep their order.
TEST_F(CodeEditTextTest, FileCommandsWaitForTheEventLoopAndABurstRunsOnce) {
  auto project = HVMake<ProjectWindowStub>();
  auto window = HVWindow::create(HVMakeRect(0, 0, 500, 300), 15, false);
  window->setDelegate(project.get());
  window->contentView()->addSubview(view_);
  command("openFileCommand:");
  command("openFileCommand:");
  command("killBuffer:");
  command("saveAllModifiedQ:");
  EXPECT_TRUE(project->asked.empty());  // not during the key event
  HVRunLoop::currentRunLoop()->runUntilIdle();
  std::vector<std::string> once = {"open", "kill", "save all"};
  EXPECT_EQ(project->asked, once);
  // Commands the project window does not answer, or a view outside it.
  project->asked.clear();
  command("newWindow:");
  command("splitVertically:");
  // These two reach the window at once, as the loop has not been run since the list was cleared.
  EXPECT_EQ(project->asked, (std::vector<std::string>{"new window", "split"}));
  host_->inEditor = false;
  command("splitVertically:");
  command("deleteOtherViews:");
  // In a tear-off window both commands are refused with a message, so the count stays where it
  // was.
  EXPECT_EQ(project->asked.size(), 2u);
  EXPECT_EQ(view_->messageText(), "This operation is not supported in a \"tear off\" window.");
  view_->removeFromSuperview();
}

// undo:, redo: and undoCommand: work on one shared history: what redo: brings back, undoCommand:
// can take away again.
TEST_F(CodeEditTextTest, UndoFromTheViewOrItsMenuIsTheDocumentsUndo) {
  put(u"ab\n", 2);
  view_->insertText(std::string("c"));
  command("undo:");
  EXPECT_EQ(text(), "ab\n");
  command("redo:");
  EXPECT_EQ(text(), "abc\n");
  command("undoCommand:");
  EXPECT_EQ(text(), "ab\n");
}

// Names and member accesses become the find text. Text in brackets, parentheses or braces does
// not, nor does text for which the host has no search string.
TEST_F(CodeEditTextTest, TheExpressionUnderTheMouseBecomesTheFindText) {
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"count", true}, {"->count", true}, {"[a b: c]", false}, {"(x)", false},
               {"{y}", false},  {"none", false}};
  for (const auto& c : cases) {
    host_->findTexts.clear();
    std::u16string t = HVUTF16FromUTF8(c.text);
    // The selection covers just the expression, so that the word after it must not show up in the
    // find text.
    put(t + u" rest\n", 0, static_cast<long>(t.size()));
    view_->whatIs3(nullptr);
    EXPECT_EQ(host_->findTexts, c.taken ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.text;
  }
}

// Two switches work together here: the view's autofocus mode sets up the tracking, and the
// application's help mode decides whether the tracked mouse does anything.
TEST_F(CodeEditTextTest, InHelpModeTheMouseFocusesTheViewAndPicksExpressions) {
  auto window = HVWindow::create(HVMakeRect(0, 0, 500, 300), HVTitledWindowMask);
  auto front = HVWindow::create(HVMakeRect(600, 0, 200, 200), HVTitledWindowMask);
  auto other = HVMake<CodeEditText>(HVMakeRect(0, 150, 500, 150));
  view_->setFrame(HVMakeRect(0, 0, 500, 150));
  window->contentView()->addSubview(view_);
  window->contentView()->addSubview(other);
  put(u"total = count + 1;\n", 0);
  int n = window->windowNumber();
  // The mouse over a character of the view, in the window's coordinates.
  auto over = [&](long position) {
    // Uses the character position as a glyph index, which fits this text of plain letters. The
    // middle of the glyph plus the text inset gives a point well inside the character.
    HVRect r = view_->layoutManager()->boundingRectForGlyphRange({static_cast<unsigned>(position), 1});
    return view_->convertPointToView({HVMidX(r) + view_->textContainerInset().width, HVMidY(r)}, nullptr);
  };
  auto move = [&](const HVPoint& p) {
    server_->injectMouse(n, HVEventType::MouseMoved, p);
    app_->run();
  };
  const HVPoint outside{250, 250};  // over the other view

  // Autofocus can be set up only while the window is on screen, so it is turned on a second time
  // once the window has been shown.
  view_->setAutofocusMode(true);  // not while the window is hidden
  EXPECT_FALSE(view_->tracksMouseForHelp());
  window->makeKeyAndOrderFront(nullptr);
  window->makeFirstResponder(other.get());
  view_->setAutofocusMode(true);
  EXPECT_TRUE(view_->tracksMouseForHelp());
  front->makeKeyAndOrderFront(nullptr);
  // Outside the application's help mode the mouse changes nothing.
  move(outside);
  // Position 9 is the o of count, which starts at 8.
  move(over(9));
  EXPECT_EQ(window->firstResponder(), other.get());
  EXPECT_TRUE(front->isKeyWindow());
  EXPECT_TRUE(host_->findTexts.empty());

  HVHelpManager::setContextHelpModeActive(true);
  move(outside);
  move(over(9));
  EXPECT_TRUE(window->isKeyWindow()) << "entering the view brings its window to the front as key";
  EXPECT_EQ(window->firstResponder(), view_.get());
  EXPECT_TRUE(window->acceptsMouseMovedEvents());
  // A second move within the view. One find text is expected after both moves, so the word is not
  // reported twice.
  move(over(9));
  EXPECT_EQ(host_->findTexts, std::vector<std::string>{"count"});
  EXPECT_EQ(HVUTF8FromUTF16(view_->getSelection()), "count");
  move(outside);
  EXPECT_FALSE(window->acceptsMouseMovedEvents()) << "leaving the view stops the mouse-moved events";

  // Escape ends the application's help mode, but the view's own tracking stays until autofocus is
  // turned off below.
  server_->injectKey("\x1b");
  app_->run();
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  window->orderOut(nullptr);
  view_->setAutofocusMode(false);  // ends the tracking even with the window off screen
  EXPECT_FALSE(view_->tracksMouseForHelp());
  view_->removeFromSuperview();
}

// Printing uses settings of its own: a white page in place of the dark background and a width that
// fits the paper. The checks after it make sure that the view's colours and the shared print
// settings are as before.
TEST_F(CodeEditTextTest, PrintingFitsThePageWidthOnWhiteAndLeavesTheSettings) {
  std::u16string lines;
  for (int i = 0; i < 200; ++i) lines += u"int line" + HVUTF16FromUTF8(std::to_string(i)) + u" = 0;\n";
  put(lines, 0);
  view_->sizeToFit();
  view_->setBackgroundColor(HVColor::colorWithCalibratedWhite(0.1));
  HVPrintInfo* shared = HVPrintInfo::sharedPrintInfo();
  // Sends the output to a file. The print info is shared, so the path is emptied again at the end.
  shared->setOutputPath(outputPath("code.pdf"));
  HVPrintingPaginationMode before = shared->horizontalPagination();
  auto item = HVMake<HVMenuItem>("Print...", HVSelector("printDocument:"), "p");
  EXPECT_TRUE(view_->validateMenuItem(item.get()));
  EXPECT_TRUE(view_->printDocument(nullptr));
  auto pdf = HVFileManager::defaultManager().contentsAtPath(outputPath("code.pdf"));
  ASSERT_TRUE(pdf);
  std::string bytes(reinterpret_cast<const char*>(pdf->data()), pdf->size());
  // A search that may match only at index 0, which makes it a test of how the file begins.
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  std::size_t count = bytes.find("/Count ");
  ASSERT_NE(count, std::string::npos);
  // The page tree of a PDF gives its number of pages after /Count, and the name with its blank is
  // seven characters long. The number stays a lower bound, as the exact one depends on font and
  // paper.
  EXPECT_GE(std::atoi(bytes.c_str() + count + 7), 2) << "200 lines take more than one page";
  EXPECT_EQ(view_->backgroundColor().whiteComponent(), 0.1);
  EXPECT_EQ(view_->insertionPointColor().whiteComponent(), 1);
  EXPECT_EQ(shared->horizontalPagination(), before);
  shared->setOutputPath("");
}
