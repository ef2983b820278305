/*
 * Tests how GenericText matches brackets, scans for quotes and comments, flashes an opener that is
 * out of view, and autoscrolls during a drag. The scanning tests call static functions on a plain
 * string source, while the others drive a view that records its messages and beeps. The flash and
 * autoscroll tests also need a window, a scroll view and the fixture's application and clock.
 */
#include <gtest/gtest.h>

#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVString.h"

namespace {

struct Text : CharacterSource {
  std::u16string s;
  explicit Text(std::u16string t) : s(std::move(t)) {}
  // Answers -1 outside the string. Units are widened from char16_t to int, so 0xFFFF comes back as
  // 65535 and can't be mistaken for the end.
  int getCharacterAtPosition(long p) const override {
    return p < 0 || p >= static_cast<long>(s.size()) ? -1 : s[static_cast<std::size_t>(p)];
  }
};

// A view 2000 points tall that keeps messages and beeps in lists for the tests to compare.
class Viewed : public GenericText {
 public:
  Viewed() : GenericText(HVMakeRect(0, 0, 300, 2000)) {
    // The ring's member initializer has already run when the constructor body starts, so there is
    // an object to pass here.
    setKillRing(ring.get());
    setFlashDelay(0);
  }
  void showMessage(const std::string& m) override { messages.push_back(m); }
  void beep(const std::string& m) override { beeps.push_back(m); }
  HVRef<KillRing> ring = HVMake<KillRing>();
  std::vector<std::string> messages, beeps;
};

TEST(Brackets, MatchesPastStringsCommentsAndCharacterConstants) {
  // Going forward, the wanted value is the position just past the closer: in the first case the
  // real closer is at 8, so 9. Going backward it is the opener's own position: from 6, the end of
  // the text, the answer is 1.
  struct Case {
    const char* name;
    std::u16string text;
    long position;
    bool forward;
    long want;
  } cases[] = {
      {"string holding a parenthesis", u"f(x, \")\")", 1, true, 9},
      {"character constant holding one", u"f(')')", 1, true, 6},
      {"backwards over a character constant", u"f(')')", 6, false, 1},
      {"nested", u"{ [ ( ) ] }", 0, true, 11},
      {"a byte of 0xFF is text, not the end", u"(\u00ff)", 0, true, 3},
      {"a unit of 0xFFFF too", u"(\uffff)", 0, true, 3},
      {"an ender first answers at once", u") x", 0, true, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GenericText::matchCharAtPosition(c.position, c.forward, true, nullptr, nullptr, Text(c.text)), c.want)
        << c.name;
}

TEST(Brackets, MismatchReportsBothPositions) {
  long u1, u2;
  EXPECT_EQ(GenericText::matchCharAtPosition(1, true, true, &u1, &u2, Text(u"a(b[c)d]e")), -1);
  // The closer at 5 meets the innermost open bracket, the [ at 3, rather than the ( at 1 where the
  // scan began. The closer is reported first, then the opener.
  EXPECT_EQ(u1, 5);
  EXPECT_EQ(u2, 3);
  auto v = HVMake<Viewed>();
  v->setString(u"a(b[c)d]e");
  v->setSelectedRange(1, 1);
  v->selectToMatchingParen(nullptr);
  EXPECT_EQ(v->beeps, std::vector<std::string>{"Mismatched parenthesis."});
  // Even on a mismatch the selection grows to cover 1 through 5, ending with the closer that
  // didn't fit.
  EXPECT_EQ(v->selectedRange(), (HVRange{1, 5}));
}

TEST(Brackets, NestingDeeperThanTheStackIsRefused) {
  // Exactly kMatchStackSize openers still match, giving the position past the last closer. With 50
  // more the answer is -1, although the text is balanced.
  std::u16string deep(GenericText::kMatchStackSize, u'(');
  deep += std::u16string(GenericText::kMatchStackSize, u')');
  EXPECT_EQ(GenericText::matchCharAtPosition(0, true, true, nullptr, nullptr, Text(deep)),
            static_cast<long>(deep.size()));
  std::u16string deeper(GenericText::kMatchStackSize + 50, u'(');
  deeper += std::u16string(GenericText::kMatchStackSize + 50, u')');
  EXPECT_EQ(GenericText::matchCharAtPosition(0, true, true, nullptr, nullptr, Text(deeper)), -1);
}

TEST(Brackets, InstanceMatchAndNames) {
  auto v = HVMake<Viewed>();
  v->setString(u"{ }");
  // On an opener the answer is past its closer (3), on a closer it is the opener itself (0), and
  // on the space between it is -1.
  EXPECT_EQ(v->matchCharAtPosition(0), 3);
  EXPECT_EQ(v->matchCharAtPosition(2), 0);
  EXPECT_EQ(v->matchCharAtPosition(1), -1);
  EXPECT_EQ(GenericText::nameForChar('['), "bracket");
  EXPECT_EQ(GenericText::nameForChar(')'), "parenthesis");
  EXPECT_EQ(GenericText::nameForChar('{'), "brace");
  EXPECT_EQ(GenericText::nameForChar('x'), "UNKNOWN");
}

TEST(Brackets, ScannersSkipCommentsWhenAsked) {
  // The slash at 3 shares its star with the comment's opening, so it doesn't close the comment.
  // Skipping therefore passes the b at 5 and finds c; without skipping, b is found first.
  Text t(u"a/*/ b */c");
  long p = 0;
  EXPECT_EQ(GenericText::nextMatchCharacter(&p, t, true, "bc"), 'c');
  p = 0;
  EXPECT_EQ(GenericText::nextMatchCharacter(&p, t, false, "bc"), 'b');
  // Scanning back from y must pass over the parenthesis at 6, which lies in a line comment, and
  // stop at the one at 1.
  Text line(u"x(\n// (\ny");
  p = 8;
  EXPECT_EQ(GenericText::prevMatchCharacter(&p, line, true, "(", false), '(');
  EXPECT_EQ(p, 1);
  // With the last argument true, a comment still open at the starting position stops the scan at
  // its slash, at 3, before the parenthesis at 0 is reached.
  Text open(u"(a /* b");
  p = 7;
  EXPECT_EQ(GenericText::prevMatchCharacter(&p, open, true, "(", true), '/');
  EXPECT_EQ(p, 3);
}

TEST(Brackets, QuoteAndCommentScanOfALine) {
  // The results are 2 inside a line comment, 1 inside an open quote and 0 outside both. For a
  // quote the start is the quote mark (4); for // it is the second slash (8). Start is compared
  // only when the result isn't 0.
  struct Case {
    std::u16string line;
    int want;
    long start;
  } cases[] = {{u"x = 1; // yz", 2, 8}, {u"s = \"abc", 1, 4}, {u"/* a **/ xy", 0, -1}, {u"c = 'x", 1, 4}};
  for (const auto& c : cases) {
    long start = -1;
    EXPECT_EQ(GenericText::isInQuoteOrComment(c.line, static_cast<long>(c.line.size()), &start), c.want)
        << HVUTF8FromUTF16(c.line);
    if (c.want) {
      EXPECT_EQ(start, c.start) << HVUTF8FromUTF16(c.line);
    }
  }
}

class FlashTest : public PanelorTest {};

TEST_F(FlashTest, AnOpenerOutOfViewShowsItsLineVerbatim) {
  // Percent signs must come through as plain text, not as format directives. When the opener
  // stands alone on its line, the line before it is shown too, joined by a tab.
  struct Case {
    std::u16string first;
    std::string message;
  } cases[] = {{u"int f() { printf(\"%s %n %d\");", "int f() { printf(\"%s %n %d\");"},
               {u"if (x % 2)\n{", "if (x % 2)\t{"}};
  for (const auto& c : cases) {
    auto window = HVMake<HVWindow>(HVMakeRect(0, 0, 300, 100), HVTitledWindowMask);
    auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 300, 100));
    auto v = HVMake<Viewed>();
    std::u16string text = c.first + u"\n";
    // Sixty filler lines push the opener out of the 100-point window once the view scrolls to the
    // closing brace; the check on visibleRect makes sure of that.
    for (int i = 0; i < 60; ++i) text += u"  x = 1;\n";
    text += u"}";
    v->setString(text);
    scroll->setDocumentView(v);
    window->contentView()->addSubview(scroll);
    v->setSel(static_cast<long>(text.size()));
    v->scrollSelToVisible();
    ASSERT_GT(v->visibleRect().origin.y, 0);
    v->flashMatchingParen();
    ASSERT_EQ(v->messages.size(), 1u);
    EXPECT_EQ(v->messages[0], c.message);
    // The caret must be back after the closing brace once the flash is over.
    EXPECT_EQ(v->selectedRange(), (HVRange{static_cast<unsigned>(text.size()), 0}));
  }
}

