/*
 * Checks three text helpers on fixed inputs: wildcard matching, the guess whether bytes are text,
 * and splitting a string into line ranges. The tests are independent and share no state.
 */
#include <gtest/gtest.h>

#include "juxtal/JuxtalUtilities.h"

using namespace juxtal;

TEST(GlobMatch, Patterns) {
  struct Case {
    const char* string;
    const char* pattern;
    bool match;
  };
  // A question mark takes one character, so the two-byte é matches it, and so does the lone
  // invalid byte. An unclosed bracket matches nothing.
  const Case cases[] = {
      {"a.o", "*.o", true},       {"a.oo", "*.o", false},     {".nfs123", ".nfs*", true},
      {"x~", "*~", true},         {"bx", "[a-c]x", true},     {"dx", "[a-c]x", false},
      {"tags", "tags", true},     {"Tags", "tags", false},    {"ab", "a?", true},
      {"a", "a?", false},         {"a", "a*", true},          {"a", "a**", true},
      {"abc", "a*c", true},       {"abd", "a*c", false},      {"", "*", true},
      {"x", "[]x", false},        {"b", "[abc", false},       {"-", "[+-]", true},
      {"é", "?", true},           {"éa", "?a", true},         {"日本.o", "*.o", true},
      {"\xff", "?", true},        {"ab", "*b*", true},        {"a.out", "*.out", true},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.string, c.pattern), c.match) << c.string << " ~ " << c.pattern;
}

TEST(AppearsToBeAscii, LimitOfHighBytes) {
  std::string nine(9, 'a');
  nine[4] = static_cast<char>(200);
  EXPECT_FALSE(appearsToBeAscii(nine));  // limit 0: any high byte
  std::string hundred(100, 'a');
  hundred[50] = static_cast<char>(200);
  EXPECT_TRUE(appearsToBeAscii(hundred));
  std::string ten(100, 'a');
  for (int i = 0; i < 10; ++i) ten[i] = static_cast<char>(0xE9);
  EXPECT_FALSE(appearsToBeAscii(ten));  // the count reaches the limit
  // The explicit length keeps the null byte inside the string; that single byte is enough for a
  // no.
  EXPECT_FALSE(appearsToBeAscii(std::string("abc\0def", 7)));
  EXPECT_TRUE(appearsToBeAscii(""));
  // The larger share lifts the limit above the single high byte that failed with the default.
  EXPECT_TRUE(appearsToBeAscii(nine, 0.5));
}

TEST(LineRanges, ComponentsKeepTheirSeparator) {
  // Eight units: "ab\n" covers 0 to 2 and "cd\n" 3 to 5. Callers must stop at the HVNotFound entry
  // that ends the list.
  const auto r = rangesForComponentsSeparatedByString(u"ab\ncd\nef", u"\n");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], HVMakeRange(0, 3));
  EXPECT_EQ(r[1], HVMakeRange(3, 3));
  EXPECT_EQ(r[2], HVMakeRange(8, 0));  // "ef" has no range of its own
  EXPECT_EQ(r[3], HVMakeRange(8, 0));
  EXPECT_EQ(r[4].location, HVNotFound);
}
