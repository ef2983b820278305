/*
 * Checks syntax colouring by turning the colours of a text into a string with one letter per
 * character and comparing it with the expected pattern. Most tests go through a small fixture that
 * joins a document and a view on one storage, sets a file name to choose the language, and colours
 * the whole text. Later edits go through the view as typing would, and then either the colours or
 * the record of coloured ranges is read. The random test checks only consistency, not particular
 * colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/GenericText.h"
#include "editor/SyntaxColors.h"
#include "editor/SyntaxLexer.h"
#include "editor/TextDocument.h"
#include "plinthar/HVString.h"

namespace {

// The kind of colour at each position: c comment, k keyword, n number,
// s string, . plain, ? uncoloured.
std::string kinds(MyTextStorage& ts) {
  std::string out;
  for (unsigned i = 0; i < ts.length(); ++i) {
    HVAttributeValue v = ts.attributeAtIndex(HVForegroundColorAttributeName, i, nullptr);
    char k = '?';
    // The token kind indexes "cknsp", so kind 0 is c and kind 4 is p. Should two kinds have the
    // same colour, the later one wins.
    for (int kind = 0; kind <= 4; ++kind) {
      const HVAttributeValue* want = attributesForTokenType(kind).get(HVForegroundColorAttributeName);
      if (v.color() && want && want->color() && *v.color() == *want->color()) k = "cknsp"[kind];
    }
    // Newlines are kept whatever their colour, so the expected strings have the same lines as the
    // source.
    out += ts.string()[i] == u'\n' ? '\n' : (k == 'p' ? '.' : k);
  }
  return out;
}

// The clock comes first because members are initialised in order and the document is built with
// it. The constructor leaves the whole text coloured, and a test that needs uncoloured text must
// set it afterwards.
struct Colored {
  EditClock clock;
  HVRef<TextDocument> doc = HVMake<TextDocument>(clock);
  HVRef<GenericText> view = HVMake<GenericText>(HVMakeRect(0, 0, 600, 400));
  explicit Colored(const std::u16string& text, const std::string& name = "t.c") {
    doc->setFileName(name);
    view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
    doc->setText(text);
    ts().ensureColoringForRange({0, ts().length()});
  }
  MyTextStorage& ts() { return *doc->textStorage(); }
  // Inserts one character at a time, so each goes through the view as a separate edit. The caret
  // is placed once and moves on with the text.
  void type(long at, const std::u16string& s) {
    view->setSel(at);
    for (char16_t c : s) view->insertText(std::u16string(1, c));
  }
};

std::u16string readFixture(const char* name) {
  std::ifstream in(std::string(BW_TEST_DATA) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return HVUTF16FromUTF8(ss.str());
}

TEST(SyntaxColoring, FixtureFileColoursByTokenKind) {
  Colored f(readFixture("colors.c"));
  EXPECT_EQ(kinds(f.ts()),
            "kkkkkkkk..........\n"
            "cccccccccc\n"
            "ccccccccccccc\n"
            "kkk......kkkk...\n"
            "..kkkk.....sss.\n"
            "..kkkkkk.nnnn...nnnnn..ccccccc\n"
            ".\n");
}

TEST(SyntaxColoring, LanguagesByExtension) {
  struct Case {
    const char* name;
    // Case counts: "a.c" is 1 but "a.C" is 2.
    int language;
  } cases[] = {{"a.c", 1}, {"a.h", 1}, {"a.m", 0}, {"a.cc", 2}, {"a.cpp", 2}, {"a.cxx", 2}, {"a.hpp", 2}, {"a.C", 2}, {"a.mm", 3}};
  for (const auto& c : cases) EXPECT_EQ(guessAtLanguageBasedOnExtension(c.name), c.language) << c.name;
  // Objective-C keywords colour in .m and .mm, not in C.
  EXPECT_EQ(kinds(Colored(u"@interface X", "x.m").ts()), "kkkkkkkkkk..");
  // The temporary lives until the end of the full expression, so the storage reference stays valid
  // while kinds() reads it.
  EXPECT_EQ(kinds(Colored(u"@interface X", "x.mm").ts()), "kkkkkkkkkk..");
  EXPECT_EQ(kinds(Colored(u"class X;", "x.cpp").ts()), "kkkkk...");
}

TEST(SyntaxColoring, NonAsciiLinesColourTheRightCharacters) {
  Colored f(u"/* \u00e9t\u00e9 \u4e2d */ int x = \"\u00fc\";");
  // Positions are UTF-16 units: the comment has 11 of them but takes 15 bytes in UTF-8, so byte
  // offsets would shift the colours after it.
  EXPECT_EQ(kinds(f.ts()), "ccccccccccc.kkk.....sss.");
}

TEST(SyntaxColoring, LongLinesAndLongFilesColourToTheirEnd) {
  std::u16string line(300, u' ');
  line += u"int x; // end";
  Colored wide(line);
  EXPECT_EQ(kinds(wide.ts()).substr(300), "kkk....cccccc");

  std::u16string big;
  for (int i = 0; i < 100000; ++i) big += u"x = 1;\n";
  big += u"return 7; /* last */";
  Colored tall(big);
  // Asks for the last character alone, which lies behind 100000 lines.
  tall.ts().ensureColoringForRange({tall.ts().length() - 1, 1});
  std::string k = kinds(tall.ts());
  EXPECT_EQ(k.substr(k.size() - 20), "kkkkkk.n..cccccccccc");
}

