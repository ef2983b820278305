#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "editor/GenericText.h"
#include "editor/IndentCommands.h"
#include "editor/IndentEngine.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVString.h"
#include "testsupport/HVTestLog.h"

namespace {

std::u16string readFixture(const std::string& name) {
  std::ifstream in(std::string(BW_TEST_DATA) + "/indent/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return HVUTF16FromUTF8(ss.str());
}

std::vector<std::u16string> splitLines(const std::u16string& t) {
  std::vector<std::u16string> lines;
  std::size_t a = 0;
  while (a < t.size()) {
    std::size_t nl = t.find(u'\n', a);
    if (nl == std::u16string::npos) nl = t.size();
    lines.push_back(t.substr(a, nl - a));
    a = nl + 1;
  }
  return lines;
}

int leading(const std::u16string& line) { return static_cast<int>(line.find_first_not_of(u' ') == std::u16string::npos ? 0 : line.find_first_not_of(u' ')); }

class View : public GenericText {
 public:
  View() : GenericText(HVMakeRect(0, 0, 600, 400)) {}
  void showMessage(const std::string& m) override { messages.push_back(m); }
  void beep(const std::string& m) override { beeps.push_back(m); }
  std::vector<std::string> messages, beeps;
};

IndentParameters factory() { return IndentParameters{}; }

const char* kFixtures[] = {"if_else.c", "knr.c", "switch.c", "allman.c", "continued.c",
                           "message.m", "mixed.c", "nested.c", "functions.c"};

// Every non-blank line of a fixture already stands where the engine puts it
// (or is a line the engine leaves alone).
TEST(IndentEngine, EveryLineOfEachFixtureIsWhereTheEngineWantsIt) {
  for (const char* name : kFixtures) {
    std::u16string text = readFixture(name);
    ASSERT_FALSE(text.empty()) << name;
    StringIndentText src(text);
    IndentEngine engine(src, factory());
    auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      int want = engine.getIndentForLine(static_cast<int>(i + 1));
      if (want == -1) continue;  // a line kept where it is
      EXPECT_EQ(want, leading(lines[i])) << name << ":" << i + 1 << ": " << HVUTF8FromUTF16(lines[i]);
    }
  }
}

// The same text with its indentation lost or mangled comes back to the
// fixture when the whole file is re-indented.
TEST(IndentCommands, ReindentingAWholeFixtureReproducesIt) {
  enum Mangle { Flat, Tabs, Odd };
  for (const char* name : kFixtures) {
    std::u16string text = readFixture(name);
    StringIndentText src(text);
    IndentEngine engine(src, factory());
    auto lines = splitLines(text);
    for (Mangle m : {Flat, Tabs, Odd}) {
      std::u16string mangled;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& l = lines[i];
        int n = leading(l);
        std::u16string body = l.substr(static_cast<std::size_t>(n));
        if (engine.getIndentForLine(static_cast<int>(i + 1)) == -1 || body.empty())
          mangled += l;
        else if (m == Flat)
          mangled += body;
        else if (m == Tabs)
          mangled += std::u16string(static_cast<std::size_t>(n / 8), u'\t') + std::u16string(static_cast<std::size_t>(n % 8), u' ') + body;
        else
          mangled += u"\t   " + body;
        mangled += u'\n';
      }
      auto v = HVMake<View>();
      v->setString(mangled);
      v->setSelStartEnd(0, static_cast<long>(mangled.size()));
      IndentCommands c(*v);
      c.setParameters(factory());
      c.indentSelection();
      EXPECT_EQ(HVUTF8FromUTF16(v->string()), HVUTF8FromUTF16(text)) << name << " mangle " << m;
    }
  }
}

TEST(IndentEngine, TabIndentedDirectivesBracesAndCommentsAreRecognised) {
  std::u16string text = u"int f()\n{\n\t#define X 1\n\tif (x) {\n\t\ty();\n\t}\n\t// kept\n}\n";
  StringIndentText src(text);
  IndentEngine e(src, factory());
  EXPECT_EQ(e.getIndentForLine(3), 0);   // "#define" behind a tab
  EXPECT_EQ(e.getIndentForLine(5), 12);  // body of an if whose line starts with a tab (8 + 4)
  EXPECT_EQ(e.getIndentForLine(6), 8);   // "}" behind tabs, under its head
  EXPECT_EQ(e.getIndentForLine(7), -1);  // "//" behind a tab keeps its place
}

