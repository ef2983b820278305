/*
 * Calls small helper functions for coloured strings, text views, view geometry and logging on
 * objects built in each test, and compares the results with exact values. The text view cases
 * share one three-line string, so positions and line numbers can be checked against each other in
 * both directions. The geometry cases apply moves and resizes in turn to one view, so each
 * expected frame depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "juxtal/ui/JuxtalUIUtilities.h"
#include "plinthar/HVLog.h"

using namespace juxtal;

TEST(JuxtalUIUtilities, ColouredStrings) {
  struct Case {
    HVRef<HVAttributedString> s;
    HVColor colour;
  } cases[] = {{gray("g"), HVColor::darkGrayColor()},
               {black("b"), HVColor::blackColor()},
               {red("r"), HVColor::redColor()},
               {reddish("x"), HVColor::colorWithCalibratedRed(0.698, 0, 0)}};
  for (const auto& c : cases) {
    HVAttributeValue v = c.s->attributeAtIndex(HVForegroundColorAttributeName, 0, nullptr);
    ASSERT_TRUE(v.color());
    EXPECT_EQ(*v.color(), c.colour);
    EXPECT_TRUE(c.s->attributeAtIndex(HVFontAttributeName, 0, nullptr).isNone());
  }
}

TEST(JuxtalUIUtilities, TextViewSelectionAndLines) {
  HVRef<HVTextView> view = HVMake<HVTextView>(HVMakeRect(0, 0, 200, 100));
  view->setString(std::string("one\ntwo\nthree"));
  setSelectionStartEnd(*view, 4, 7);
  EXPECT_EQ(selection(*view), u"two");
  EXPECT_EQ(selectionLength(*view), 3u);
  EXPECT_EQ(selectionStartPos(*view), 4u);
  EXPECT_EQ(selectionEndPos(*view), 7u);
  selectnil(*view);
  EXPECT_EQ(selectionLength(*view), 0u);
  struct Case {
    unsigned position;
    int line;
  } lines[] = {{0, 1}, {3, 1}, {4, 2}, {8, 3}, {99, 3}};
  for (const auto& c : lines) EXPECT_EQ(lineFromCharacterPosition(*view, c.position), c.line) << c.position;
  EXPECT_EQ(characterPositionFromLine(*view, 1), 0u);
  EXPECT_EQ(characterPositionFromLine(*view, 3), 8u);
  EXPECT_EQ(characterPositionFromLine(*view, 9), 13u);
}

TEST(JuxtalUIUtilities, ViewGeometryAndDescriptions) {
  HVRef<HVView> view = HVMake<HVView>(HVMakeRect(10, 20, 30, 40));
  // The origin becomes 11.7, which is expected as 11: the fraction is cut off, not rounded.
  moveBy(*view, 1.7, -2);
  sizeBy(*view, 5, 5);
  EXPECT_EQ(frameString(*view), "<frame: 11 18 35 45>");
  moveTo(*view, 0, 0);
  sizeTo(*view, 7, 8);
  EXPECT_EQ(view->frame(), HVMakeRect(0, 0, 7, 8));
  EXPECT_EQ(boundsString(*view).rfind("<bounds: 0 0 ", 0), 0u);
  view->addSubview(HVMake<HVView>(HVMakeRect(1, 1, 2, 2)));
  testing::internal::CaptureStdout();
  printDeep(*view, 2);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  <HVView"), std::string::npos);
  EXPECT_NE(out.find("\n     <HVView"), std::string::npos);  // subview three blanks further in
}

TEST(JuxtalUIUtilities, ThresholdLine) {
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  HVAutoreleasePool pool;
  HVAutorelease(HVMake<HVObject>());
  thresholdReached(pool);
  // The sink writes into a local string by reference, so the old one goes back before that string
  // is gone.
  HVSetLogSink(old);
  EXPECT_EQ(log, "Threshold reached: 1 objects\n");
}
