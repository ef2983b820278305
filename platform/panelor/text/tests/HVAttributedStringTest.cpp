/*
 * Checks the run bookkeeping of attributed strings: which attributes replaced and inserted text
 * takes, when neighbouring runs join, and which ranges the queries report. Several tests start
 * from sample(), a red run and a blue one, change it, and compare the picture that runs() draws.
 * The others look at the stored characters, at raised exceptions and at line and paragraph
 * boundaries.
 */
#include <gtest/gtest.h>

#include "panelor/text/HVAttributedString.h"
#include "panelor/text/HVParagraphStyle.h"
#include "dps/HVFont.h"
#include "plinthar/HVException.h"
#include "plinthar/HVString.h"

namespace {
const HVTextAttributes kRed{{HVForegroundColorAttributeName, HVColor::redColor()}};
const HVTextAttributes kBlue{{HVForegroundColorAttributeName, HVColor::blueColor()}};

// "hello world": red "hello", blue " world".
HVRef<HVMutableAttributedString> sample() {
  auto s = HVMake<HVMutableAttributedString>(std::u16string(u"hello world"), kRed);
  s->setAttributes(kBlue, {5, 6});
  return s;
}

// The runs as "text:colour" pieces, e.g. "hello:r| world:b".
std::string runs(const HVAttributedString& s) {
  std::string out;
  unsigned i = 0;
  // One piece is printed for each effective range, so two equal neighbours that were not joined
  // would show as "a:r|b:r" and fail the comparison. Text without a colour prints "-".
  while (i < s.length()) {
    HVRange r;
    HVTextAttributes a = s.attributesAtIndex(i, &r);
    const HVAttributeValue* v = a.get(HVForegroundColorAttributeName);
    std::string c = !v ? "-" : *v->color() == HVColor::redColor() ? "r" : *v->color() == HVColor::blueColor() ? "b" : "?";
    if (!out.empty()) out += "|";
    out += HVUTF8FromUTF16(s.string().substr(r.location, r.length)) + ":" + c;
    i = HVMaxRange(r);
  }
  return out;
}
}  // namespace

TEST(HVAttributedString, ReplacementsTakeTheAttributesOfTheTextTheyReplace) {
  struct Case {
    HVRange range;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {{2, 0}, u"XX", "heXXllo:r| world:b"},            // inside a run
      {{5, 0}, u"X", "helloX:r| world:b"},              // at a boundary: the character before
      {{0, 0}, u"X", "Xhello:r| world:b"},              // at the start: the first character
      {{11, 0}, u"X", "hello:r| worldX:b"},             // at the end
      {{3, 4}, u"Z", "helZ:r|orld:b"},                  // across runs: the first replaced one
      {{5, 6}, u"", "hello:r"},                         // a whole run deleted
      {{0, 11}, u"new", "new:r"},                       // everything
      {{6, 0}, u"", "hello:r| world:b"},                // nothing
  };
  for (auto& c : cases) {
    auto s = sample();
    // For {3, 4} the replaced characters are "lo w"; the first is red, so "Z" extends the red run
    // and "orld" stays blue.
    s->replaceCharactersInRange(c.range, c.text);
    EXPECT_EQ(runs(*s), c.expected) << HVStringFromRange(c.range);
  }
}

TEST(HVAttributedString, DeletingTheMiddleRunMergesEqualNeighbours) {
  auto s = sample();
  s->appendAttributedString(HVAttributedString(std::u16string(u"!"), kRed));
  EXPECT_EQ(runs(*s), "hello:r| world:b|!:r");
  // Taking out " world" puts red "hello" next to red "!", and the query at 2 must then report all
  // six characters as one run.
  s->deleteCharactersInRange({5, 6});
  EXPECT_EQ(runs(*s), "hello!:r");
  HVRange r;
  s->attributesAtIndex(2, &r);
  EXPECT_EQ(r, HVMakeRange(0, 6));
}

TEST(HVAttributedString, LongestEffectiveRangeJoinsRunsThatAnotherAttributeSplits) {
  auto s = HVMake<HVMutableAttributedString>(std::u16string(u"abcdefgh"), kRed);
  s->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle, {2, 2});
  HVRange eff, longest;
  HVAttributeValue v = s->attributeAtIndex(HVForegroundColorAttributeName, 0, &eff);
  // The underline on {2, 2} cuts the text into runs of 2, 2 and 4 characters, so the plain query
  // stops at 2 although the colour goes on.
  EXPECT_EQ(eff, HVMakeRange(0, 2));
  v = s->attributeAtIndexLongestEffectiveRange(HVForegroundColorAttributeName, 0, &longest, {0, 8});
  EXPECT_EQ(*v.color(), HVColor::redColor());
  EXPECT_EQ(longest, HVMakeRange(0, 8));
  // Bounded by the range asked about.
  s->attributeAtIndexLongestEffectiveRange(HVForegroundColorAttributeName, 3, &longest, {1, 5});
  EXPECT_EQ(longest, HVMakeRange(1, 5));
  // All attributes: the underlined run stands alone.
  s->attributesAtIndexLongestEffectiveRange(3, &longest, {0, 8});
  EXPECT_EQ(longest, HVMakeRange(2, 2));
  // Removing the underline leaves one run again.
  s->removeAttribute(HVUnderlineStyleAttributeName, {0, 8});
  s->attributesAtIndex(5, &eff);
  EXPECT_EQ(eff, HVMakeRange(0, 8));
}

