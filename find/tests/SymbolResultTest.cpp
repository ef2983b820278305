/*
 * Checks what a find result makes of the symbol record it wraps: section titles, query texts,
 * places, highlight ranges and the rewriting of message expressions. record() builds the symbols,
 * and the result gets a file time and a flag for ordering by type along with them. That flag
 * changes two answers, the display name and what counts as the same place, so the tests choose it
 * on purpose. The replacement functions are static and work on text alone.
 */
#include <gtest/gtest.h>

#include "find/SymbolResult.h"
#include "toolvane/QvSymbolKind.h"

using namespace QvKind;

namespace {

// Builds a one-line symbol. An empty display falls back to the name, and the end column is
// inclusive: "setX:" starts at 5 and ends at 9.
QvSymbolInfo record(const std::string& name, std::uint32_t type, const std::string& display = {},
                    const std::string& file = "/p/a.m", int line = 3) {
  QvSymbolInfo s;
  s.name = name;
  s.type = type | Always;
  s.display = display.empty() ? name : display;
  s.file = file;
  s.startLine = s.endLine = line;
  s.startColumn = 5;
  s.endColumn = 5 + int(name.size()) - 1;
  return s;
}

}  // namespace

TEST(SymbolResult, SectionTitlesByKind) {
  struct Case {
    std::uint32_t kind;
    // One number for four separate bools, so that a row cannot set two of them at once. They
    // matter for Variable, which has five possible titles.
    int flag;  // 0 none, 1 local, 2 parameter, 3 instance variable, 4 struct member
    const char* title;
  } cases[] = {
      {Typedef, 0, "Typedefs"},        {Class, 0, "Classes"},
      {CxxClass, 0, "C++ Classes"},    {Category, 0, "Categories"},
      {Protocol, 0, "Protocols"},      {Function, 0, "Functions"},
      {EnumConstant, 0, "Enum Constants"}, {Variable, 0, "Global Variables"},
      {Variable, 1, "Local Variables"}, {Variable, 2, "Parameters"},
      {Variable, 3, "Instance Variables"}, {Variable, 4, "Struct Members"},
      {Tag, 0, "Tags"},                {Macro, 0, "Macros"},
      {InstanceMethod, 0, "Instance Methods"}, {ClassMethod, 0, "Class Methods"},
      {CxxMethod, 0, "C++ Methods"},   {CxxMethod2, 0, "C++ Methods"},
      {CxxClassTemplate, 0, "C++ Class Templates"}, {CxxFunctionTemplate, 0, "C++ Function Templates"},
      {Class | Function, 0, "UNKNOWN TYPE"},
  };
  for (const Case& c : cases) {
    // Created as ordered by type, which is why fileDisplayName() has to give the section title
    // too. Two kinds in one mask match no title and end as "UNKNOWN TYPE".
    LFindResult r(record("x", c.kind | Definition), 0, true);
    r.isLocal = c.flag == 1, r.isParameter = c.flag == 2, r.isInstanceVariable = c.flag == 3, r.isStructMember = c.flag == 4;
    EXPECT_EQ(r.nameFromType(), c.title) << std::hex << c.kind << " " << c.flag;
    EXPECT_EQ(r.fileDisplayName(), c.title);
  }
}

// The texts carry the same marks the query language reads, so a result can be searched for again.
// Typedef and Macro give the bare name.
TEST(SymbolResult, ExactMatchTextsAreQueries) {
  struct Case {
    std::uint32_t kind;
    const char* text;
  } cases[] = {{Class, "@Animal"}, {Protocol, "<Animal>"}, {Function, "Animal()"},
               {InstanceMethod, "-Animal"}, {ClassMethod, "+Animal"}, {Typedef, "Animal"}, {Macro, "Animal"}};
  for (const Case& c : cases) EXPECT_EQ(LFindResult(record("Animal", c.kind), 0, false).exactMatchText(), c.text);
}

TEST(SymbolResult, FilesPlacesAndColumns) {
  // "UNKNOWN" in the record stands for having no file, and comes out as an empty path and an empty
  // display name.
  LFindResult unknown(record("x", Function | Definition, "", "UNKNOWN"), 0, false);
  EXPECT_EQ(unknown.file(), "");
  EXPECT_EQ(unknown.fileDisplayName(), "");
  LFindResult r(record("x", Function | Declaration), 7, false);
  EXPECT_EQ(r.fileDisplayName(), "a.m");
  // One less than the record's start column of 5.
  EXPECT_EQ(r.startColumn(), 4);
  EXPECT_EQ(r.externalFileTime(), 7);
  EXPECT_TRUE(r.isDeclaration());
  // A symbol that is also a definition does not count as a declaration.
  EXPECT_FALSE(LFindResult(record("x", Function | Declaration | Definition), 0, false).isDeclaration());

  // Ordered by type: methods of two classes agreeing up to the first colon are one place.
  LFindResult a(record("setX:", InstanceMethod | Definition, "- setX:(int)x [A]"), 0, true);
  LFindResult b(record("setX:", InstanceMethod | Definition, "- setX:(int)y [B]", "/p/b.m", 9), 0, true);
  LFindResult ref(record("setX:", InstanceMethod | Reference, "- setX:"), 0, true);
  LFindResult ref2(record("setX:", InstanceMethod | Reference, "- setX:", "/p/b.m"), 0, true);
  EXPECT_TRUE(a.isSamePlaceAs(b));
  // The display texts agree up to the colon here too, but a definition and a reference are kept
  // apart.
  EXPECT_FALSE(a.isSamePlaceAs(ref));
  EXPECT_TRUE(ref.isSamePlaceAs(ref2));
  EXPECT_FALSE(a.isSamePlaceAs(LFindResult(record("setY:", InstanceMethod | Definition, "- setY:"), 0, true)));
  // Not ordered by type: the same line.
  LFindResult c(record("f", Function | Definition, "", "/p/a.c", 3), 0, false);
  EXPECT_TRUE(c.isSamePlaceAs(LFindResult(record("g", Macro | Definition, "", "/p/b.c", 3), 0, false)));
  EXPECT_FALSE(c.isSamePlaceAs(LFindResult(record("f", Function | Definition, "", "/p/a.c", 4), 0, false)));
}

