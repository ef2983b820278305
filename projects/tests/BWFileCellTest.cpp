// The browser's cells as drawn: the arrow of a source file in the colour of
// its index state, declarations in the oblique font, missing entries.
#include "projects/tests/ProjectTestSupport.h"

#include "dps/HVImage.h"
#include "panelor/text/view/HVTextView.h"
#include "projects/BWFileCell.h"
#include "projects/ProjectBrowser.h"

namespace {

// The colour at the middle of the arrow of the cell drawn 180 points wide.
HVColor arrowPixel(BWFileCell* cell) {
  auto image = HVMake<HVImage>(HVSize{180, 18});
  EXPECT_TRUE(image->lockFocus());
  cell->drawInteriorWithFrame(HVRect{{0, 0}, {180, 18}}, nullptr);
  image->unlockFocus();
  HVRef<HVBitmapImageRep> bits = image->bitmapRepresentation();
  return bits ? bits->colorAt(171, 9) : HVColor::clearColor();
}

}  // namespace

TEST_F(ProjectTest, TheArrowOfASourceFileShowsItsIndexState) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  int state = 0;
  pb->setIndexStateSource([&](FileEditor*) { return state; });
  struct Case {
    int state;
    bool leaf;
    const char* colour;  // r, g or y (red and green)
  };
  for (const Case& c : {Case{BWFileCell::Indexed, false, "y"}, Case{BWFileCell::OutOfDate, false, "r"},
                        Case{BWFileCell::BeingLoaded, false, "g"}, Case{BWFileCell::NotIndexed, true, ""}}) {
    SCOPED_TRACE(c.state);
    state = c.state;
    pb->revert(nullptr);
    BWFileCell* greet = pb->cellAt(1, 1);  // greet.c, not selected
    ASSERT_NE(greet, nullptr);
    ASSERT_EQ(greet->title(), "greet.c");
    EXPECT_EQ(greet->indexState(), c.state);
    EXPECT_EQ(greet->isLeaf(), c.leaf);
    HVColor px = arrowPixel(greet);
    bool red = px.redComponent() > 0.6, green = px.greenComponent() > 0.45, blue = px.blueComponent() > 0.4;
    std::string seen = blue ? "" : red && green ? "y" : red ? "r" : green ? "g" : "";
    EXPECT_EQ(seen, c.colour) << px.redComponent() << " " << px.greenComponent() << " " << px.blueComponent();
  }
}

TEST_F(ProjectTest, DeclarationsAreObliqueAndMissingFilesDarkRed) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  auto record = [](const char* name, std::uint32_t kind, unsigned line) {
    auto r = HVMake<BWSymbolRecord>();
    r->name = r->displayName = name;
    r->kind = kind;
    r->fullExtent = r->nameExtent = {"main.c", line, 1, line, 4};
    return r;
  };
  pb->setSymbolSource([&](FileEditor*) {
    return std::vector<HVRef<BWSymbolRecord>>{record("decl", 0x2000020, 1), record("defn", 0x6000020, 3),
                                              record("Cls", 0x2, 5)};
  });
  pb->setIndexStateSource([](FileEditor*) { return 1; });
  pb->revert(nullptr);
  ASSERT_EQ(pb->browser()->path().rfind("/Other Sources/main.c", 0), 0u) << pb->browser()->path();
  BWFileCell* decl = pb->cellAt(0, 2);
  BWFileCell* defn = pb->cellAt(1, 2);
  BWFileCell* cls = pb->cellAt(2, 2);
  ASSERT_TRUE(decl && defn && cls);
  EXPECT_TRUE(decl->isLeaf());
  EXPECT_FALSE(cls->isLeaf()) << "a class holds others";
  if (HVFont::fontWithName("Helvetica-Oblique", 12) && HVFont::fontWithName("Helvetica", 12)) {
    EXPECT_NE(decl->font()->fontName(), defn->font()->fontName()) << "a declaration is oblique";
  }
  // Another order from the Preferences panel: the column is sorted again.
  putDefaultIntValue("BrowserSort", 1);
  pb->resortSymbols();
  EXPECT_EQ(pb->cellAt(0, 2)->title(), "Cls");
  EXPECT_EQ(pb->cellAt(1, 2)->title(), "decl");
  putDefaultIntValue("BrowserSort", 0);
  pb->resortSymbols();
  EXPECT_EQ(pb->cellAt(0, 2)->title(), "decl");
  // A file of the project missing on disk: listed in dark red; edited in dark grey.
  std::remove((dir + "/greet.c").c_str());
  pb->revert(nullptr);
  BWFileCell* greet = pb->cellAt(1, 1);
  ASSERT_NE(greet, nullptr);
  EXPECT_FALSE(greet->isValid());
  auto field = HVMake<HVTextView>(HVRect{{0, 0}, {100, 20}});
  greet->setUpFieldEditorAttributes(field.get());
  EXPECT_EQ(field->textColor(), HVColor::darkGrayColor());
  pb->cellAt(0, 1)->setUpFieldEditorAttributes(field.get());
  EXPECT_EQ(field->textColor(), HVColor::blackColor());
}