TEST(HVAttributedString, EqualParagraphStylesAreOneRunAndAttributesCompareByValue) {
  auto a = HVMake<HVMutableParagraphStyle>();
  a->setHeadIndent(10);
  auto b = HVMake<HVMutableParagraphStyle>();
  b->setHeadIndent(10);
  auto s = HVMake<HVMutableAttributedString>(std::u16string(u"abcd"));
  s->addAttribute(HVParagraphStyleAttributeName, a, {0, 2});
  s->addAttribute(HVParagraphStyleAttributeName, b, {2, 2});
  HVRange r;
  s->attributesAtIndex(0, &r);
  // a and b are two objects with equal contents; the runs join because values are compared, not
  // addresses.
  EXPECT_EQ(r, HVMakeRange(0, 4));
  b->setHeadIndent(12);  // styles are shared, not copied, by the runs
  auto font = HVFont::fontWithName("Courier", 12);
  s->addAttribute(HVFontAttributeName, font, {0, 4});
  s->addAttribute("Custom", HVValue(std::string("tag")), {1, 1});
  EXPECT_EQ(s->attributeAtIndex(HVFontAttributeName, 3, nullptr).object<HVFont>(), font.get());
  EXPECT_EQ(s->attributeAtIndex("Custom", 1, nullptr).value().stringValue(), "tag");
  EXPECT_TRUE(s->attributeAtIndex("Custom", 2, nullptr).isNone());
  auto copy = HVMake<HVMutableAttributedString>(*s);
  EXPECT_TRUE(copy->isEqualToAttributedString(*s));
  copy->addAttribute("Custom", HVValue(std::string("other")), {1, 1});
  EXPECT_FALSE(copy->isEqualToAttributedString(*s));
}

TEST(HVAttributedString, SubstringsAndInsertionOfItself) {
  auto s = sample();
  auto sub = s->attributedSubstringFromRange({3, 4});
  EXPECT_EQ(runs(*sub), "lo:r| w:b");
  // The source is also the target, so it must be read as it was before the insertion: "hello" +
  // "hello world" + " world", with the red and the blue parts each joined into one run.
  s->insertAttributedString(*s, 5);
  EXPECT_EQ(runs(*s), "hellohello:r| world world:b");
  EXPECT_EQ(HVUTF8FromUTF16(s->string()), "hellohello world world");
}

TEST(HVAttributedString, TypingIntoALongTextJustSetDoesNotMoveIt) {
  HVMutableAttributedString s;
  s.replaceCharactersInRange({0, 0}, std::u16string(1 << 20, u'a'));
  const char16_t* store = s.string().data();
  // Each insertion lands behind the last, at 1000 to 1019. An unchanged data pointer means that
  // none of them made the string allocate anew, which takes spare capacity beyond the first text.
  for (unsigned k = 0; k < 20; ++k) s.replaceCharactersInRange({1000 + k, 0}, u"x");
  EXPECT_EQ(s.string().data(), store);
  EXPECT_EQ(s.string().substr(999, 22), u"a" + std::u16string(20, u'x') + u"a");
  EXPECT_EQ(s.length(), (1u << 20) + 20);
}

TEST(HVAttributedString, ReplacingWithItsOwnCharacters) {
  // Once growing the store and once within it.
  HVMutableAttributedString s(std::u16string(u"abcdefgh"));
  // The argument is the string being changed. Insertion at 1 gives "a" + the old eight characters
  // + "bcdefgh"; deleting 14 leaves "gh", and replacing its "h" with "gh" gives "ggh".
  s.replaceCharactersInRange({1, 0}, s.string());
  EXPECT_EQ(s.string(), u"aabcdefghbcdefgh");
  s.deleteCharactersInRange({0, 14});
  s.replaceCharactersInRange({1, 1}, s.string());
  EXPECT_EQ(s.string(), u"ggh");
}

TEST(HVAttributedString, IndexesPastTheTextRaise) {
  auto s = sample();
  EXPECT_THROW(s->attributesAtIndex(11, nullptr), HVException);
  EXPECT_THROW(s->replaceCharactersInRange({10, 2}, u"x"), HVException);
  // An empty range is checked too: 12 lies past the end at 11, while {11, 0} is a legal place to
  // insert.
  EXPECT_THROW(s->addAttribute("x", 1, {12, 0}), HVException);
  EXPECT_EQ(runs(*s), "hello:r| world:b");
  HVMutableAttributedString empty;
  EXPECT_THROW(empty.attributesAtIndex(0, nullptr), HVException);
  empty.replaceCharactersInRange({0, 0}, u"x");
  EXPECT_EQ(runs(empty), "x:-");
}

TEST(HVAttributedString, LineRanges) {
  // The newline is at 2, "\r\n" at 5 and 6 counts as one ending, "\r" is at 9 and the separator at
  // 11. {1, 3} touches two lines and gets both, {0, 3} stops right at a line's end and doesn't
  // take the next, and 13, the end of the text, belongs to the last line.
  HVAttributedString s(std::u16string(u"ab\ncd\r\nef\rg\u2028h"));
  struct Case {
    HVRange in, line;
  } cases[] = {
      {{0, 0}, {0, 3}}, {{2, 0}, {0, 3}}, {{3, 0}, {3, 4}}, {{5, 0}, {3, 4}}, {{6, 0}, {3, 4}},
      {{1, 3}, {0, 7}}, {{0, 3}, {0, 3}}, {{7, 0}, {7, 3}}, {{10, 0}, {10, 2}}, {{12, 0}, {12, 1}}, {{13, 0}, {12, 1}},
  };
  for (auto& c : cases) EXPECT_EQ(s.lineRangeForRange(c.in), c.line) << HVStringFromRange(c.in);
  // A line separator does not end a paragraph.
  EXPECT_EQ(s.paragraphRangeForRange({12, 0}), HVMakeRange(10, 3));
}