// The list holds pairs of start and length. In "- move:(int)a by:(int)b" the keyword "move:" is at
// 2 with length 5 and "by:" at 14 with length 3, so the types and arguments between them stay
// plain. For a category the parentheses are left out, and a name that is not in the display text
// gives no pairs.
TEST(SymbolResult, HighlightPositions) {
  LFindResult plain(record("shape_area", Function | Definition, "shape_area()"), 0, false);
  plain.setPositionOfName(0);
  EXPECT_EQ(plain.highlightPositions(), (std::vector<int>{0, 10}));
  LFindResult method(record("move:by:", InstanceMethod | Definition, "- move:(int)a by:(int)b"), 0, false);
  method.setPositionOfName(2);
  EXPECT_EQ(method.highlightPositions(), (std::vector<int>{2, 5, 14, 3}));
  LFindResult cat(record("Animal(Sound)", Category | Definition, "Animal(Sound)"), 0, false);
  cat.setPositionOfName(0);
  EXPECT_EQ(cat.highlightPositions(), (std::vector<int>{0, 6, 7, 5}));
  LFindResult missing(record("zzz", Function | Definition, "other()"), 0, false);
  EXPECT_TRUE(missing.highlightPositions().empty());
}

// New text comes in two forms. A bare selector replaces the keywords in turn and puts a blank
// after each colon, so "put:x" becomes "store: x". A bracketed template places the old parts
// itself: $arg0 is the receiver, $arg1 the first argument, and the spacing is the template's.
// Nested brackets such as "[c d:1]" stay whole as one argument.
TEST(SymbolResult, ReplacementKeepsTheArguments) {
  const std::uint32_t method = InstanceMethod | Definition;
  struct Case {
    const char* oldText;
    const char* newText;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"[view setFrame: r display: YES]", "moveTo:animate:", "[view moveTo: r animate: YES]"},
      {"[view setFrame:r display:YES]", "[$arg0 moveTo:$arg1 animate:$arg2 now]", "[view moveTo:r animate:YES now]"},
      {"[view count]", "size", "[view size]"},
      {"[[a b] put:x at:[c d:1]]", "store:into:", "[[a b] store: x into: [c d:1]]"},
      // Fewer new parts than old keywords, an argument that does not exist,
      // a "$arg" without a number, text that has no selector.
      {"[view setFrame:r display:YES]", "moveTo:", nullptr},
      {"[view setFrame:r display:YES]", "[$arg3 x]", nullptr},
      {"[view setFrame:r display:YES]", "[$argx y]", nullptr},
      {"not a message", "x:", nullptr},
  };
  for (const Case& c : cases) {
    std::string why;
    auto r = LFindResult::getReplacementTextFor(c.oldText, c.newText, method, &why);
    // A refusal is an empty result together with a reason; the caller can show the reason and
    // leave the source as it is.
    if (c.result) {
      ASSERT_TRUE(r) << c.oldText << " -> " << c.newText << ": " << why;
      EXPECT_EQ(*r, c.result);
    } else {
      EXPECT_FALSE(r) << c.oldText << " -> " << c.newText << " gave " << *r;
      EXPECT_FALSE(why.empty());
    }
  }
  // Not a method: the new text as it stands.
  EXPECT_EQ(*LFindResult::getReplacementTextFor("old_name", "new_name", Function | Definition), "new_name");
  // A method definition's own header.
  std::vector<std::string> args, sels;
  // The answer is 2 although there is one selector part, so it must not be taken for the size of
  // sels.
  EXPECT_EQ(LFindResult::getArgumentsAndSelectors("- (void)setLegs:(int)count\n{\n}", &args, &sels), 2);
  EXPECT_EQ(sels, (std::vector<std::string>{"setLegs:"}));
  // Parts keep their colon, and a tail without one is a part of its own. Empty text gives no
  // parts.
  EXPECT_EQ(LFindResult::decomposeReplacementSelectorText("a:b:c"), (std::vector<std::string>{"a:", "b:", "c"}));
  EXPECT_TRUE(LFindResult::decomposeReplacementSelectorText("").empty());
}
