/*
 * Drives a real text view with synthetic keys, clicks and direct commands, then checks its text,
 * selection, delegate calls, frame and drawn pixels. The tests start from makeView(), act through
 * key() or by calling the view, and read the text back as UTF-8. Ranges count UTF-16 units, which
 * for these ASCII texts equal the byte offsets, so expected positions can be counted by hand in
 * the literals. Steps within a test build on the state left by the ones before them, so reordering
 * them changes the expected values. The general pasteboard and the shared font manager outlive a
 * single test.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>

#include "dps/HVFontManager.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVString.h"

namespace {
// The typing attributes are set before the string so that the text comes out in Courier 12; the
// font test below relies on that family and size.
HVRef<HVTextView> makeView(const std::string& text) {
  auto v = HVMake<HVTextView>(HVMakeRect(0, 0, 300, 200));
  v->setTypingAttributes({{HVFontAttributeName, HVFont::fontWithName("Courier", 12)}});
  v->setString(text);
  return v;
}

// The same string is passed for both character arguments, so Control-E arrives as the letter "e"
// with a flag and not as a control character. The key bindings have to combine letter and flags
// themselves.
void key(HVTextView& v, const std::string& chars, unsigned flags = 0) {
  auto e = HVEvent::keyEvent(HVEventType::KeyDown, {0, 0}, flags, 0, 0, chars, chars, false, 0);
  v.keyDown(e.get());
}

std::string text(const HVTextView& v) { return HVUTF8FromUTF16(v.string()); }

const std::string kRight = "\xEF\x9C\x83", kLeft = "\xEF\x9C\x82", kUp = "\xEF\x9C\x80", kDown = "\xEF\x9C\x81";

// Plays the delegate. The view is handed a plain pointer to it, so the test's own reference keeps
// it alive while the view is in use.
class Recorder : public HVObject, public HVTextViewDelegate {
  HV_CLASS(Recorder, HVObject)
 public:
  bool allow = true;
  int changes = 0;
  std::vector<int> ends;
  std::vector<std::string> asked;
  // The request is noted before the answer is given, so refused changes are counted in asked too,
  // while changes counts only what went through.
  bool textViewShouldChangeTextInRange(HVTextView&, const HVRange& r, const std::u16string& s) override {
    asked.push_back(HVStringFromRange(r) + " " + HVUTF8FromUTF16(s));
    return allow;
  }
  void textDidChange(HVTextView&) override { ++changes; }
  void textDidEndEditing(HVTextView&, int movement) override { ends.push_back(movement); }
};
}  // namespace

HV_CLASS_DEFINE(Recorder)

TEST(HVTextView, KeysBecomeCommandsThroughTheKeyBindings) {
  // The steps run on one view, and text and selection are the state after the key. For example {1,
  // 2} covers "el", so typing X turns "hello" into "hXlo" with the caret at 2; the first line is
  // then 10 long, and the second runs from 11 to 17.
  struct Step {
    std::string chars;
    unsigned flags;
    std::string text;
    HVRange selection;
  } steps[] = {
      {kRight, 0, "hello world\nsecond", {1, 0}},
      {kRight, HVShiftKeyMask, "hello world\nsecond", {1, 1}},
      {kRight, HVShiftKeyMask, "hello world\nsecond", {1, 2}},
      {"X", 0, "hXlo world\nsecond", {2, 0}},                // replaces the selection
      {"e", HVControlKeyMask, "hXlo world\nsecond", {10, 0}},  // end of line
      {kDown, 0, "hXlo world\nsecond", {17, 0}},              // past the end of the shorter line
      {"a", HVControlKeyMask, "hXlo world\nsecond", {11, 0}},  // beginning of line
      {kUp, 0, "hXlo world\nsecond", {0, 0}},
      {"\x7f", 0, "hXlo world\nsecond", {0, 0}},              // nothing before: a beep
      {"f", HVAlternateKeyMask, "hXlo world\nsecond", {4, 0}},  // word forward
  };
  auto v = makeView("hello world\nsecond");
  // Printed on failure, to tell which step went wrong.
  int i = 0;
  for (auto& s : steps) {
    key(*v, s.chars, s.flags);
    EXPECT_EQ(text(*v), s.text) << i;
    EXPECT_EQ(v->selectedRange(), s.selection) << i;
    ++i;
  }
  key(*v, "\x7f", HVAlternateKeyMask);  // deletes the word before the caret
  EXPECT_EQ(text(*v), " world\nsecond");
  key(*v, "k", HVControlKeyMask);  // to the end of the line
  EXPECT_EQ(text(*v), "\nsecond");
  key(*v, "k", HVControlKeyMask);  // at the end: the newline
  EXPECT_EQ(text(*v), "second");
  // Return is typed as "\r" but stored as "\n". It leaves the caret at 1, which is why the tab
  // that follows lands in front of "second".
  key(*v, "\r");
  EXPECT_EQ(text(*v), "\nsecond");
  key(*v, "\t");
  EXPECT_EQ(text(*v), "\n\tsecond");
  v->setSelectedRange({0, 0});
  key(*v, ">", HVAlternateKeyMask);
  // The end of the text: a newline, a tab and six letters make 8.
  EXPECT_EQ(v->selectedRange(), HVMakeRange(8, 0));
  // Shift with the left arrow keeps the end at 8 fixed and moves the start to 7, then 6. The
  // delete then removes the two selected letters and not just one.
  key(*v, kLeft, HVShiftKeyMask);
  key(*v, kLeft, HVShiftKeyMask);
  EXPECT_EQ(v->selectedRange(), HVMakeRange(6, 2));
  key(*v, "\x7f");
  EXPECT_EQ(text(*v), "\n\tseco");
}

// The delegate is asked before a change and told after it, so a refusal must leave both the text
// and the count of changes as they were.
TEST(HVTextView, TheDelegateMayRefuseAndIsToldOfChanges) {
  auto v = makeView("abc");
  auto d = HVMake<Recorder>();
  v->setDelegate(d.get());
  v->setSelectedRange({1, 1});
  v->insertText("XY");
  EXPECT_EQ(text(*v), "aXYc");
  // The question names the range about to be replaced, in the old text, and the new string.
  EXPECT_EQ(d->asked, (std::vector<std::string>{"{1, 1} XY"}));
  EXPECT_EQ(d->changes, 1);
  d->allow = false;
  v->insertText("Z");
  // Deleting goes through the same question as typing, so it is refused as well.
  v->deleteBackward(nullptr);
  EXPECT_EQ(text(*v), "aXYc");
  EXPECT_EQ(d->changes, 1);
  // A view that is not editable changes nothing and asks nobody.
  d->allow = true;
  v->setEditable(false);
  v->insertText("Q");
  EXPECT_EQ(text(*v), "aXYc");
  // Three questions: XY, Z and the deletion. The Q typed into the view that is not editable added
  // none.
  EXPECT_EQ(d->asked.size(), 3u);
  // The selection is clamped to the text.
  v->setSelectedRange({50, 3});
  // The text "aXYc" is 4 long, so location 50 becomes 4 with nothing left to select; below, {2, 9}
  // keeps its start and is cut to length 2.
  EXPECT_EQ(v->selectedRange(), HVMakeRange(4, 0));
  v->setSelectedRange({2, 9});
  EXPECT_EQ(v->selectedRange(), HVMakeRange(2, 2));
}

// As a field editor the view reports the key that ended editing and inserts no character for it.
TEST(HVTextView, AFieldEditorEndsOnReturnAndTab) {
  auto v = makeView("name");
  auto d = HVMake<Recorder>();
  v->setDelegate(d.get());
  v->setFieldEditor(true);
  v->setSelectedRange({4, 0});
  key(*v, "\r");
  key(*v, "\t");
  // Backtab is the tab character with Shift held; only the flag tells it from Tab.
  key(*v, "\t", HVShiftKeyMask);
  EXPECT_EQ(text(*v), "name");
  EXPECT_EQ(d->ends, (std::vector<int>{HVTextViewDelegate::Return, HVTextViewDelegate::Tab,
                                       HVTextViewDelegate::Backtab}));
  // The explicit command still inserts a newline in a field editor. The caret has stayed at 4, so
  // it goes at the end.
  v->insertNewlineIgnoringFieldEditor(nullptr);
  EXPECT_EQ(text(*v), "name\n");
}

TEST(HVTextView, CopyAndPasteKeepRichAttributes) {
  auto v = makeView("red plain");
  v->setTextColor(HVColor::redColor(), {0, 3});
  v->setSelectedRange({0, 3});
  v->copy(nullptr);
  // The copy also offers a plain string, so a reader that knows no attributes still gets the text.
  EXPECT_EQ(HVPasteboard::generalPasteboard()->stringForType(), std::optional<std::string>("red"));
  v->setSelectedRange({9, 0});
  v->paste(nullptr);
  EXPECT_EQ(text(*v), "red plainred");
  // The pasted letters occupy 9 to 11, so index 10 lies inside them and shows that the red came
  // along from the pasteboard.
  EXPECT_EQ(*v->textStorage()->attributeAtIndex(HVForegroundColorAttributeName, 10, nullptr).color(),
            HVColor::redColor());
  EXPECT_EQ(v->selectedRange(), HVMakeRange(12, 0));
  v->setRichText(false);
  v->setSelectedRange({0, 3});
  // Cutting replaces what the earlier copy left on the pasteboard, this time from a view that is
  // no longer rich.
  v->cut(nullptr);
  EXPECT_EQ(text(*v), " plainred");
  v->setSelectedRange({0, 0});
  v->paste(nullptr);  // plain: the typing attributes, not the copied ones
  EXPECT_EQ(text(*v), "red plainred");
}

TEST(HVTextView, ClicksPlaceTheCaretAndTheViewFollowsItsText) {
  auto v = makeView("abc\ndef\nghi");
  // Index 5 is the "e" of "def": "abc" and its newline take 0 to 3.
  HVRect line2 = v->layoutManager()->lineFragmentRectForGlyphAtIndex(5);
  // The event does not carry view coordinates, so the point is converted first. The check below
  // passes the same point unconverted, since characterIndexForPoint works in the view's own
  // coordinates.
  HVPoint at = v->convertPointToView({5 + 7.3 * 1.6, line2.origin.y + 2}, nullptr);
  auto e = HVEvent::mouseEvent(HVEventType::LeftMouseDown, at, 0, 0, 0, 1);
  v->mouseDown(e.get());
  // The exact index depends on the font's metrics. It is therefore compared with the view's own
  // hit test, then bounded to 4 to 6, the positions before the three letters of the second line.
  EXPECT_EQ(v->selectedRange().location, v->characterIndexForPoint({5 + 7.3 * 1.6, line2.origin.y + 2}));
  EXPECT_GE(v->selectedRange().location, 4u);
  EXPECT_LE(v->selectedRange().location, 6u);
  // The last argument is the click count; 2 selects the word instead of placing a caret.
  auto dbl = HVEvent::mouseEvent(HVEventType::LeftMouseDown, at, 0, 0, 0, 2);
  v->mouseDown(dbl.get());
  EXPECT_EQ(v->selectedRange(), HVMakeRange(4, 3));  // the word

  v->sizeToFit();
  EXPECT_DOUBLE_EQ(v->frame().size.height, 3 * line2.size.height);
  v->setSelectedRange({11, 0});
  v->insertText("\nj");
  // The view grew by one line from the edit alone, without a second sizeToFit().
  EXPECT_DOUBLE_EQ(v->frame().size.height, 4 * line2.size.height);
}

TEST(HVTextView, ViewsSharingAStorageAllRedisplayAfterAnEdit) {
  auto a = makeView("shared");
  auto b = HVMake<HVTextView>(HVMakeRect(0, 0, 100, 100));
  // From here both views show one storage, each through its own layout manager, hence the count of
  // 2 at the end.
  b->replaceTextStorage(HVRef<HVTextStorage>(a->textStorage()));
  EXPECT_EQ(text(*b), "shared");
  // Cleared first, so that the mark found later can only come from the edit made through the other
  // view.
  b->setNeedsDisplay(false);
  EXPECT_FALSE(b->needsDisplay());
  a->setSelectedRange({6, 0});
  a->insertText("!");
  EXPECT_TRUE(b->needsDisplay());
  EXPECT_EQ(text(*b), "shared!");
  EXPECT_EQ(a->textStorage()->layoutManagers().size(), 2u);
}

TEST(HVTextView, DrawsColouredTextSelectionAndCaret) {
  auto v = makeView("int x = 1; // note\nreturn x;\n");
  // Offsets in the text: "int" is 0 to 2, the comment 11 to 17, its newline 18, and "return" 19 to
  // 24.
  v->setTextColor(HVColor::blueColor(), {0, 3});
  v->setTextColor(HVColor::redColor(), {11, 7});
  v->setTextContainerInset({4, 4});
  v->setSelectedRange({19, 6});
  auto ctx = HVGraphicsContext::imageContext(300, 60, true);
  {
    HVFocusGuard focus(ctx);
    v->drawRect(HVMakeRect(0, 0, 300, 60));
  }
  ctx->writePNG(std::string(BW_BIN_DIR) + "/../text-view.png");
  // Drawing may still be pending in cairo; it has to reach the surface before the bytes are read
  // directly.
  cairo_surface_flush(ctx->surface());
  // The selection's grey lies behind "return".
  HVRect sel = v->layoutManager()->rectsForCharacterRange({19, 6})[0];
  const unsigned char* data = cairo_image_surface_get_data(ctx->surface());
  int stride = cairo_image_surface_get_stride(ctx->surface());
  auto px = [&](int x, int y) {
    // Four bytes a pixel, with blue first on a little-endian machine; they are picked in reverse
    // to give red, green, blue.
    const unsigned char* p = data + y * stride + 4 * x;
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  auto grey = px(static_cast<int>(sel.origin.x + 5), static_cast<int>(sel.origin.y + 5));
  EXPECT_NEAR(grey[0], 170, 3);
  // Equal red and blue tell a neutral grey from a tinted highlight.
  EXPECT_EQ(grey[0], grey[2]);
}

TEST(HVTextView, TheFontPanelsChangeAppliesToTheSelection) {
  auto v = makeView("one two");
  auto& fm = HVFontManager::sharedFontManager();
  // The conversion stands in for the user's choice in the font panel; changeFont() applies it to
  // the fonts in the text.
  fm.setConversion([&](const HVRef<HVFont>& f) { return fm.convertFontToHaveTrait(f, HVBoldFontMask); });
  v->setSelectedRange({4, 3});
  v->changeFont(nullptr);
  auto fontAt = [&](unsigned i) {
    return v->textStorage()->attributeAtIndex(HVFontAttributeName, i, nullptr).object<HVFont>();
  };
  EXPECT_FALSE(fontAt(0)->isBold());
  EXPECT_TRUE(fontAt(5)->isBold());
  // Only the trait changed: the bold font is still of the old family.
  EXPECT_EQ(fontAt(5)->familyName(), "Courier");
  v->setRichText(false);  // plain text: all of it
  v->setSelectedRange({0, 0});
  v->changeFont(nullptr);
  EXPECT_TRUE(fontAt(0)->isBold());
  v->setUsesFontPanel(false);
  fm.setConversion([&](const HVRef<HVFont>& f) { return fm.convertFontToSize(f, 30); });
  v->changeFont(nullptr);
  // With the font panel switched off changeFont() does nothing, so the size stays 12 and not 30.
  EXPECT_EQ(fontAt(0)->pointSize(), 12);
  // The manager is shared, and the conversion refers to this test's locals; it must not stay
  // installed after the test returns.
  fm.setConversion(nullptr);
}

namespace {
// The pixels of a context's image.
std::vector<unsigned char> pixels(HVGraphicsContext& ctx) {
  cairo_surface_flush(ctx.surface());
  const unsigned char* data = cairo_image_surface_get_data(ctx.surface());
  int stride = cairo_image_surface_get_stride(ctx.surface());
  // Returns a copy, because the buffer belongs to the surface and fullRedraw() drops its context
  // on return. Any row padding is included, so only images of the same size and format can be
  // compared.
  return {data, data + stride * cairo_image_surface_get_height(ctx.surface())};
}
}  // namespace

// The screen image is kept from step to step and only the marked rectangle is repainted. A line
// that changed without being marked keeps its old pixels and differs from a full redraw.
TEST(HVTextView, AfterAChangeOnlyItsLinesAreMarkedAndDrawingThemEqualsAFullRedraw) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + " of the text\n";
  auto v = makeView(lines);
  // Keeps the frame at 400 while lines are added and removed, so the view and the image stay the
  // same size.
  v->setVerticallyResizable(false);
  v->setFrame(HVMakeRect(0, 0, 300, 400));
  v->setTextContainerInset({4, 4});
  auto screen = HVGraphicsContext::imageContext(300, 400, true);
  auto drawMarked = [&] {
    // Read before the mark is cleared, since clearing it loses the rectangle.
    HVRect r = v->invalidRect();
    v->setNeedsDisplay(false);
    if (HVIsEmptyRect(r)) return;
    HVFocusGuard focus(screen);
    screen->gsave();
    // Without the clip, drawing outside the marked rectangle could hide that too little was
    // marked.
    screen->rectClip(r);
    v->drawRect(r);
    screen->grestore();
  };
  auto fullRedraw = [&] {
    auto fresh = HVGraphicsContext::imageContext(300, 400, true);
    HVFocusGuard focus(fresh);
    v->drawRect(v->bounds());
    return pixels(*fresh);
  };
  {
    // The first step needs a complete picture to start from.
    HVFocusGuard focus(screen);
    v->drawRect(v->bounds());
  }
  v->setNeedsDisplay(false);
  double lineHeight = v->layoutManager()->lineFragmentRectForGlyphAtIndex(0).size.height;
  unsigned line5 = static_cast<unsigned>(lines.find("line 5"));
  struct Step {
    const char* what;
    std::function<void()> act;
    bool marksToTheBottom;  // the lines after it moved
  } steps[] = {
      {"caret to line 5", [&] { v->setSelectedRange({line5 + 2, 0}); }, false},
      {"a character typed", [&] { v->insertText("x"); }, false},
      {"a newline typed", [&] { v->insertText("\n"); }, true},
      {"a backspace joining two lines", [&] { v->deleteBackward(nullptr); }, true},
      {"a selection over two lines", [&] { v->setSelectedRange({line5 - 4, 12}); }, false},
      {"the selection typed over", [&] { v->insertText("Q"); }, true},
      {"the colour of a word", [&] { v->setTextColor(HVColor::redColor(), {line5, 4}); }, false},
  };
  for (const Step& s : steps) {
    s.act();
    HVRect marked = v->invalidRect();
    EXPECT_FALSE(HVIsEmptyRect(marked)) << s.what;
    // Line 5 and the lines around it; the lines far below only when they moved.
    if (s.marksToTheBottom)
      EXPECT_GE(HVMaxY(marked), 399) << s.what;
    else
      EXPECT_LE(HVMaxY(marked), 4 + 8 * lineHeight) << s.what;
    drawMarked();
    EXPECT_TRUE(pixels(*screen) == fullRedraw()) << s.what << ": what was drawn differs from a full redraw";
  }
}
