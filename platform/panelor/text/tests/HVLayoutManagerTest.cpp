/*
 * Tests line layout by comparing fragments, glyph positions and sizes with values worked out from
 * one column width and one line height. Laid wires a storage, a layout manager and a container
 * together. Layout happens on demand: a query lays out as far as it needs, and ensureLayoutToEnd()
 * finishes the rest. The later tests rely on this: they edit or jump while the layout is partial,
 * then hold the result against a second layout of the same text. Expected horizontal positions
 * start at 5, the container's padding.
 */
#include <gtest/gtest.h>

#include "dps/HVFont.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVTextContainer.h"
#include "panelor/text/HVTextStorage.h"

namespace {
// Text in the fixed-pitch test font laid out in a container of `width`
// with the usual 5 points of padding.
struct Laid {
  HVRef<HVFont> font = HVFont::fontWithName("Courier", 12);
  HVRef<HVTextStorage> ts;
  HVRef<HVLayoutManager> lm = HVMake<HVLayoutManager>();
  HVRef<HVTextContainer> tc;
  double w, lh;
  explicit Laid(const std::u16string& text, double width = 1000) {
    ts = HVMake<HVTextStorage>(text, HVTextAttributes{{HVFontAttributeName, font}});
    tc = HVMake<HVTextContainer>(HVSize{width, 1e7});
    lm->addTextContainer(tc);
    ts->addLayoutManager(lm);
    // In a fixed-pitch font one letter's width serves for all, so the tests write horizontal
    // positions as multiples of w.
    w = font->advancementForGlyph('n').width;
    // This query already lays out the first line. An empty text has no glyph 0, so a test of one
    // reads the extra line fragment for its height instead.
    lh = lm->lineFragmentRectForGlyphAtIndex(0).size.height;
  }
  // "location+length" of each fragment, laid out to the end.
  std::vector<std::pair<unsigned, unsigned>> fragments() {
    lm->ensureLayoutToEnd();
    std::vector<std::pair<unsigned, unsigned>> out;
    for (std::size_t i = 0; i < lm->numberOfLineFragments(); ++i)
      out.emplace_back(lm->lineFragmentAtIndex(i).location, lm->lineFragmentAtIndex(i).length);
    return out;
  }
};
using Frags = std::vector<std::pair<unsigned, unsigned>>;
}  // namespace

TEST(HVLayoutManager, LineRectsFollowTheFontsLineHeight) {
  Laid t(u"ab\ncd\n");
  EXPECT_GE(t.lh, t.font->lineHeight());
  HVRange r;
  EXPECT_EQ(t.lm->lineFragmentRectForGlyphAtIndex(1, &r), HVMakeRect(0, 0, 1000, t.lh));
  EXPECT_EQ(r, HVMakeRange(0, 3));
  EXPECT_EQ(t.lm->lineFragmentRectForGlyphAtIndex(4, &r), HVMakeRect(0, t.lh, 1000, t.lh));
  EXPECT_EQ(r, HVMakeRange(3, 3));
  // The text has glyphs 0 to 5; an index past them gives an empty rectangle and HVNotFound rather
  // than an exception.
  EXPECT_EQ(t.lm->lineFragmentRectForGlyphAtIndex(6, &r), HVRect{});
  EXPECT_EQ(r, HVMakeRange(HVNotFound, 0));
  // A final newline opens an empty third line without glyphs. It counts in the used height, and
  // the caret at 6, the end of the text, stands in it.
  EXPECT_EQ(t.lm->extraLineFragmentRect(), HVMakeRect(0, 2 * t.lh, 1000, t.lh));
  EXPECT_EQ(t.lm->usedRectForTextContainer(), HVMakeRect(0, 0, 5 + 2 * t.w + 5, 3 * t.lh));
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(4).x, 5 + t.w);
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(4).y, t.lm->lineFragmentAtIndex(1).baseline);
  EXPECT_EQ(t.lm->caretRectForCharacterIndex(6), HVMakeRect(5, 2 * t.lh, 1, t.lh));
  EXPECT_EQ(t.lm->caretRectForCharacterIndex(5), HVMakeRect(5 + 2 * t.w, t.lh, 1, t.lh));
}

