/*
 * Checks how selectors are read from the text of Objective-C method declarations, message
 * expressions and method definitions. Most tests run a table of texts through SelectorParser and
 * compare both the selector and the places of its keywords. Places come as pairs of start and
 * length, which keywordsAt turns back into text, so a wrong offset shows up as a wrong word. Text
 * that cannot be read gives an empty selector and no places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find/SelectorParsing.h"

namespace {

// The keyword texts the positions point at.
std::vector<std::string> keywordsAt(const std::string& text, const SelectorParser::Positions& p) {
  std::vector<std::string> out;
  // A negative start ends the list, and the size check keeps a list without one from being
  // overrun. For "[obj setX:1 y:2]" the pairs are 5, 5 and 12, 2, giving "setX:" and "y:".
  for (size_t i = 0; i + 1 < p.size() && p[i] >= 0; i += 2) out.push_back(text.substr(size_t(p[i]), size_t(p[i + 1])));
  return out;
}

}  // namespace

TEST(SelectorParsing, MethodDeclarations) {
  struct Case {
    const char* text;
    const char* selector;
    std::vector<std::string> keywords;
  } cases[] = {
      {"- (void)setObject:(id)o forKey:(id)k;", "setObject:forKey:", {"setObject:", "forKey:"}},
      {"- (int)count;", "count", {"count"}},
      {"+ alloc;", "alloc", {"alloc"}},
      {"- (void)at:(int)a :(int)b;", "at::", {"at:", ":"}},
      {"- (void)move:(int)dx\n        by:(int)dy;", "move:by:", {"move:", "by:"}},
      {"- (void", "", {}},
      {"int x;", "", {}},
  };
  for (const Case& c : cases) {
    SelectorParser::Positions p;
    EXPECT_EQ(SelectorParser::selectorFromMethodDeclaration(c.text, &p), c.selector) << c.text;
    EXPECT_EQ(keywordsAt(c.text, p), c.keywords) << c.text;
    // The end mark is there even when nothing was found, so p is never empty after the call.
    EXPECT_EQ(p.back(), -1);
  }
}

TEST(SelectorParsing, MessageExpressions) {
  struct Case {
    const char* text;
    const char* selector;
    std::vector<std::string> keywords;
  } cases[] = {
      {"[obj setX:1 y:2]", "setX:y:", {"setX:", "y:"}},
      {"[obj count]", "count", {"count"}},
      {"[a foo:[b bar:1 baz:2]]", "foo:", {"foo:"}},
      {"[a :1 :2]", "::", {":", ":"}},
      {"[[a b] c:3]", "c:", {"c:"}},
      {"x + 1", "", {}},
      {"[a b:", "", {}},
  };
  // Only the outermost message counts: the keywords of a nested argument or receiver are skipped.
  // The class lookup may be left empty when no class is wanted.
  for (const Case& c : cases) {
    SelectorParser::Positions p;
    EXPECT_EQ(SelectorParser::selectorFromMessageExpression(c.text, {}, nullptr, nullptr, &p), c.selector) << c.text;
    EXPECT_EQ(keywordsAt(c.text, p), c.keywords) << c.text;
  }
}

TEST(SelectorParsing, TheReceiverClassOfSelfAndSuper) {
  std::vector<bool> asked;
  auto lookup = [&](bool doSuper) {
    asked.push_back(doSuper);
    return std::string(doSuper ? "Base" : "Derived");
  };
  struct Case {
    const char* text;
    bool has;
    const char* cls;
  } cases[] = {{"[self draw]", true, "Derived"}, {"[super draw]", true, "Base"}, {"[other draw]", false, ""}};
  for (const Case& c : cases) {
    // Both start with values that would be wrong for "[other draw]", so the parser has to write
    // them even when it finds no class.
    std::string cls = "stale";
    bool has = true;
    EXPECT_EQ(SelectorParser::selectorFromMessageExpression(c.text, lookup, &cls, &has), "draw");
    EXPECT_EQ(has, c.has) << c.text;
    EXPECT_EQ(cls, c.cls) << c.text;
  }
  // One question each for self and super, and none for another receiver.
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST(SelectorParsing, ManyKeywordsAllHavePlaces) {
  // More keywords than any fixed array of places would hold.
  std::string decl = "- (void)", msg = "[o";
  std::string selector;
  for (int i = 0; i < 60; ++i) {
    decl += " k" + std::to_string(i) + ":(int)a" + std::to_string(i);
    msg += " k" + std::to_string(i) + ":" + std::to_string(i);
    selector += "k" + std::to_string(i) + ":";
  }
  decl += ";";
  msg += "]";
  SelectorParser::Positions p;
  EXPECT_EQ(SelectorParser::selectorFromMethodDeclaration(decl, &p), selector);
  // Sixty pairs and the end mark make 121.
  EXPECT_EQ(p.size(), 121u);
  EXPECT_EQ(SelectorParser::selectorFromMessageExpression(msg, {}, nullptr, nullptr, &p), selector);
  // The same p is used again, so the parser must start it afresh; appending would give 242.
  ASSERT_EQ(p.size(), 121u);
  // The last pair, number 59, starts at 2 x 59 = 118.
  EXPECT_EQ(msg.substr(size_t(p[118]), size_t(p[119])), "k59:");
}

TEST(SelectorParsing, DeclarationFromDefinition) {
  // The body and the white space before it are cut off and a semicolon is added; a text that is
  // already a declaration comes back unchanged.
  EXPECT_EQ(SelectorParser::methodDeclarationFromMethodDefinition("- (int)legs\n{\n    return legs;\n}"), "- (int)legs;");
  EXPECT_EQ(SelectorParser::methodDeclarationFromMethodDefinition("- (int)legs;"), "- (int)legs;");
}