TEST(IndentEngine, ColumnsCountTabsAsTheirWidth) {
  // The continuation lines up with the first argument, behind a tab.
  std::u16string text = u"\tcall(one,\ntwo);\n";
  StringIndentText src(text);
  IndentEngine e(src, factory());
  EXPECT_EQ(e.getIndentForLine(2), 13);
}

TEST(IndentEngine, DeepNestingIsRefusedWithoutHarm) {
  std::u16string text = u"void f(void)\n{\n";
  for (int i = 0; i < 150; ++i) text += u"(\n";
  text += u"x;\n";
  StringIndentText src(text);
  IndentEngine e(src, factory());
  EXPECT_EQ(e.getIndentForLine(3), 4);
  // Past the closers the engine follows, the line is left as it is.
  std::u16string closers = u"void f(void)\n{\n    x(";
  for (int i = 0; i < 150; ++i) closers += u"a)";
  closers += u";\n    y;\n";
  StringIndentText src2(closers);
  IndentEngine e2(src2, factory());
  EXPECT_EQ(e2.getIndentForLine(4), -1);
  // Many open constructs before a line: no write past the engine's table.
  std::u16string ifs = u"void f(void)\n{\n";
  for (int i = 0; i < 1100; ++i) ifs += u"if (a)\n";
  ifs += u"x;\n";
  StringIndentText src3(ifs);
  IndentEngine e3(src3, factory());
  EXPECT_EQ(e3.getIndentForLine(12), 4);  // below the line above, as that stands
  EXPECT_EQ(e3.getIndentForLine(1103), -1);
}

TEST(IndentEngine, TokensAndOddTexts) {
  std::u16string text = u"a = \u00e9t\u00e9 + b;\nend";
  StringIndentText src(text);
  IndentEngine e(src, factory());
  EXPECT_EQ(e.currentToken(0), "a");
  EXPECT_EQ(e.currentToken(3), "\x80");  // a character outside 7-bit ASCII stands alone
  long p = static_cast<long>(text.size());
  EXPECT_EQ(e.prevToken(&p), "end");     // a token that reaches the last character is whole
  EXPECT_EQ(e.currentToken(static_cast<long>(text.size())), "");
  // An unmatched "*/" above a line: an answer, no hang.
  std::u16string bad = u"x; */\n{\ny;\n";
  StringIndentText src2(bad);
  IndentEngine e2(src2, factory());
  EXPECT_GE(e2.getIndentForLine(3), 0);
  EXPECT_TRUE(IndentEngine::isLabelStatement(u"done:"));
  EXPECT_FALSE(IndentEngine::isLabelStatement(u"default:"));
  EXPECT_FALSE(IndentEngine::isLabelStatement(u"std::x;"));
  EXPECT_TRUE(IndentEngine::isCaseStatement(u"case 1:"));
  EXPECT_FALSE(IndentEngine::isCaseStatement(u"x = 1; // case"));
}

// ---- Commands ----

struct Fixture {
  HVRef<View> v = HVMake<View>();
  IndentCommands c{*v};
  Fixture(const std::u16string& t, long s, long e = -1) {
    v->setString(t);
    v->setSelStartEnd(s, e < 0 ? s : e);
    c.setParameters(factory());
  }
};