TEST(HVLayoutManager, GlyphUnderAPoint) {
  Laid t(u"abc\nde\n");
  struct Case {
    double x, y;
    unsigned glyph, insertion;
  } cases[] = {
      {5 + 1.5 * t.w, t.lh / 2, 1, 2},       // right half of "b"
      {5 + 1.2 * t.w, t.lh / 2, 1, 1},       // left half of "b"
      {0, t.lh / 2, 0, 0},                   // in the padding
      {900, t.lh / 2, 3, 3},                 // past the line: its newline, caret before it
      {5 + 0.2 * t.w, t.lh * 1.5, 4, 4},     // second line
      {5 + 0.2 * t.w, t.lh * 10, 4, 7},      // below the text: in the last line; caret at the end
      {5 + 0.2 * t.w, -5, 0, 0},             // above the text
  };
  for (auto& c : cases) {
    EXPECT_EQ(t.lm->glyphIndexForPoint({c.x, c.y}), c.glyph) << c.x << "," << c.y;
    EXPECT_EQ(t.lm->characterIndexForInsertionAtPoint({c.x, c.y}), c.insertion) << c.x << "," << c.y;
  }
  double frac;
  t.lm->glyphIndexForPoint({5 + 2.25 * t.w, 1}, &frac);
  EXPECT_NEAR(frac, 0.25, 1e-9);
  Laid empty(u"");
  EXPECT_EQ(empty.lm->glyphIndexForPoint({10, 10}), 0u);
  EXPECT_GE(empty.lm->extraLineFragmentRect().size.height, empty.font->lineHeight());
}

TEST(HVLayoutManager, WrappingAtWordsAndCharacters) {
  struct Case {
    std::u16string text;
    double columns;
    Frags frags;
  } cases[] = {
      {u"aaaa bbbb cccc", 10, {{0, 10}, {10, 4}}},
      {u"aaaa bbbb cccc", 9.5, {{0, 10}, {10, 4}}},  // the space hangs past the edge
      {u"aaaa bbbb cccc", 8, {{0, 5}, {5, 5}, {10, 4}}},
      {u"aaaa bbbb cccc", 4, {{0, 5}, {5, 5}, {10, 4}}},  // spaces hang past the edge
      {u"abcdefghij", 4, {{0, 4}, {4, 4}, {8, 2}}},       // one long word: by characters
      {u"ab    cd", 4, {{0, 6}, {6, 2}}},
      {u"aaaa\nbb bb bb\n", 5, {{0, 5}, {5, 6}, {11, 3}}},
  };
  for (auto& c : cases) {
    Laid probe(u"x");
    // Ten points of padding plus the columns; the extra 0.01 keeps rounding from pushing out a
    // word that fits exactly. At 9.5 columns "aaaa bbbb" takes 9 and the space after it hangs
    // over, so the first line holds 10 characters; at 8 the second word does not fit and the break
    // falls at 5.
    Laid t(c.text, 10 + c.columns * probe.w + 0.01);
    EXPECT_EQ(t.fragments(), c.frags) << c.columns;
    EXPECT_EQ(t.lm->lineFragmentAtIndex(1).y, t.lh);
  }
}

