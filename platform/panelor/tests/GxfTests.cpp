/*
 * Loads interface files and inline texts in the same format, and checks the objects, outlets and
 * actions that come out. The loader reaches the two test classes through the selectors registered
 * for them, so their setters simply record what they are given. The tests cover a complete sample
 * file, a table of faulty texts with the message each must give, and a replaced view factory. The
 * last one walks the source tree, validates every interface file it finds, and loads those that
 * can stand without an owner.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVMenu.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVFileManager.h"

namespace {

class GxfCanvas : public HVView {
  HV_CLASS(GxfCanvas, HVView)
 public:
  std::string caption;
  // Weak, because the owner holds its canvases strongly: a strong reference back would keep both
  // alive for good.
  HVWeak<HVObject> partner;
  // A count and not a flag, so that waking an object twice would show.
  int awoken = 0;
  void setCaption(const std::string& c) { caption = c; }
  void setPartner(HVObject* p) { partner = p; }
  void awakeFromGxf() { ++awoken; }
};

class GxfOwner : public HVObject {
  HV_CLASS(GxfOwner, HVObject)
 public:
  HVRef<HVPanel> panel;
  std::vector<HVRef<GxfCanvas>> canvases;  // every outlet set, in order
  int finds = 0;
  void setPanel(HVPanel* p) { panel = HVRef<HVPanel>(p); }
  void setCanvas(GxfCanvas* c) { canvases.emplace_back(c); }
  void showFind(HVObject*) { ++finds; }
};

}  // namespace

// The loader finds setters by these strings. A key such as caption becomes the selector
// setCaption:, so a setter missing from this list cannot be set from a file even though the C++
// method exists.
HV_CLASS_DEFINE(GxfCanvas, {"setCaption:", HVMethodOf(&GxfCanvas::setCaption)},
                {"setPartner:", HVMethodOf(&GxfCanvas::setPartner)},
                {"awakeFromGxf", HVMethodOf(&GxfCanvas::awakeFromGxf)})
HV_CLASS_DEFINE(GxfOwner, {"setPanel:", HVMethodOf(&GxfOwner::setPanel)},
                {"setCanvas:", HVMethodOf(&GxfOwner::setCanvas)}, {"showFind:", HVMethodOf(&GxfOwner::showFind)})

class GxfTest : public PanelorTest {};

TEST_F(GxfTest, LoadsObjectsPropertiesOutletsAndActions) {
  auto owner = HVMake<GxfOwner>();
  HVGxfContents contents;
  std::string error;
  ASSERT_TRUE(HVLoadGxfFile(std::string(BW_TEST_DATA) + "/Sample.gxf", owner.get(), &contents, &error)) << error;
  ASSERT_TRUE(owner->panel);
  EXPECT_EQ(owner->panel->title(), "Find");
  EXPECT_EQ(owner->panel->frameAutosaveName(), "Sample Panel");
  EXPECT_TRUE(owner->panel->isVisible());
  // The frame is the 120 of content height plus the title bar on top.
  EXPECT_EQ(owner->panel->frame(), HVMakeRect(100, 100, 240, 120 + HVTitleBarHeight));
  // Outlets are set in file order: the last one wins for a plain setter.
  ASSERT_EQ(owner->canvases.size(), 2u);
  auto* canvas = dynamic_cast<GxfCanvas*>(contents.objectNamed("Canvas"));
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(owner->canvases[0].get(), canvas);
  EXPECT_EQ(owner->canvases[1].get(), contents.objectNamed("Other"));
  EXPECT_EQ(canvas->caption, "Hello");
  EXPECT_EQ(canvas->autoresizingMask(), 18u);
  // The file's owner can be a destination too: here the connection runs from the canvas back to
  // the object passed to the loader.
  EXPECT_EQ(canvas->partner.get(), owner.get());
  EXPECT_EQ(canvas->awoken, 1);
  EXPECT_EQ(canvas->window(), owner->panel.get());
  EXPECT_EQ(canvas->superview(), owner->panel->contentView());

  auto* menu = dynamic_cast<HVMenu*>(contents.objectNamed("Edit"));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->numberOfItems(), 2);
  HVMenuItem* copy = menu->itemAtIndex(0);
  EXPECT_EQ(copy->action(), HVSelector("copy:"));
  // No target of its own: the item leaves copy: to the first responder chain. The next item names
  // the owner instead.
  EXPECT_EQ(copy->target(), nullptr);
  EXPECT_EQ(copy->tag(), 4);
  HVMenuItem* find = menu->itemAtIndex(1);
  EXPECT_EQ(find->target(), owner.get());
  EXPECT_TRUE(menu->performActionForItemAtIndex(1));
  EXPECT_EQ(owner->finds, 1);
}

TEST_F(GxfTest, FaultsAreReportedAndNothingIsLeftOnScreen) {
  // Each error is a fragment to be found in the message, not the whole of it, so the wording
  // around it may change.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{ objects = ( { name = A; class = NoSuchClass; } ); }", "unknown class NoSuchClass"},
      {"{ objects = ( { class = HVView; } ); }", "no \"name\""},
      {"{ objects = ( { name = W; class = HVWindow; contentView = Missing; } ); }", "no object named \"Missing\""},
      {"{ objects = ( { name = W; class = HVWindow; colour = red; } ); }", "does not answer setColour:"},
      {"{ objects = ( { name = V; class = HVView; } ); connections = ( { outlet = nothing; source = Owner; "
       "destination = V; } ); }",
       "has no outlet nothing"},
      {"{ objects = ( { name = I; class = HVMenuItem; } ); connections = ( { action = copy; source = I; target = "
       "FirstResponder; } ); }",
       "is not an action selector"},
      {"{ objects = ( { name = A; class = HVView; }, { name = A; class = HVView; } ); }", "used twice"},
      {"{ objects = ( { name = A; class = HVView; frame = \"{{1, 2}\"; } ); }", "not a rectangle"},
      {"{ objects = (", "not a property list"},
      {"( 1, 2 )", "not a dictionary"},
  };
  auto owner = HVMake<GxfOwner>();
  for (const auto& c : cases) {
    // Some of the cases name a window before the fault is met. The count must be the same
    // afterwards, or a failed load has left a window with the application.
    std::size_t windowsBefore = app_->windows().size();
    std::string error;
    EXPECT_FALSE(HVLoadGxfFromString(c.text, owner.get(), nullptr, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(app_->windows().size(), windowsBefore) << c.text;
    std::string verror;
    // These three faults depend on which classes and methods the running program has, so nothing
    // is asked of the validator for them. The other faults show in the text alone, and validation
    // must refuse them as well.
    if (std::string(c.error).find("unknown class") == std::string::npos &&
        std::string(c.error).find("does not answer") == std::string::npos &&
        std::string(c.error).find("has no outlet") == std::string::npos) {
      EXPECT_FALSE(HVValidateGxfString(c.text, nullptr, nullptr, &verror)) << c.text;
    }
  }
}

TEST_F(GxfTest, ClassReplacementReachesInterfaceFiles) {
  auto old = HVView::setViewFactory([] { return HVRef<HVView>(HVMake<GxfCanvas>()); });
  HVGxfContents contents;
  bool ok = HVLoadGxfFromString("{ objects = ( { name = V; class = HVView; frame = \"{{0, 0}, {5, 5}}\"; } ); }",
                                nullptr, &contents);
  // The old factory is put back before the first ASSERT, which would leave the test at once and
  // let later tests make canvases for views.
  HVView::setViewFactory(old);
  ASSERT_TRUE(ok);
  EXPECT_NE(dynamic_cast<GxfCanvas*>(contents.objectNamed("V")), nullptr);
}

// Every interface file of the tree is well formed; those whose classes are
// all in this program and that need no particular owner load too.
TEST_F(GxfTest, EveryInterfaceFileInTheTreeLoads) {
  namespace fs = std::filesystem;
  int files = 0;
  fs::path root(BW_SOURCE_DIR);
  // Directories that may not be read are passed over instead of ending the walk with an exception.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    // Only names that begin with "build" match: build-debug is skipped, rebuild is not. Without
    // the call below the iterator would still go down into the directory.
    if (it->is_directory() && (name == ".git" || name.rfind("build", 0) == 0)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".gxf") continue;
    ++files;
    auto data = HVFileManager::defaultManager().contentsAtPath(it->path().string());
    ASSERT_TRUE(data) << it->path();
    std::string text(data->bytes.begin(), data->bytes.end());
    std::vector<std::string> classes;
    bool usesOwner = false;
    std::string error;
    EXPECT_TRUE(HVValidateGxfString(text, &classes, &usesOwner, &error)) << it->path() << ": " << error;
    // True for an empty list as well, so a file that names no class is also loaded.
    bool allKnown = std::all_of(classes.begin(), classes.end(), [](const std::string& c) { return HVClass::named(c); });
    // The load below passes no owner, so a file with connections to one could not be resolved and
    // is only validated.
    if (allKnown && !usesOwner) {
      EXPECT_TRUE(HVLoadGxfFromString(text, nullptr, nullptr, &error)) << it->path() << ": " << error;
    }
  }
  // Guards against a wrong root, with which the loop would find nothing and the test would pass
  // without checking a file.
  EXPECT_GE(files, 1);
}