TEST(IndentCommands, IndentLineRewritesTabsAndTrimsSpacesAbove) {
  struct Case {
    std::u16string text;
    int line, column;
    std::u16string want;
  } cases[] = {
      {u"\tx\n", 1, 8, u"        x\n"},                // right column, but a tab: spaces
      {u"a  \ny\n", 2, 4, u"a\n    y\n"},            // spaces above trimmed
      {u"a\t\ny\n", 2, 0, u"a\t\ny\n"},              // a tab above stays
      {u"a \n  y\n", 2, 2, u"a\n  y\n"},             // right already; the trim moved its start
      {u"  y\n", 1, -1, u"  y\n"},                    // -1 leaves it
      {u"  y\n", 1, -5, u"y\n"},
  };
  for (const auto& k : cases) {
    Fixture f(k.text, 0);
    f.c.indentLine(k.line, k.column);
    EXPECT_EQ(HVUTF8FromUTF16(f.v->string()), HVUTF8FromUTF16(k.want));
  }
}

TEST(IndentCommands, ShiftMovesToTheNextLevel) {
  Fixture r(u"a\n   b\n    c\n      d\n", 0, 24);
  r.c.shiftSelection(true);
  EXPECT_EQ(HVUTF8FromUTF16(r.v->string()), "    a\n    b\n        c\n        d\n");
  Fixture l(u"a\n   b\n    c\n      d\n", 0, 24);
  l.c.shiftSelection(false);
  EXPECT_EQ(HVUTF8FromUTF16(l.v->string()), "a\nb\nc\n    d\n");
  Fixture z(u"a\n", 0);
  IndentParameters p = factory();
  p.spacesPerLevel = 0;
  z.c.setParameters(p);
  z.c.shiftSelection(true);
  EXPECT_EQ(z.v->beeps, std::vector<std::string>{"Spaces to indent must be greater than zero."});
  EXPECT_EQ(HVUTF8FromUTF16(z.v->string()), "a\n");
}

TEST(IndentCommands, ManyLinesAreAnnounced) {
  for (int n : {200, 201}) {
    std::u16string t = u"void f(void)\n{\n";
    for (int i = 0; i < n; ++i) t += u"x;\n";
    Fixture f(t, 0);
    f.v->setSelStartEnd(f.v->positionFromLine(3), f.v->positionFromLine(3 + n) - 1);
    f.c.indentSelection();
    if (n == 201)
      EXPECT_EQ(f.v->messages, (std::vector<std::string>{"Indenting selection...", "Done indenting."}));
    else
      EXPECT_TRUE(f.v->messages.empty());
    EXPECT_EQ(HVUTF8FromUTF16(f.v->getTextForLine(3 + n - 1)), "    x;\n");
  }
}

TEST(IndentCommands, ReferenceLineOfAPastedBlock) {
  struct Case {
    std::u16string text;
    long s, e;
    int want;
  } cases[] = {
      {u"  \n x\n", 0, 6, 1},        // the first line is blank
      {u"ab{\n  y\n", 2, 8, 1},      // pasted mid-line: from the second line
      {u"  \n \n", 0, 5, -1},        // spaces and newlines only
      {u"\tx\n", 0, 3, 0},           // a tab ends the walk
  };
  for (const auto& k : cases) {
    Fixture f(k.text, k.s, k.e);
    EXPECT_EQ(f.c.referenceLineNumberForReindentation(), k.want) << HVUTF8FromUTF16(k.text);
  }
}

TEST(IndentCommands, PastedBlockKeepsItsShape) {
  std::u16string before = u"void f(void)\n{\n";
  std::u16string block = u"if (x) {\n  y();\n}\n";
  Fixture f(before + block + u"}\n", static_cast<long>(before.size()),
            static_cast<long>(before.size() + block.size()));
  f.c.reindentSelectionRelativeToFirstLine();
  EXPECT_EQ(HVUTF8FromUTF16(f.v->string()), "void f(void)\n{\n    if (x) {\n      y();\n    }\n}\n");
}

TEST(IndentCommands, BraceTemplateMakesAnIndentedBody) {
  std::u16string t = u"void f(void)\n{\n    if (x) {\n}\n";
  long caret = static_cast<long>(std::u16string(u"void f(void)\n{\n    if (x) {").size());
  Fixture f(t, caret);
  f.c.autoTemplateInsert(u'{');
  EXPECT_EQ(HVUTF8FromUTF16(f.v->string()), "void f(void)\n{\n    if (x) {\n        \n    }\n}\n");
  EXPECT_EQ(f.v->getSelectionStartPos(), caret + 9);
  EXPECT_EQ(f.v->getSelectionEndPos(), caret + 9);
}

