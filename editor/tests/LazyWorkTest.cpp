/*
 * Checks work the text storage puts off until somebody needs it: wrap indents are set when
 * attributes are read, colours when a range is asked to be coloured. The tests trigger one or both
 * and then look at the attributes or block marks left behind. Tab stops are checked as well, since
 * they are derived from the font defaults and the global tab width.
 */
#include <gtest/gtest.h>

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "dps/HVFont.h"
#include "editor/GenericText.h"
#include "editor/SyntaxColors.h"
#include "editor/TextDocument.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

class LazyWorkTest : public PanelorTest {};

TEST_F(LazyWorkTest, WrappedLinesAreIndentedUnderTheirFirstCharacter) {
  bool saved = globalWrapIndent;
  globalWrapIndent = true;
  ZRTabWidth = 8;
  auto doc = HVMake<TextDocument>();
  doc->setFileName("w.c");
  doc->setWrappingIndentSpaces(2);
  doc->setText(u"    a\n        b\n    c\n    d\n    e\n");
  MyTextStorage& ts = *doc->textStorage();
  // Reading an attribute is what makes the storage process the block.
  ts.attributesAtIndex(0, nullptr);
  // Indents are multiples of the character width cut to whole points, so the expected values need
  // the same cast.
  double w = static_cast<int>(HVFont::userFixedPitchFontOfSize(12)->maximumAdvancement().width);
  auto styleAt = [&](unsigned i, HVRange* r) {
    HVAttributeValue v = ts.attributeAtIndexLongestEffectiveRange(HVParagraphStyleAttributeName, i, r, {0, ts.length()});
    return v.objectRef<HVParagraphStyle>();
  };
  HVRange r1, r2, r3;
  ASSERT_TRUE(styleAt(0, &r1));
  EXPECT_DOUBLE_EQ(styleAt(0, &r1)->headIndent(), (4 + 2) * w);
  // Index 7 is in the second line, which starts at 6. Its eight leading columns plus the two extra
  // give 10 * w.
  EXPECT_DOUBLE_EQ(styleAt(7, &r2)->headIndent(), (8 + 2) * w);
  // The three lines at four columns share one style.
  auto shared = styleAt(17, &r3);
  EXPECT_DOUBLE_EQ(shared->headIndent(), (4 + 2) * w);
  // The third line starts at 16 and the text ends at 34, so the run must cover all of the last
  // three lines.
  EXPECT_LE(r3.location, 16u);
  EXPECT_GE(HVMaxRange(r3), 34u);
  globalWrapIndent = saved;
}

TEST_F(LazyWorkTest, RichTextIsNeverProcessedOrColoured) {
  auto doc = HVMake<TextDocument>();
  doc->setFileName("r.c");
  doc->setRichText(true);
  doc->setText(u"int x; /* y */");
  MyTextStorage& ts = *doc->textStorage();
  // Both triggers are pulled on a file named like C source, so only the rich text flag can hold
  // the work back.
  ts.attributesAtIndex(0, nullptr);
  ts.ensureColoringForRange({0, ts.length()});
  EXPECT_FALSE(ts.isBlockProcessed(0));
  EXPECT_FALSE(ts.isBlockColored(0));
  EXPECT_TRUE(ts.attributeAtIndex(HVForegroundColorAttributeName, 0, nullptr).isNone());
}

TEST_F(LazyWorkTest, ReplacingTheWholeTextWithTheSameLengthDoesNotRecolour) {
  auto doc = HVMake<TextDocument>();
  doc->setFileName("s.c");
  doc->setText(u"int x;");
  MyTextStorage& ts = *doc->textStorage();
  ts.ensureColoringForRange({0, ts.length()});
  auto colorAt = [&](unsigned i) { return *ts.attributeAtIndex(HVForegroundColorAttributeName, i, nullptr).color(); };
  HVColor keyword = colorAt(0);
  ts.replaceCharactersInRange({0, 6}, u"/*yz*/");
  // The new text took over the attributes of the first character replaced, so index 4 has the
  // keyword colour of "int" although it is now inside a comment.
  EXPECT_EQ(colorAt(4), keyword);
  // Any other edit of a source file does.
  ts.replaceCharactersInRange({6, 0}, u" ");
  EXPECT_EQ(colorAt(4), *attributesForTokenType(SyntaxComment).get(HVForegroundColorAttributeName)->color());
}

TEST_F(LazyWorkTest, PlainTabStopsFollowThePlainFontsWidthOnly) {
  ZRTabWidth = 8;
  putDefaultValue("PlainTextFont", "Courier");
  putDefaultFloatValue("PlainTextFontSize", 10);
  std::vector<HVTextTab> plain = GenericText::tabStopsArray(false);
  std::vector<HVTextTab> rich = GenericText::tabStopsArray(true);
  ASSERT_EQ(plain.size(), 99u);
  putDefaultFloatValue("PlainTextFontSize", 20);
  std::vector<HVTextTab> wider = GenericText::tabStopsArray(false);
  // Twice the font size gives twice the distance, with one point allowed for rounding.
  EXPECT_NEAR(wider[0].location(), 2 * plain[0].location(), 1.0);
  EXPECT_EQ(GenericText::tabStopsArray(true), rich);
}

}  // namespace