TEST(HVLayoutManager, TabsIndentsAndAlignment) {
  Laid t(u"a\tb\tc\n");
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(2).x, 5 + 28);
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(4).x, 5 + 56);

  auto style = HVMake<HVMutableParagraphStyle>();
  style->setTabStops({HVTextTab(HVTabType::Left, 10 * t.w)});
  style->setDefaultTabInterval(4 * t.w);
  style->setHeadIndent(2 * t.w);
  style->setFirstLineHeadIndent(t.w);
  t.ts->addAttribute(HVParagraphStyleAttributeName, style, {0, t.ts->length()});
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(0).x, 5 + t.w);
  // The stop at 10 counts from the start of the fragment's text, not from the indent of one
  // column, so "b" stands at 10 and not 11. It ends at 11, and the next multiple of 4 is 12, where
  // "c" goes.
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(2).x, 5 + 10 * t.w);
  EXPECT_NEAR(t.lm->locationForGlyphAtIndex(4).x, 5 + 12 * t.w, 1e-9);  // after the last stop: every 4

  Laid wrapped(u"aaa bbb", 10 + 5 * t.w + 0.01);
  auto indent = HVMake<HVMutableParagraphStyle>();
  indent->setHeadIndent(t.w);
  wrapped.ts->addAttribute(HVParagraphStyleAttributeName, indent, {0, 7});
  // The break falls after "aaa ", and the wrapped line takes the head indent of one column; "bbb"
  // then ends at column 4 of 5.
  EXPECT_EQ(wrapped.fragments(), (Frags{{0, 4}, {4, 3}}));
  EXPECT_DOUBLE_EQ(wrapped.lm->locationForGlyphAtIndex(4).x, 5 + t.w);

  Laid right(u"abc\n", 105);
  auto r = HVMake<HVMutableParagraphStyle>();
  r->setAlignment(HVTextAlignment::Right);
  right.ts->addAttribute(HVParagraphStyleAttributeName, r, {0, 4});
  // The text area runs from 5 to 100 and the newline takes no room, so three letters flush right
  // start at 100 - 3w. Centred, half of what they leave free of the 95 goes before them.
  EXPECT_NEAR(right.lm->locationForGlyphAtIndex(0).x, 100 - 3 * t.w, 1e-9);
  r = HVMake<HVMutableParagraphStyle>();
  r->setAlignment(HVTextAlignment::Center);
  right.ts->addAttribute(HVParagraphStyleAttributeName, r, {0, 4});
  EXPECT_NEAR(right.lm->locationForGlyphAtIndex(0).x, 5 + (95 - 3 * t.w) / 2, 1e-9);
}

TEST(HVLayoutManager, ControlCharactersAndSurrogatesTakeNoRoomUnlessShown) {
  // The literal is split because "b" is a hex digit: "\x01b" would be read as one escape. The
  // emoji is a surrogate pair, so its halves are 3 and 4, and "c" is 5.
  Laid t(u"a\x01" u"b\U0001F600c");
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(2).x, 5 + t.w);
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(4).x, t.lm->locationForGlyphAtIndex(5).x);
  t.lm->setShowsControlCharacters(true);
  // Switched on, the control character takes the two columns of "^A", and "b" moves from column 1
  // to 3 without any edit of the text.
  EXPECT_DOUBLE_EQ(t.lm->locationForGlyphAtIndex(2).x, 5 + 3 * t.w);  // "^A"
  EXPECT_EQ(t.lm->glyphIndexForCharacterAtIndex(4), 4u);
  EXPECT_EQ(t.lm->characterIndexForGlyphAtIndex(4), 4u);
}

TEST(HVLayoutManager, TheLargestFontOfALineSetsItsHeight) {
  Laid t(u"small BIG\nsmall\n");
  double small = t.lh;
  auto big = HVFont::fontWithName("Courier", 30);
  t.ts->addAttribute(HVFontAttributeName, big, {6, 3});
  EXPECT_GE(t.lm->lineFragmentRectForGlyphAtIndex(0).size.height, big->lineHeight());
  EXPECT_EQ(t.lm->lineFragmentRectForGlyphAtIndex(12).size.height, small);
  // Baselines are measured from the top of their own fragment; otherwise the lower line's would be
  // the larger one.
  EXPECT_GT(t.lm->lineFragmentAtIndex(0).baseline, t.lm->lineFragmentAtIndex(1).baseline);
}