TEST(SyntaxColoring, OpeningAndClosingACommentRecoloursTheLinesAfter) {
  Colored f(u"int a;\nint b;\n/* x */\nint c;\n");
  f.type(0, u"/*");
  EXPECT_EQ(kinds(f.ts()), "cccccccc\ncccccc\nccccccc\nkkk...\n");
  // Deleting the opener turns the code back.
  f.view->setSelectedRange(0, 2);
  f.view->backDelete(nullptr);
  EXPECT_EQ(kinds(f.ts()), "kkk...\nkkk...\nccccccc\nkkk...\n");
  // Typing inside a comment keeps it a comment.
  f.type(17, u"zz");
  EXPECT_EQ(kinds(f.ts()), "kkk...\nkkk...\nccccccccc\nkkk...\n");
}

TEST(SyntaxColoring, DirectiveLineStaysPlainAfterTheDirective) {
  Colored f(u"#include \"a.h\"\n#define N 10\nint n;");
  // The file name and the 10 stay plain although they would be a string and a number elsewhere.
  // The next line is coloured normally again.
  EXPECT_EQ(kinds(f.ts()), "kkkkkkkk......\nkkkkkkk.....\nkkk...");
}

TEST(SyntaxColoring, StringsWithEscapesAndCharacterConstants) {
  Colored f(u"s = \"a\\\"b\"; c = ')'; o = @\"x\";");
  // The escaped quote does not end the string, and the @ of an Objective-C string is coloured with
  // it.
  EXPECT_EQ(kinds(f.ts()), "....ssssss......sss......ssss.");
}

TEST(SyntaxColoring, OnlyLinesThatAreDrawnGetColouredAndStaySoThroughEdits) {
  std::u16string big;
  for (int i = 0; i < 5000; ++i) big += u"int x = 1;\n";
  // Starts with a single character because the constructor colours everything. The long text set
  // next is still uncoloured.
  Colored f(u"x");
  f.doc->setText(big);
  MyTextStorage& ts = f.ts();
  ts.ensureColoringForRange({30000, 10});
  EXPECT_TRUE(ts.isRangeColored({30000, 10}));
  EXPECT_FALSE(ts.isRangeColored({0, 1}));
  EXPECT_FALSE(ts.isRangeColored({29000, 10}));
  // Typing far above moves the coloured lines with the text.
  f.type(0, u"y");
  // One character typed at 0 shifts the range by one, and its colours remain valid.
  EXPECT_TRUE(ts.isRangeColored({30001, 10}));
  // A comment opened above reaches them across uncoloured text: they are
  // coloured again when drawn, now as comment.
  f.type(0, u"/*");
  EXPECT_FALSE(ts.isRangeColored({30003, 10}));
  ts.ensureColoringForRange({30003, 10});
  std::string k = kinds(ts).substr(30003, 10);
  // The slice may contain a newline, which kinds() does not show as c, so both are counted.
  EXPECT_EQ(std::count(k.begin(), k.end(), 'c') + std::count(k.begin(), k.end(), '\n'), 10) << k;
}

}  // namespace

namespace {

// Random text of C fragments and odd characters, edited at random: the
// colouring never fails, stays within the text, and the line index agrees
// with a fresh count.
TEST(SyntaxColoring, RandomTextAndEditsNeverBreakIt) {
  const std::u16string pieces[] = {u"/*", u"*/", u"//", u"\"", u"'", u"\\", u"\n", u"#define ", u"@\"",
                                   u"int ", u"x", u" ", u"\t", u"\u00ff", u"\uffff", u"\u4e2d", u"0x1F", u"(",
                                   u")", u"{", u"}", u"\r", u"#", u"1.5e3", u"@interface "};
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    std::u16string text;
    for (int i = 0; i < 400; ++i) text += pieces[rng() % std::size(pieces)];
    // Odd seeds run as C, even ones as Objective-C++.
    Colored f(text, seed % 2 ? "r.c" : "r.mm");
    MyTextStorage& ts = f.ts();
    for (int e = 0; e < 150; ++e) {
      unsigned n = ts.length();
      unsigned at = n ? rng() % n : 0;
      // Replaces up to three characters, limited to what is left after the position.
      unsigned len = std::min<unsigned>(rng() % 4, n - at);
      f.view->setSelectedRange(at, len);
      f.view->insertText(pieces[rng() % std::size(pieces)]);
      // Colouring only on every tenth edit lets the edits between meet text that is partly
      // uncoloured.
      if (e % 10 == 0) ts.ensureColoringForRange({0, ts.length()});
      ASSERT_TRUE(ts.checkInvariant()) << "seed " << seed << " edit " << e;
    }
    for (const HVRange& r : ts.coloredRanges()) ASSERT_LE(HVMaxRange(r), ts.length());
  }
}

TEST(SyntaxColoring, TextSetThroughTheViewIsColouredWhenDrawn) {
  Colored f(u"int a;");
  f.view->setString(u"/* c */ int b;");
  f.ts().ensureColoringForRange({0, f.ts().length()});
  EXPECT_EQ(kinds(f.ts()), "ccccccc.kkk...");
  // Typing at the very start of coloured text colours it too.
  f.type(0, u"x");
  f.ts().ensureColoringForRange({0, f.ts().length()});
  // The x goes in front of the opener, so it is plain and the comment keeps its seven characters.
  EXPECT_EQ(kinds(f.ts()), ".ccccccc.kkk...");
}

}  // namespace
