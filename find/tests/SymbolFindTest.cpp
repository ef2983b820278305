/*
 * Checks the text side of the symbol find, which needs no server: static functions of SymbolFind
 * turn a typed query or an editor selection into a mask of kinds and a name, split bracketed
 * message expressions, and match names against globs. The mask joins kind bits with Declaration
 * and Definition, and the tables compare it exactly, so a bit too many fails as well as one too
 * few. Results come back through pointers, with a bool for texts that cannot be used.
 */
#include <gtest/gtest.h>

#include "find/SymbolFind.h"
#include "toolvane/QvSymbolKind.h"

using namespace QvKind;

TEST(SymbolFind, QueryTextTable) {
  // What a text without ";" or "{}" asks for. In "shape_area(){}" the braces narrow this to
  // Definition, the parentheses set Function, and "shape_area" is left as the name.
  const std::uint32_t both = Declaration | Definition;
  struct Case {
    const char* text;
    std::uint32_t mask;  // without the bit every query carries
    const char* name;
  } cases[] = {
      {"shape_area", 0xFFFF | both, "shape_area"},
      {"shape_area{}", 0xFFFF | Definition, "shape_area"},
      {"shape_area;", 0xFFFF | Declaration, "shape_area"},
      {"shape_area()", Function | both, "shape_area"},
      {"shape_area(){}", Function | Definition, "shape_area"},
      {"#MAX", Macro | both, "MAX"},
      {"@Animal", Class | Category | both, "Animal"},
      {"@Animal;", Class | Category | Declaration, "Animal"},
      {".size", 0x4080080 | both, "size"},
      {"->size", Member | both, "size"},
      {"-legs", InstanceMethod | both, "legs"},
      {"+alloc", ClassMethod | both, "alloc"},
      {"<Speaking>", Protocol | both, "Speaking"},
      // without the closing bracket no kind is asked for, so nothing is found
      {"<Speaking", both, "Speaking"},
      // two characters and ";": a variable, both scopes (the scope step
      // looks at three or more)
      {"x;", Variable | both, "x"},
      {"ab", 0xFFFF | both, "ab"},
  };
  for (const Case& c : cases) {
    std::uint32_t mask = 0;
    std::string name;
    EXPECT_TRUE(SymbolFind::getSymbolTypeMask(c.text, &mask, &name)) << c.text;
    // Always is added here once, which keeps it out of the table's rows.
    EXPECT_EQ(mask, c.mask | Always) << c.text << std::hex << " got " << mask;
    EXPECT_EQ(name, c.name) << c.text;
  }
  // No name is left in these, so the answer is false; a whole find with either text shows a
  // message and no rows.
  for (const char* nothing : {"", "-"}) {
    std::uint32_t mask = 0;
    std::string name;
    EXPECT_FALSE(SymbolFind::getSymbolTypeMask(nothing, &mask, &name)) << '"' << nothing << '"';
  }
}

// Several blanks between receiver and selector count as one separator. Both brackets and a
// selector are required, otherwise the answer is false.
TEST(SymbolFind, PseudoMessageExpressions) {
  std::string receiver, selector;
  ASSERT_TRUE(SymbolFind::splitPseudoMessageExpression("[Animal   set*]", &receiver, &selector));
  EXPECT_EQ(receiver, "Animal");
  EXPECT_EQ(selector, "set*");
  EXPECT_FALSE(SymbolFind::splitPseudoMessageExpression("[Animal]", &receiver, &selector));
  EXPECT_FALSE(SymbolFind::splitPseudoMessageExpression("Animal set", &receiver, &selector));
  // A receiver of any length: no fixed buffer.
  const std::string longName(5000, 'R');
  ASSERT_TRUE(SymbolFind::splitPseudoMessageExpression("[" + longName + " " + std::string(3000, 's') + "]", &receiver,
                                                        &selector));
  EXPECT_EQ(receiver.size(), 5000u);
  EXPECT_EQ(selector.size(), 3000u);
}

// Without prefix the pattern has to cover the whole name, so "legs" misses "legs:"; with it the
// start is enough, and an empty pattern then fits "x".
TEST(SymbolFind, Globs) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignoreCase, prefix, match;
  } cases[] = {
      {"set*", "setLegs:", false, false, true},   {"set*", "getLegs", false, false, false},
      {"leg?", "legs", false, false, true},       {"legs", "legs:", false, false, false},
      {"legs", "legs:", false, true, true},       {"LEGS", "legs", true, false, true},
      {"LEGS", "legs", false, false, false},      {"*Legs:", "setLegs:", false, false, true},
      {"s*L*s:", "setLegs:", false, false, true}, {"", "x", false, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SymbolFind::globMatch(c.pattern, c.name, c.ignoreCase, c.prefix), c.match) << c.pattern << " " << c.name;
}

TEST(SymbolFind, SearchTextFromASelection) {
  std::uint32_t mask = 0;
  std::string cls;
  // Supplies the class when the receiver names none itself: "self" asks with false and gets
  // "Animal".
  auto lookup = [](bool doSuper) { return std::string(doSuper ? "Base" : "Animal"); };
  // The arguments 2 and 1 drop out and the keywords are joined. The mask takes in both method
  // kinds although the text starts with "-".
  EXPECT_EQ(SymbolFind::searchStringFromSelection("[self speakTimes:2 loudly:1]", ' ', &mask, &cls, lookup),
            "-speakTimes:loudly:");
  EXPECT_EQ(mask, InstanceMethod | ClassMethod | 0x6780000u);
  EXPECT_EQ(cls, "Animal");
  // No lookup is passed here: a method header is reduced to its selector without types and
  // argument names.
  EXPECT_EQ(SymbolFind::searchStringFromSelection("- (void)setLegs:(int)count\n{", '\n', &mask, &cls), "-setLegs:");
  EXPECT_EQ(mask, InstanceMethod | ClassMethod | 0x6780000u);
  // A "-" inside a line is an expression, not a method.
  EXPECT_EQ(SymbolFind::searchStringFromSelection("-x", '=', &mask, &cls), "-x");
  EXPECT_EQ(mask, 0xF3FFu | 0x6780000u);
  EXPECT_EQ(SymbolFind::maskFromFinder(Function, false), Function | 0x6600000u);
  // The kind passes through unchanged; the flag adds the single bit 0x1000000.
  EXPECT_EQ(SymbolFind::maskFromFinder(Function, true), Function | 0x7600000u);
}