TEST(HVLayoutManager, ALongTextIsLaidOutOnlyAsFarAsAsked) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) text += u"int line = 0;\n";
  Laid t(text);
  HVRange shown = t.lm->glyphRangeForBoundingRect({{0, 0}, {600, 50 * t.lh}});
  // Each line is 14 characters, so 50 lines are 700 glyphs. The bound of 60 leaves the layout some
  // room to run past the rectangle, but not to run through the text.
  EXPECT_EQ(shown, HVMakeRange(0, 50 * 14));
  EXPECT_LT(t.lm->numberOfLineFragments(), 60u);
  EXPECT_FALSE(t.lm->isLayoutComplete());
  HVSize estimate = t.lm->estimatedUsedSize();
  EXPECT_NEAR(estimate.height, 100001 * t.lh, t.lh);
  EXPECT_LT(t.lm->numberOfLineFragments(), 60u);
  EXPECT_EQ(t.lm->glyphIndexForPoint({5, 70000.5 * t.lh}), 70000u * 14);
  EXPECT_EQ(t.lm->usedRectForTextContainer().size.height, 100001 * t.lh);
}

// Edits re-lay out incrementally; the result must equal a layout from scratch.
TEST(HVLayoutManager, IncrementalLayoutAfterEditsEqualsAFreshLayout) {
  struct Edit {
    HVRange range;
    std::u16string text;
  } edits[] = {
      {{45, 0}, u"x"},           {{45, 0}, u"\n"},         {{44, 1}, u""},  // join two lines
      {{40, 12}, u"abc\ndef"},   {{0, 0}, u"start "},      {{0, 1}, u""},
      {{350, 3}, u"tail"},       {{30, 300}, u""},         {{20, 0}, std::u16string(30000, u'y')},
      {{300, 0}, u"aaaa bbbb cccc dddd eeee ffff"},  // wraps into more lines
  };
  std::u16string base;
  for (int i = 0; i < 40; ++i) base += u"line " + std::u16string(static_cast<std::size_t>(i % 7), u'z') + u"\n";
  for (bool whole : {false, true})
  for (auto& e : edits) {
    Laid t(base, 10 + 20 * 7.3);
    // The text has 355 characters, so layout is asked for only up to 177. The edits near the start
    // then fall inside it, {350, 3} is near the end, and {30, 300} reaches from one part into the
    // other. With whole set, the same edits meet a finished layout.
    t.lm->ensureLayoutForCharacterIndex(static_cast<unsigned>(base.size() / 2));  // half laid out
    if (whole) t.lm->ensureLayoutToEnd();
    t.ts->replaceCharactersInRange(e.range, e.text);
    std::u16string after = t.ts->string();
    Laid fresh(after, 10 + 20 * 7.3);
    // Equal lists also mean equal counts, which the indexing below depends on; fragments() has by
    // then laid out both to the end.
    ASSERT_EQ(t.fragments(), fresh.fragments()) << HVStringFromRange(e.range);
    for (std::size_t i = 0; i < fresh.lm->numberOfLineFragments(); ++i)
      ASSERT_DOUBLE_EQ(t.lm->lineFragmentAtIndex(i).y, fresh.lm->lineFragmentAtIndex(i).y) << i;
    EXPECT_EQ(t.lm->extraLineFragmentRect(), fresh.lm->extraLineFragmentRect());
  }
}

TEST(HVLayoutManager, AContainerThatTracksTheViewsWidthReLaysOut) {
  Laid t(u"aaaa bbbb cccc");
  EXPECT_EQ(t.fragments().size(), 1u);
  t.tc->setWidthTracksTextView(true);
  t.tc->textViewFrameSizeChanged({10 + 5 * t.w + 0.01, 100});
  EXPECT_EQ(t.tc->containerSize().width, 10 + 5 * t.w + 0.01);
  // Five columns hold one word and its trailing space. With tracking off again, the wide frame
  // must leave the container, and so the three lines, alone.
  EXPECT_EQ(t.fragments().size(), 3u);
  t.tc->setWidthTracksTextView(false);
  t.tc->textViewFrameSizeChanged({1000, 100});
  EXPECT_EQ(t.fragments().size(), 3u);
}

