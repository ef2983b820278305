/*
 * Checks fonts from name lookup through measurement to drawn pixels. Names are first resolved to
 * installed families and shared font objects, then metrics and string widths are compared with
 * each other, and finally text is drawn into an image context and its ink is held against those
 * metrics. The font manager tests cover trait conversion and family listing. Expected sizes are
 * mostly ranges or relations rather than exact numbers, since the real values depend on the fonts
 * installed on the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "DrawingTestSupport.h"
#include "dps/HVFont.h"
#include "dps/HVFontManager.h"
#include "dps/PSOperators.h"

// A font keeps the name and family it was asked for, while installedFamily tells which family
// really draws it. Traits come from the name even for a substitute, so Kaltor-Italic is italic
// though the sans family draws it. Helvetica and Courier are mapped names and do not count as
// substitutes.
TEST(HVFont, NamesMapToInstalledFamilies) {
  struct Case {
    const char* name;
    bool mono, bold, italic;
    const char* family;
    bool substitute = false;
  };
  const Case cases[] = {
      {"Helvetica", false, false, false, "Helvetica"},
      {"Helvetica-Bold", false, true, false, "Helvetica"},
      {"Helvetica-Oblique", false, false, true, "Helvetica"},
      {"Helvetica-BoldOblique", false, true, true, "Helvetica"},
      {"Courier", true, false, false, "Courier"},
      {"Courier-Bold", true, true, false, "Courier"},
      {"Ohlfs", true, false, false, "Ohlfs"},
      // Not installed here: the sans family, keeping the name's traits.
      {"Kaltor", false, false, false, "Kaltor", true},
      {"Kaltor-Italic", false, false, true, "Kaltor", true},
      {"No-Such-Font", false, false, false, "No-Such-Font", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HVRef<HVFont> f = HVFont::fontWithName(c.name, 12);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fontName(), c.name);
    EXPECT_EQ(f->familyName(), c.family);
    EXPECT_EQ(f->installedFamily(), c.mono ? HVFont::monospaceFamily() : HVFont::sansFamily());
    EXPECT_EQ(f->isFixedPitch(), c.mono);
    EXPECT_EQ(f->isBold(), c.bold);
    EXPECT_EQ(f->isItalic(), c.italic);
    EXPECT_EQ(f->isSubstitute(), c.substitute);
  }
  // If both families were the same, the mono column of the table would prove nothing.
  EXPECT_NE(HVFont::sansFamily(), HVFont::monospaceFamily());
  // An installed family is used as it is.
  EXPECT_EQ(HVFont::fontWithName(HVFont::monospaceFamily(), 10)->installedFamily(), HVFont::monospaceFamily());
}

TEST(HVFont, SharedBySizeAndNameWithDefaultSize) {
  // Comparing the references compares objects: the same name and size must hand back one shared
  // font, and another size a different one.
  EXPECT_EQ(HVFont::fontWithName("Helvetica", 12), HVFont::fontWithName("Helvetica", 12));
  EXPECT_NE(HVFont::fontWithName("Helvetica", 12), HVFont::fontWithName("Helvetica", 13));
  // A size of zero or less means the default size and is not an error.
  EXPECT_EQ(HVFont::userFontOfSize(0)->pointSize(), HVFont::kDefaultSize);
  EXPECT_EQ(HVFont::userFixedPitchFontOfSize(-3)->pointSize(), HVFont::kDefaultSize);
  EXPECT_TRUE(HVFont::userFixedPitchFontOfSize(10)->isFixedPitch());
  EXPECT_FALSE(HVFont::userFontOfSize(10)->isFixedPitch());
  HVRef<HVFont> f = HVFont::userFontOfSize(12);
  EXPECT_EQ(f->screenFont(), f);
}

// Bounds are fractions of the point size, so one set of limits serves all three sizes. The
// descender is negative, measured downwards from the baseline, which is why line height is
// compared with ascender minus descender.
TEST(HVFont, MetricsAreSane) {
  for (const char* name : {"Helvetica", "Courier", "Helvetica-Bold"}) {
    for (double size : {9.0, 12.0, 24.0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
      HVRef<HVFont> f = HVFont::fontWithName(name, size);
      EXPECT_GT(f->ascender(), size * 0.6);
      EXPECT_LT(f->ascender(), size * 1.3);
      EXPECT_LT(f->descender(), 0);
      EXPECT_GT(f->descender(), -size * 0.5);
      // The line may add leading, so it can exceed the glyph extent but must not fall below it.
      EXPECT_GE(f->lineHeight(), f->ascender() - f->descender());
      EXPECT_LT(f->lineHeight(), size * 1.8);
      EXPECT_GE(f->maximumAdvancement().width, f->advancementForGlyph('W').width);
      EXPECT_GT(f->advancementForGlyph('i').width, 0);
      EXPECT_EQ(f->widthOfString(""), 0);
    }
  }
  HVRef<HVFont> mono = HVFont::userFixedPitchFontOfSize(12);
  double i = mono->advancementForGlyph('i').width;
  // Exact equality is meant here: in a fixed-pitch font narrow, wide and accented glyphs share one
  // advance, and string widths are plain multiples of it.
  EXPECT_EQ(i, mono->advancementForGlyph('W').width);
  EXPECT_EQ(i, mono->maximumAdvancement().width);
  EXPECT_EQ(mono->widthOfString("iiWW"), 4 * i);
  EXPECT_EQ(mono->advancementForGlyph(U'é').width, i);
  // The UTF-16 and UTF-8 overloads must agree, also where a character takes two bytes in UTF-8.
  EXPECT_EQ(mono->widthOfString(u"déjà"), mono->widthOfString("déjà"));
  // Malformed bytes are measured, not refused.
  EXPECT_GT(mono->widthOfString(std::string("a\xff" "b")), 0);

  HVRef<HVFont> sans = HVFont::userFontOfSize(12);
  EXPECT_LT(sans->advancementForGlyph('i').width, sans->advancementForGlyph('W').width);
  HVRef<HVFont> bold = HVFont::fontWithName("Helvetica-Bold", 12);
  // Equality is allowed because a bold face need not be wider than the regular one.
  EXPECT_GE(bold->widthOfString("Brimwork project"), sans->widthOfString("Brimwork project"));
  EXPECT_GT(sans->widthOfString("WWW"), sans->widthOfString("iii"));
}

// Conversions work on the font's name and must pick the suffix each family uses: an italic
// Helvetica or Courier is Oblique, whereas Times-Roman loses its Roman and becomes Times-Italic.
// Changing family or size keeps the traits already there.
TEST(HVFontManager, ConvertsTraitsSizesAndFamilies) {
  HVFontManager& fm = HVFontManager::sharedFontManager();
  EXPECT_EQ(&fm, &HVFontManager::sharedFontManager());
  HVRef<HVFont> plain = HVFont::fontWithName("Helvetica", 12);
  struct Case {
    HVRef<HVFont> font;
    const char* name;
  };
  HVRef<HVFont> bold = fm.convertFontToHaveTrait(plain, HVBoldFontMask);
  const Case cases[] = {
      {bold, "Helvetica-Bold"},
      {fm.convertFontToHaveTrait(bold, HVItalicFontMask), "Helvetica-BoldOblique"},
      {fm.convertFontToNotHaveTrait(bold, HVBoldFontMask), "Helvetica"},
      {fm.convertFontToHaveTrait(HVFont::fontWithName("Times-Roman", 12), HVItalicFontMask), "Times-Italic"},
      {fm.convertFontToHaveTrait(HVFont::fontWithName("Courier", 12), HVItalicFontMask), "Courier-Oblique"},
      {fm.convertFontToFamily(bold, "Courier"), "Courier-Bold"},
      {fm.convertFontToSize(bold, 14), "Helvetica-Bold"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.font->fontName(), c.name);
  EXPECT_EQ(fm.convertFontToSize(bold, 14)->pointSize(), 14);
  // Converting twice gives the same object as before, so converted fonts come from the shared set
  // too.
  EXPECT_EQ(fm.convertFontToHaveTrait(plain, HVBoldFontMask), bold);  // shared fonts

  // The panel's change, applied by whoever receives changeFont:.
  EXPECT_EQ(fm.convertFont(plain), plain);
  // Until a conversion is installed convertFont returns its argument, as the line above checks.
  // This one ignores the old size and sets 20.
  fm.setConversion([&](const HVRef<HVFont>& f) { return fm.convertFontToSize(f, 20); });
  EXPECT_EQ(fm.convertFont(bold)->pointSize(), 20);
  // The manager is shared by the whole process, so the conversion is cleared; left in place it
  // would hold a reference to this test's local fm.
  fm.setConversion({});
  // The second argument marks the selection as holding several fonts, which isMultiple reports.
  fm.setSelectedFont(bold, true);
  EXPECT_EQ(fm.selectedFont(), bold);
  EXPECT_TRUE(fm.isMultiple());
}

// Text drawn at a baseline leaves ink where its metrics say, upright in
// both y-up and flipped spaces.
TEST(HVFont, ShownTextInksItsRectangle) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "y-up");
    auto ctx = HVGraphicsContext::imageContext(120, 40, flipped);
    // The PS calls and font->set() below act on the current context, so the guard must be alive
    // before them.
    HVFocusGuard focus(ctx);
    HVRef<HVFont> font = HVFont::userFontOfSize(12);
    font->set();
    PSsetgray(0);
    PSmoveto(10, 20);
    PSshow("Hello, Wq");
    // The same font measures and draws, so the advance of the current point can be held to 1e-9
    // although the ink gets a pixel of slack.
    double width = font->widthOfString("Hello, Wq");
    // The current point moves past the text.
    EXPECT_NEAR(ctx->currentPoint().x, 10 + width, 1e-9);
    EXPECT_EQ(ctx->currentPoint().y, 20);

    HVRect ink = inkBounds(ctx->surface());
    ASSERT_FALSE(HVIsEmptyRect(ink));
    // User y 20 is row 20 in a flipped space and row 40 - 20 in a y-up one. Both are 20 at this
    // height, so the checks below hold for either orientation.
    double baselineY = flipped ? 20 : 40 - 20;  // device rows
    EXPECT_GE(HVMinX(ink), 10 - 1);
    EXPECT_LE(HVMaxX(ink), 10 + width + 1);
    // Guards against a few stray pixels passing the bounds checks: the ink has to span most of the
    // measured width.
    EXPECT_GT(HVWidth(ink), width * 0.8);
    EXPECT_GE(HVMinY(ink), baselineY - font->ascender() - 1);
    EXPECT_LE(HVMaxY(ink), baselineY - font->descender() + 1);
    // Upright: the capitals stand above the baseline, only "q" and "," go below.
    EXPECT_LT(HVMinY(ink), baselineY - 6);
    EXPECT_LT(HVMaxY(ink) - baselineY, 4);
  }
}

// Offsets are indexed by UTF-16 unit, with one more entry for the end of the text. Here a is unit
// 0, b is 1, the pair is 2 and 3, and c is 4, so five units give six offsets and the last is the
// full width.
TEST(HVFont, OffsetsOfPositionsAlongALine) {
  HVRef<HVFont> mono = HVFont::userFixedPitchFontOfSize(12);
  double a = mono->advancementForGlyph('x').width;
  std::u16string text = u"ab\U0001F600c";  // a surrogate pair at 2-3
  std::vector<double> mo = mono->offsetsOfString(text);
  ASSERT_EQ(mo.size(), text.size() + 1);
  EXPECT_EQ(mo[0], 0);
  EXPECT_EQ(mo[1], a);
  EXPECT_EQ(mo[2], 2 * a);
  EXPECT_EQ(mo[3], mo[2]);  // inside the pair
  // The pair must advance, but by how much is left open, as its glyph need not have the
  // fixed-pitch width.
  EXPECT_GT(mo[4], mo[2]);
  EXPECT_EQ(mo[5], mono->widthOfString(text));

  HVRef<HVFont> sans = HVFont::userFontOfSize(12);
  std::u16string word = u"Wilhelm";
  std::vector<double> so = sans->offsetsOfString(word);
  for (std::size_t i = 1; i < so.size(); ++i) EXPECT_GT(so[i], so[i - 1]) << i;
  // One unit of tolerance lets the first letter's advance inside a word differ slightly from its
  // advance alone.
  EXPECT_NEAR(so[1], sans->advancementForGlyph('W').width, 1);
  EXPECT_EQ(so.back(), sans->widthOfString(word));
  // Empty text still has one position, its start.
  EXPECT_EQ(sans->offsetsOfString(u""), std::vector<double>{0});
}

TEST(HVFontManager, ListsInstalledFamiliesAndTheirFaces) {
  HVFontManager& fm = HVFontManager::sharedFontManager();
  auto families = fm.availableFontFamilies();
  auto has = [&](const std::string& f) { return std::find(families.begin(), families.end(), f) != families.end(); };
  EXPECT_TRUE(has(HVFont::sansFamily()));
  EXPECT_TRUE(has(HVFont::monospaceFamily()));
  EXPECT_FALSE(has("Monospace"));  // fontconfig's aliases are not families of their own
  EXPECT_FALSE(has("Sans"));
  // The order ignores case. The lambda takes its strings by value because it lowers them in place,
  // and the cast to unsigned char keeps tolower defined for bytes above 127.
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end(), [](std::string a, std::string b) {
    for (auto* s : {&a, &b})
      for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a < b;
  }));

  // Faces are listed as trait masks in this order: plain, bold, italic, then both. The comparison
  // is on the whole vector, so a changed order fails as well.
  const std::vector<unsigned> all = {0, HVBoldFontMask, HVItalicFontMask, HVBoldFontMask | HVItalicFontMask};
  EXPECT_EQ(fm.availableFacesOfFamily(HVFont::sansFamily()), all);
  // Mapped and unknown names have the faces of the family that draws them.
  EXPECT_EQ(fm.availableFacesOfFamily("Courier"), fm.availableFacesOfFamily(HVFont::monospaceFamily()));
  // An unknown family does not give an empty list, since the sans family stands in for it.
  EXPECT_EQ(fm.availableFacesOfFamily("No Such Family"), fm.availableFacesOfFamily(HVFont::sansFamily()));
}