TEST_F(FlashTest, AutoscrollEndsWhenTheButtonGoesUp) {
  auto window = HVMake<HVWindow>(HVMakeRect(0, 0, 300, 100), HVTitledWindowMask);
  auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 300, 100));
  auto v = HVMake<Viewed>();
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"line\n";
  v->setString(text);
  scroll->setDocumentView(v);
  window->contentView()->addSubview(scroll);
  auto drag = HVEvent::mouseEvent(HVEventType::LeftMouseDragged, {50, -40}, HVControlKeyMask | HVShiftKeyMask, 0,
                                  window->windowNumber());
  // The drag is taken through the application's queue first, then handed to the view by hand.
  app_->postEvent(drag, true);
  app_->nextEventMatchingMask(HVAnyEventMask, 0, HVDefaultRunLoopMode, true);
  v->mouseDragged(drag.get());
  EXPECT_TRUE(v->isAutoscrolling());
  EXPECT_EQ(HVRunLoop::currentRunLoop()->pendingPerformCount(v.get()), 1u);
  // The button goes up outside the view: nothing is scheduled any more.
  auto up = HVEvent::mouseEvent(HVEventType::LeftMouseUp, {50, -40}, 0, 0, window->windowNumber());
  // Only the application gets this event; the view's mouseUp is not called. The perform already
  // pending has to notice the release when the clock moves on, and not schedule another.
  app_->postEvent(up, true);
  app_->nextEventMatchingMask(HVAnyEventMask, 0, HVDefaultRunLoopMode, true);
  clock_->advance(0.2);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_FALSE(v->isAutoscrolling());
  EXPECT_EQ(HVRunLoop::currentRunLoop()->pendingPerformCount(v.get()), 0u);
}

}  // namespace
