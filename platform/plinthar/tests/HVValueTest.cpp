/*
 * Covers the value type, the formatter and the geometry helpers with tables of inputs and expected
 * results. Values have two kinds of reader: the lenient ones convert what they can and fall back
 * to zero, false or empty text, while the strict ones throw on the wrong kind.
 */
#include <gtest/gtest.h>

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVValue.h"

TEST(HVValue, LenientReadersAndStrictAccessors) {
  struct Case {
    HVValue v;
    bool b;
    long long i;
    std::string s;
  };
  // " 42x" gives 42 because reading stops at the x, yet it is false as a boolean. 2.5 is cut to 2,
  // and a true boolean prints as YES but counts as 1.
  const Case cases[] = {
      {HVValue("YES"), true, 0, "YES"},     {HVValue("yes"), true, 0, "yes"},  {HVValue("1"), true, 1, "1"},
      {HVValue("NO"), false, 0, "NO"},      {HVValue(" 42x"), false, 42, " 42x"}, {HVValue(7), true, 7, "7"},
      {HVValue(2.5), true, 2, "2.5"},       {HVValue(true), true, 1, "YES"},   {HVValue(), false, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.boolValue(), c.b) << c.v.description();
    EXPECT_EQ(c.v.integerValue(), c.i) << c.v.description();
    EXPECT_EQ(c.v.stringValue(), c.s);
  }
  EXPECT_THROW(HVValue(3).string(), HVException);
  EXPECT_THROW(HVValue("a").array(), HVException);
}

TEST(HVValue, NestedContainersCopyAndCompare) {
  HVValue d = HVValue::makeDictionary({{"name", "Brim work"}, {"list", HVValue::makeArray({1, "two", 3.5})}});
  HVValue copy = d;
  // Changing a nested list through the copy must not reach the original, whose list keeps 3 items
  // while the copy's has 4.
  copy["list"].append("four");
  EXPECT_EQ(d.get("list").count(), 3u);
  EXPECT_EQ(copy.get("list").count(), 4u);
  EXPECT_NE(d, copy);
  // Keys print in sorted order, and only the string with a space in it gets quotes.
  EXPECT_EQ(d.description(), "{list = (1, two, 3.5); name = \"Brim work\"; }");
  EXPECT_EQ(d.find("missing"), nullptr);
  EXPECT_THROW(d.get("list").at(9), HVException);
}

TEST(HVFormat, ConversionsAndObjects) {
  HVValue v = HVValue::makeArray({1, 2});
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {HVFormat("%d-%s", 5, "x"), "5-x"},
      {HVFormat("%5.2f|%-4d|%04x", 3.14159, 7, 255u), " 3.14|7   |00ff"},
      {HVFormat("%@", v), "(1, 2)"},
      {HVFormat("%@ and %@", std::string("a"), 3), "a and 3"},
      {HVFormat("%*d", 4, 9), "   9"},
      {HVFormat("100%%"), "100%"},
      {HVFormat("%d", "text"), "text"},      // mismatch prints the text
      {HVFormat("%s %s", "only"), "only "},  // missing argument prints nothing
      {HVFormat("%ld %lu %lld", 1L, 2UL, 3LL), "1 2 3"},
      {HVFormat("%.3s", "abcdef"), "abc"},
      {HVFormat("%c%c", 'o', 'k'), "ok"},
      {HVFormat("%1.3f %1.3f %1.3f", 1.0, 0.5, 0.0), "1.000 0.500 0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(HVGeometry, RangesAndRects) {
  // A range is a start and a length: {2, 5} covers 2 to 6 and {4, 10} covers 4 to 13, so they
  // share 4 to 6. Ranges that do not meet give {0, 0}, and a union includes the gap between them.
  EXPECT_EQ(HVIntersectionRange({2, 5}, {4, 10}), (HVRange{4, 3}));
  EXPECT_EQ(HVIntersectionRange({0, 2}, {5, 1}), (HVRange{0, 0}));
  EXPECT_EQ(HVUnionRange({2, 2}, {8, 1}), (HVRange{2, 7}));
  EXPECT_TRUE(HVLocationInRange(3, {3, 1}));
  EXPECT_FALSE(HVLocationInRange(4, {3, 1}));
  EXPECT_EQ(HVNotFound, 2147483647u);
  HVRect r = HVMakeRect(0, 0, 10, 10);
  EXPECT_TRUE(HVIntersectsRect(r, HVMakeRect(9, 9, 5, 5)));
  // Sharing only the edge at x = 10 is not an intersection.
  EXPECT_FALSE(HVIntersectsRect(r, HVMakeRect(10, 0, 5, 5)));
  EXPECT_EQ(HVRectFromString(HVStringFromRect(HVMakeRect(1, 2.5, 3, 4))), HVMakeRect(1, 2.5, 3, 4));
  HVRect slice, rem;
  HVDivideRect(r, &slice, &rem, 3, HVRectEdge::MinY);
  EXPECT_EQ(slice, HVMakeRect(0, 0, 10, 3));
  EXPECT_EQ(rem, HVMakeRect(0, 3, 10, 7));
}