namespace {
// A storage that gives each block of 1000 characters its attributes the
// first time they are asked for, as the editor's storage colours lazily,
// and reports that as an ordinary attribute edit.
class LazyStorage : public HVTextStorage {
 public:
  using HVTextStorage::HVTextStorage;
  std::vector<bool> done;
  HVRef<HVFont> big = HVFont::fontWithName("Courier", 20);
  HVTextAttributes attributesAtIndex(unsigned i, HVRange* r) const override {
    // The query is const to its callers, but the first one for a block writes attributes, so
    // constness is cast away.
    auto* self = const_cast<LazyStorage*>(this);
    std::size_t block = i / 1000;
    if (self->done.size() <= block) self->done.resize(block + 1, false);
    if (!self->done[block]) {
      // Marked before the attribute is added: adding it can read attributes of the same block
      // again, and with the mark still unset each read would start another.
      self->done[block] = true;
      // Every block makes the word "big" at its start (and its first line) taller.
      unsigned start = static_cast<unsigned>(block * 1000);
      self->addAttribute(HVFontAttributeName, big, {start, std::min(3u, length() - start)});
    }
    return HVTextStorage::attributesAtIndex(i, r);
  }
};
}  // namespace

TEST(HVLayoutManager, AttributesFixedLazilyDuringLayoutAreLaidOutToo) {
  auto small = HVFont::fontWithName("Courier", 12);
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += u"abcdefg ijklmnopq\n";  // 18 a line: blocks start mid-line
  auto lazy = HVMake<LazyStorage>(text, HVTextAttributes{{HVFontAttributeName, small}});
  auto lm = HVMake<HVLayoutManager>();
  lm->addTextContainer(HVMake<HVTextContainer>());
  lazy->addLayoutManager(lm);
  lm->ensureLayoutToEnd();

  // The same attributes given up front.
  auto plain = HVMake<HVTextStorage>(text, HVTextAttributes{{HVFontAttributeName, small}});
  for (unsigned b = 0; b * 1000 < text.size(); ++b)
    plain->addAttribute(HVFontAttributeName, lazy->big, {b * 1000, 3});
  auto ref = HVMake<HVLayoutManager>();
  ref->addTextContainer(HVMake<HVTextContainer>());
  plain->addLayoutManager(ref);
  ref->ensureLayoutToEnd();
  ASSERT_EQ(lm->numberOfLineFragments(), ref->numberOfLineFragments());
  for (std::size_t i = 0; i < ref->numberOfLineFragments(); ++i) {
    EXPECT_EQ(lm->lineFragmentAtIndex(i).height, ref->lineFragmentAtIndex(i).height) << i;
    // A line that grows taller in the middle of layout must push down those after it, which y
    // shows.
    EXPECT_EQ(lm->lineFragmentAtIndex(i).y, ref->lineFragmentAtIndex(i).y) << i;
  }
  // 1000 / 18 is 55 with 10 left over, so the fragment with index 55 holds the start of a taller
  // word, while 54 has none.
  EXPECT_GT(ref->lineFragmentAtIndex(55).height, ref->lineFragmentAtIndex(54).height);  // 1000 lies in line 56
}

TEST(HVLayoutManager, TheSizeEstimateFollowsEditsAheadOfAndInsideTheLayout) {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += u"line\n";
  Laid t(text);
  t.lm->ensureLayoutForCharacterIndex(500);
  double before = t.lm->estimatedUsedSize().height;
  EXPECT_NEAR(before, 2001 * t.lh, 1e-6);
  t.ts->replaceCharactersInRange({5000, 0}, u"\n\n");  // in the part not laid out
  EXPECT_NEAR(t.lm->estimatedUsedSize().height, 2003 * t.lh, 1e-6);
  t.ts->replaceCharactersInRange({10, 0}, u"x\n");  // inside the layout
  EXPECT_NEAR(t.lm->estimatedUsedSize().height, 2004 * t.lh, 1e-6);
  // The two insertions added two characters each, so 6008 was 6004 in the first text, the last
  // place of a five-character line: its newline. Without it two lines become one, and 2004 drops
  // to 2003.
  t.ts->replaceCharactersInRange({6008, 1}, u"y");  // a newline replaced ahead of the layout
  EXPECT_NEAR(t.lm->estimatedUsedSize().height, 2003 * t.lh, 1e-6);
  t.lm->ensureLayoutForCharacterIndex(3000);
  EXPECT_NEAR(t.lm->estimatedUsedSize().height, 2003 * t.lh, 1e-6);
  EXPECT_NEAR(t.lm->usedRectForTextContainer().size.height, 2003 * t.lh, 1e-6);
}

