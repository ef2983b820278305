/*
 * Checks the string helpers in BWStringExtras, mostly through tables of inputs and expected
 * results, and the shared gray strings of BWGrayString. Environment expansion runs against a map
 * in this file rather than the real environment, so each expansion test must fill the map before
 * it calls expand. Other groups cover component ranges, index-based replacing, whitespace, and
 * path rules.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/BWStringExtras.h"
#include "plinthar/HVLog.h"

namespace {
// Shared by the expansion tests, each of which assigns the whole map anew. Pointers returned by
// lookup stay valid only until then.
std::map<std::string, std::string> env;
const char* lookup(const char* name) {
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.c_str();
}
std::string expand(const std::string& s) { return stringByExpandingEnvironmentVariables(s, lookup); }
}  // namespace

TEST(BWStringExtras, ExpandsEnvironmentVariablesInEveryForm) {
  env = {{"HOME", "/home/u1"}, {"AB", "x"}, {"NEST", "$HOME/n"}, {"SELF", "<$SELF>"}};
  // Values are expanded in turn, so $NEST becomes $HOME/n and then /home/u1/n. An unset name gives
  // nothing, and a lone dollar before a space disappears, but a dollar with a single letter at the
  // end of the text is kept.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"$HOME/src", "/home/u1/src"}, {"$(HOME)/src", "/home/u1/src"}, {"${HOME}/src", "/home/u1/src"},
      {"$%HOME%/src", "/home/u1/src"}, {"end$A", "end$A"},          {"end$AB", "endx"},
      {"a$ b", "a b"},                 {"$UNSET/x", "/x"},          {"$NEST", "/home/u1/n"},
      {"no dollar", "no dollar"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;
}

TEST(BWStringExtras, MalformedAndSelfNamingVariablesEnd) {
  env = {{"HOME", "/h"}, {"SELF", "<$SELF>"}};
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  // One unclosed parenthesis returns the whole input untouched; even the well-formed $HOME before
  // it is not expanded.
  EXPECT_EQ(expand("$HOME/$(HOME"), "$HOME/$(HOME");
  EXPECT_NE(log.find("Malformed environment string: $HOME/$(HOME"), std::string::npos);
  log.clear();
  // Each round replaces $SELF with text that names $SELF again. The expansion stops by giving up,
  // logs that, and leaves the name in the result.
  std::string s = expand("$SELF");  // must terminate
  EXPECT_NE(log.find("gave up"), std::string::npos);
  EXPECT_NE(s.find("$SELF"), std::string::npos);
  HVSetLogSink(old);
}

TEST(BWStringExtras, ComponentRanges) {
  // A range includes the separator that follows it: in a;b the first is {0, 2} for "a;" and the
  // second {2, 1} for "b". A closing {HVNotFound, 0} entry counts towards n, and a trailing
  // separator yields one more empty range.
  struct Case {
    std::string text, sep;
    std::vector<HVRange> want;
  } cases[] = {
      {"a;b", ";", {{0, 2}, {2, 1}, {HVNotFound, 0}}},
      {"", ";", {{0, 0}, {HVNotFound, 0}}},
      {"a;;", ";", {{0, 2}, {2, 1}, {3, 0}, {HVNotFound, 0}}},
      {"abc", "", {{0, 3}, {HVNotFound, 0}}},  // empty separator: no loop
      {std::string(30, ';'), ";", {}},         // grows past the first block
  };
  for (auto& c : cases) {
    int n = 0;
    HVRange* r = rangesForComponentsSeparatedByString(c.text, c.sep, &n);
    if (c.want.empty()) {
      // Thirty separators give 31 ranges, the last empty at index 30, plus the closing entry: 32.
      EXPECT_EQ(n, 32);
      EXPECT_EQ(r[30], (HVRange{30, 0}));
    } else {
      ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
      for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], c.want[i]) << c.text << " #" << i;
    }
    // The array is the caller's to release, with free and not delete.
    std::free(r);
  }
}

TEST(BWStringExtras, SubstringsAndReplacing) {
  std::string s = "abcdef";
  EXPECT_EQ(substringFromIndexTo(s, 3, 3), std::optional<std::string>(""));
  EXPECT_EQ(substringFromIndexTo(s, 4, 3), std::nullopt);
  // The last number here is an end index that is not included, so 1 to 4 gives three characters.
  // In the replacement from index 2 below, the 3 is a length: cde is replaced and f stays.
  EXPECT_EQ(*substringFromIndexTo(s, 1, 4), "bcd");
  EXPECT_EQ(stringByReplacingStringFromIndex(s, 2, std::string("XY")), "abXY");
  EXPECT_EQ(stringByReplacingStringFromIndex(s, 2, 3, std::string("-")), "ab-f");
  EXPECT_EQ(stringByReplacingStringToIndex(s, 4, std::string("Z")), "Zef");
  EXPECT_EQ(stringByReplacingString(s, std::string("cd"), std::string("")), "abef");
  EXPECT_EQ(stringByReplacingString(s, std::string("zz"), std::string("q")), s);
  EXPECT_EQ(stringByInsertingString(s, std::string("_"), 0), "_abcdef");
  // Only spaces count as whitespace here, so a leading tab stops the deletion at once. The
  // trailing version likewise removes the last space and stops at the tab.
  EXPECT_EQ(stringByDeletingLeadingWhitespaces(std::string("\t  x")), "\t  x");
  EXPECT_EQ(stringByDeletingLeadingWhitespaces(std::string("  x ")), "x ");
  EXPECT_EQ(stringByDeletingTrailingWhitespaces(std::string(" x \t ")), " x \t");
  EXPECT_EQ(indexOfSubstring(s, std::string("de")), (HVRange{3, 2}));
  EXPECT_EQ(indexOfSubstring(s, std::string("q")).location, HVNotFound);
  EXPECT_TRUE(hasPrefix(s, std::string("ABC"), true));
  EXPECT_FALSE(hasPrefix(s, std::string("ABC"), false));
  EXPECT_FALSE(hasPrefix(std::string("ab"), std::string("abc"), true));
  std::u16string t = u"xy";
  insertCharacter(t, u'-', 1);
  appendCharacter(t, u'!');
  EXPECT_EQ(t, u"x-y!");
  // U+FFFE is a Unicode noncharacter, so no string is made from it.
  EXPECT_EQ(stringWithCharacter(u'\xFFFE'), std::nullopt);
  EXPECT_EQ(*stringWithCharacter(u'a'), u"a");
}

TEST(BWStringExtras, PathsAndEditableFiles) {
  // A lone separator does not count as a path ending in one. Appending makes no check either, so
  // a/ becomes a//.
  EXPECT_FALSE(endsWithPathSeparator(std::string("/")));
  EXPECT_TRUE(endsWithPathSeparator(std::string("a/")));
  EXPECT_TRUE(endsWithPathSeparator(std::string("a\\")));
  EXPECT_EQ(stringByAppendingPathSeparator(std::string("a/")), "a//");
  EXPECT_EQ(stringByReplacingPathExtensionWith("dir.d/file.m", "h"), "dir.d/file.h");
  EXPECT_EQ(stringByReplacingPathExtensionWith("dir.d/file", "h"), "dir.d/file.h");
  EXPECT_TRUE(hasTildeInPath("~/x"));
  // Makefile is matched against the whole path, not the last component, so x/Makefile is refused.
  // Extensions are case-sensitive: CC is not accepted.
  struct Case {
    const char* path;
    bool editable;
  } cases[] = {{"a.m", true},        {"a.cxx", true},        {"x/Makefile", false}, {"Makefile", true},
               {"Makefile.preamble", true}, {"a.o", false},  {"a.CC", false},       {"doc.rtfd", true}};
  for (const auto& c : cases) EXPECT_EQ(isEditableFile(c.path), c.editable) << c.path;
}

#include "core/BWGrayString.h"

TEST(BWStringExtras, GrayStringsAreSharedPerText) {
  HVRef<HVAttributedString> a = grayAttributedString("Untitled");
  // Equal text returns the very same object, hence the comparison of pointers. A change made
  // through one reference would show in the others.
  EXPECT_EQ(grayAttributedString("Untitled").get(), a.get());
  EXPECT_NE(grayAttributedString("Other").get(), a.get());
  EXPECT_EQ(a->string(), u"Untitled");
  HVRange range;
  HVAttributeValue colour = a->attributeAtIndex(HVForegroundColorAttributeName, 0, &range);
  ASSERT_TRUE(colour.color());
  EXPECT_EQ(*colour.color(), HVColor::darkGrayColor());
  EXPECT_EQ(range, (HVRange{0, 8}));
}