TEST(IndentCommands, TabInLeadingBlanksOnly) {
  Fixture in(u"void f(void)\n{\n  x;\n}\n", 15);
  EXPECT_TRUE(in.c.indentAtBeginningOfLine());
  EXPECT_EQ(HVUTF8FromUTF16(in.v->getTextForLine(3)), "    x;\n");
  Fixture out(u"void f(void)\n{\n  x;\n}\n", 18);
  EXPECT_FALSE(out.c.indentAtBeginningOfLine());
  EXPECT_EQ(HVUTF8FromUTF16(out.v->getTextForLine(3)), "  x;\n");
}

TEST(IndentCommands, TransformPosition) {
  struct Case {
    long pos, start, end, len;
    bool isStart;
    long want;
  } cases[] = {{3, 5, 8, 2, true, 3}, {5, 5, 8, 2, false, 5}, {5, 5, 8, 2, true, 5},
               {6, 5, 8, 2, true, 5}, {9, 5, 8, 2, true, 8}, {5, 5, 5, 3, false, 8}, {5, 5, 5, 3, true, 8}};
  for (const auto& k : cases)
    EXPECT_EQ(transformPosition(k.pos, k.start, k.end, k.len, k.isStart), k.want) << k.pos << " " << k.start;
}

}  // namespace

namespace {
// A view whose first line cannot be read while armed: the engine, which
// looks back to it, fails; the line being indented can still be rewritten.
class FailingView : public View {
 public:
  int getCharacterAtPosition(long p) const override {
    if (armed && p < firstLineEnd) throw std::runtime_error("unreadable text");
    return View::getCharacterAtPosition(p);
  }
  bool armed = false;
  long firstLineEnd = 0;
};
}  // namespace

TEST(IndentCommands, AFailingEngineLeavesTheLineAsItWas) {
  const std::u16string text = u"void f()\n{\nx;\n}\n";
  auto v = HVMake<FailingView>();
  v->setString(text);
  v->firstLineEnd = 9;
  IndentCommands c(*v);
  c.setParameters(factory());
  HVTestLogCapture log;
  v->armed = true;
  c.indentLine(3);
  EXPECT_EQ(v->string(), text);
  v->setSelStartEnd(11, 13);  // "x;"
  c.indentSelection();
  EXPECT_EQ(v->string(), text);
  EXPECT_EQ(log.count("Indentation code got this exception; continuing."), 2);
  EXPECT_TRUE(log.saw("unreadable text"));
  v->armed = false;
  c.indentLine(3);
  EXPECT_EQ(HVUTF8FromUTF16(v->string()), "void f()\n{\n    x;\n}\n");
}

// The trace is a fresh file of the user's own in the private temporary
// directory, never a fixed name a link could point elsewhere. It is opened
// once per process: the check runs in a process of its own.
TEST(IndentEngineDeathTest, TheTraceFileIsAFreshPrivateFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("IndentationDebug", "YES", 1);
        std::FILE* f = IndentEngine::debugFile();
        if (!f || IndentEngine::debugFile() != f) std::_Exit(2);
        char path[4096] = {};
        std::string link = "/proc/self/fd/" + std::to_string(fileno(f));
        ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        std::string dir = HVFileManager::defaultManager().temporaryDirectory();
        struct stat st {};
        if (n <= 0 || std::string(path).rfind(dir + "/Indent-", 0) != 0 || lstat(path, &st) != 0) std::_Exit(3);
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0077) != 0 || st.st_uid != getuid()) std::_Exit(4);
        // The engine writes its trace there.
        auto v = HVMake<View>();
        v->setString(u"void f()\n{\nx;\n}\n");
        ViewIndentText t(*v);
        IndentEngine(t, factory()).getIndentForLine(3);
        std::fflush(f);
        if (lstat(path, &st) != 0 || st.st_size == 0) std::_Exit(5);
        unlink(path);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