// A query far past what is laid out passes over the paragraphs before it
// with guessed heights; what is then measured or drawn is set for real,
// and once everything is, the layout is the one laying out from the start
// gives.
TEST(HVLayoutManager, JumpsFarAheadPassOverParagraphsAndEndUpExact) {
  struct Case {
    const char* name;
    double width;
    std::u16string (*line)(int);
  } cases[] = {
      {"one line a paragraph", 1000, [](int i) { return u"line " + std::u16string(static_cast<std::size_t>(i % 7), u'x') + u"\n"; }},
      {"paragraphs that wrap", 120,
       [](int i) { return std::u16string(static_cast<std::size_t>(i % 5 == 0 ? 40 : 3), u'w') + u"\n"; }},
  };
  for (const auto& c : cases) {
    std::u16string text;
    for (int i = 0; i < 40000; ++i) text += c.line(i);
    Laid jumped(text, c.width), straight(text, c.width);
    unsigned target = static_cast<unsigned>(text.size() - 30);
    HVRect far = jumped.lm->lineFragmentRectForGlyphAtIndex(target);
    EXPECT_GT(jumped.lm->numberOfGuessedFragments(), 1000u) << c.name;
    EXPECT_FALSE(jumped.lm->isLayoutComplete()) << c.name;
    // The fragment found is real: its glyphs are the line's.
    HVRange r;
    jumped.lm->lineFragmentRectForGlyphAtIndex(target, &r);
    HVRange want;
    straight.lm->lineFragmentRectForGlyphAtIndex(target, &want);
    EXPECT_EQ(r, want) << c.name;
    // Only the height is compared here, as the position still rests on guessed heights above. The
    // whole rectangle is compared further down, once fragments() has laid out everything.
    EXPECT_EQ(far.size.height, straight.lm->lineFragmentRectForGlyphAtIndex(target).size.height) << c.name;
    // Drawing a rectangle far down finds real lines there.
    HVRange shown = jumped.lm->glyphRangeForBoundingRect(HVMakeRect(0, far.origin.y, c.width, 200));
    EXPECT_GT(shown.length, 0u) << c.name;
    EXPECT_EQ(jumped.fragments(), straight.fragments()) << c.name;
    EXPECT_TRUE(jumped.lm->isLayoutComplete()) << c.name;
    EXPECT_EQ(jumped.lm->lineFragmentRectForGlyphAtIndex(target), straight.lm->lineFragmentRectForGlyphAtIndex(target))
        << c.name;
    EXPECT_EQ(jumped.lm->usedRectForTextContainer(), straight.lm->usedRectForTextContainer()) << c.name;
  }
}

// An edit in text passed over, then a jump back: still the exact layout.
TEST(HVLayoutManager, EditsAmongGuessedParagraphsStayExact) {
  std::u16string text;
  for (int i = 0; i < 60000; ++i) text += u"row " + std::u16string(static_cast<std::size_t>(i % 4), u'y') + u"\n";
  Laid jumped(text, 1000), straight(text, 1000);
  jumped.lm->lineFragmentRectForGlyphAtIndex(static_cast<unsigned>(text.size() - 5));
  ASSERT_GT(jumped.lm->numberOfGuessedFragments(), 1000u);
  for (Laid* l : {&jumped, &straight}) {
    // The later position is edited first, so the edit at 10 doesn't shift it. {10, 3} takes out
    // the newline of "row y" and the "ro" after it, which joins two rows.
    l->ts->replaceCharactersInRange({50000, 0}, u"new\nlines\n");
    l->ts->replaceCharactersInRange({10, 3}, u"");
  }
  EXPECT_EQ(jumped.lm->lineFragmentRectForGlyphAtIndex(60000), straight.lm->lineFragmentRectForGlyphAtIndex(60000));
  EXPECT_EQ(jumped.fragments(), straight.fragments());
}
