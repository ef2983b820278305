/*
 * Tests what the application needs from disk at start: key bindings, string tables, images, nested
 * bundles, menus and interface files. A fixture supplies a home directory, into which the helpers
 * write small resource trees; the key binding and bundle tests point the code at those trees,
 * while the menu and interface file tests use the program's own resources. Bindings, the main
 * bundle path and registered images live in shared places, so a test that depends on them sets its
 * starting state before it loads, and the pictures have names of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BrimworkTestSupport.h"
#include "core/BWInfoPanel.h"
#include "core/HVBundle+ResourceLoading.h"
#include "dps/HVImageRep.h"
#include "dps/PSOperators.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVResponder.h"
#include "panelor/tests/MenuTextCheck.h"
#include "plinthar/HVException.h"

namespace {
// Creates the missing parent directories first, so a test can name a deep path at once. A failed
// ASSERT leaves this helper but not the test that called it; the test is marked as failed and runs
// on.
void write(const std::string& path, const std::string& text) {
  HVFileManager& fm = HVFileManager::defaultManager();
  fm.createDirectoryAtPath(std::filesystem::path(path).parent_path().string(), true);
  ASSERT_TRUE(fm.writeAtomically(path, text));
}

// A responder with one bound command in its method table.
class BoundResponder : public HVResponder {
  HV_CLASS(BoundResponder, HVResponder)
 public:
  void moveLine(HVObject*) { ++moved; }
  int moved = 0;
};

// The drawing operators paint into the image that has the focus, so they stand between lockFocus()
// and unlockFocus(), and the file is written after that. Unlike write(), this makes no parent
// directories.
void writePng(const std::string& path, double gray) {
  auto image = HVMake<HVImage>(HVSize{2, 2});
  ASSERT_TRUE(image->lockFocus());
  PSsetgray(gray);
  PSrectfill(0, 0, 2, 2);
  image->unlockFocus();
  ASSERT_TRUE(image->writeToFile(path));
}
}  // namespace

// doCommandBySelector() finds the command through this entry; a name without one, such as
// "userE:", ends in a beep.
HV_CLASS_DEFINE(BoundResponder, {"moveLine:", HVMethodOf(&BoundResponder::moveLine)})

// Platform bindings < the program's resource < the user's file; values that
// name no selector are dropped, and a named selector nobody implements only beeps.
TEST(BrimworkKeyBindings, PrecedenceAndOnlySelectors) {
  BrimworkFixture fixture;
  std::string bundle = fixture.home() + "/App";
  write(bundle + "/Resources/KeyBindings.dict",
        R"({ "^a" = "resourceA:"; "^e" = "resourceE:"; "^k" = ( "moveLine:", "moveLine:" ); "^t" = ( ); })");
  write(fixture.home() + "/Library/KeyBindings/BWKeyBinding.dict",
        R"({ "^e" = "userE:"; "^y" = "moveLine:"; "^u" = { a = b; }; })");
  HVBundle::setMainBundlePath(bundle);
  HVKeyBindingManager& keys = HVKeyBindingManager::sharedManager();
  // The manager is shared and can still hold bindings from an earlier load, so it is put back to
  // the platform's before this one.
  keys.setDictionary(HVKeyBindingManager::defaultDictionary());
  ASSERT_TRUE(keys.dictionary().count("^f"));
  HVValue platformF = keys.dictionary().at("^f");

  EditManagerApplication* app = fixture.makeApplication();
  HVTestLogCapture log;
  app->loadKeyBindingDictionary();
  const HVDictionary& d = keys.dictionary();
  EXPECT_EQ(d.at("^a").stringValue(), "resourceA:");
  EXPECT_EQ(d.at("^e").stringValue(), "userE:");
  EXPECT_EQ(d.at("^y").stringValue(), "moveLine:");
  EXPECT_EQ(d.at("^f"), platformF);
  // An empty list names no selector: the platform's binding stays.
  const HVDictionary& platform = HVKeyBindingManager::defaultDictionary();
  // The platform may or may not bind "^t", so both outcomes are spelled out: the old binding kept,
  // or no entry at all.
  if (platform.count("^t"))
    EXPECT_EQ(d.at("^t"), platform.at("^t"));
  else
    EXPECT_EQ(d.count("^t"), 0u);
  EXPECT_EQ(d.count("^u"), 0u);
  EXPECT_TRUE(log.saw("^t"));

  auto responder = HVMake<BoundResponder>();
  responder->doCommandBySelector(HVSelector("moveLine:"));
  EXPECT_EQ(responder->moved, 1);
  int beeps = fixture.server()->beepCount();
  responder->doCommandBySelector(HVSelector("userE:"));
  EXPECT_EQ(fixture.server()->beepCount(), beeps + 1);
}

// The user's file is well formed and still is not merged: without the program's resource the load
// leaves the bindings as they were.
TEST(BrimworkKeyBindings, MissingResourceKeepsThePlatformBindings) {
  BrimworkFixture fixture;
  HVBundle::setMainBundlePath(fixture.home());
  write(fixture.home() + "/Library/KeyBindings/BWKeyBinding.dict", R"({ "^e" = "userE:"; })");
  HVKeyBindingManager& keys = HVKeyBindingManager::sharedManager();
  keys.setDictionary(HVKeyBindingManager::defaultDictionary());
  fixture.makeApplication()->loadKeyBindingDictionary();
  EXPECT_EQ(keys.dictionary(), HVKeyBindingManager::defaultDictionary());
}

TEST(BrimworkKeyBindings, MalformedUserFileIsLoggedAndSkipped) {
  BrimworkFixture fixture;
  std::string bundle = fixture.home() + "/App";
  write(bundle + "/Resources/KeyBindings.dict", R"({ "^a" = "resourceA:"; })");
  std::string user = fixture.home() + "/Library/KeyBindings/BWKeyBinding.dict";
  // The text breaks off after the equals sign, so parsing raises; the resource's binding must
  // survive that.
  write(user, "{ \"^e\" = ");
  HVBundle::setMainBundlePath(bundle);
  HVTestLogCapture log;
  fixture.makeApplication()->loadKeyBindingDictionary();
  EXPECT_EQ(HVKeyBindingManager::sharedManager().dictionary().at("^a").stringValue(), "resourceA:");
  EXPECT_TRUE(log.saw("Exception parsing key binding dictionary plist at path " + user));
}

TEST(BrimworkResources, StringsTablesImagesAndNestedBundles) {
  BrimworkFixture fixture;
  std::string b = fixture.home() + "/Res";
  // Three accepted forms of a strings table: a dictionary in braces after leading blanks, bare
  // pairs after a comment, and bare pairs alone.
  write(b + "/Resources/Plist.strings", "  { one = uno; two = dos; }");
  write(b + "/Resources/Pairs.strings", "/* a comment first */\n\"one\" = \"eins\";\n");
  write(b + "/Resources/Quoted.strings", "\"x\" = \"y\";");
  write(b + "/Resources/Data.table", "{ a = (1, 2); }");
  write(b + "/Resources/Broken.table", "{ a = ");
  HVFileManager::defaultManager().createDirectoryAtPath(b + "/Resources/Nested.bundle/Resources", true);
  writePng(b + "/Resources/Nested.bundle/Resources/bwNestedImage.png", 0.5);
  writePng(b + "/Resources/bwResImage.png", 1.0);
  HVRef<HVBundle> bundle = HVBundle::bundleWithPath(b);
  ASSERT_NE(bundle, nullptr);

  auto plist = BWLoadStringsNamed(bundle.get(), "Plist");
  ASSERT_TRUE(plist);
  EXPECT_EQ(plist->at("two").stringValue(), "dos");
  auto pairs = BWLoadStringsNamed(bundle.get(), "Pairs");
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->at("one").stringValue(), "eins");
  EXPECT_EQ(BWLoadStringsNamed(bundle.get(), "Quoted")->at("x").stringValue(), "y");
  // A missing table gives an empty answer, while a malformed one throws, as the Broken table shows
  // below, so a caller can tell the two apart.
  EXPECT_FALSE(BWLoadStringsNamed(bundle.get(), "Missing"));
  EXPECT_EQ(BWLoadTableNamed(bundle.get(), "Data")->at("a").array().size(), 2u);
  EXPECT_THROW(BWLoadTableNamed(bundle.get(), "Broken"), HVException);

  HVRef<HVImage> image = BWImageNamed(bundle.get(), "bwResImage");
  ASSERT_NE(image, nullptr);
  // Loading through the bundle also registers the image by name: the global lookup answers the
  // same object, not a second copy.
  EXPECT_EQ(HVImage::imageNamed("bwResImage"), image);
  EXPECT_EQ(BWImageNamed(bundle.get(), "bwNoSuchImage"), nullptr);

  // The nested bundle's picture is unknown until the bundle is loaded, which registers it.
  EXPECT_EQ(HVImage::imageNamed("bwNestedImage"), nullptr);
  HVRef<HVBundle> nested = BWLoadBundleNamed(bundle.get(), "Nested");
  ASSERT_NE(nested, nullptr);
  EXPECT_NE(HVImage::imageNamed("bwNestedImage"), nullptr);
  EXPECT_EQ(BWLoadBundleNamed(bundle.get(), "Absent"), nullptr);
}

TEST(BrimworkResources, RegisterImagesInDir) {
  BrimworkFixture fixture;
  std::string dir = fixture.home() + "/Images";
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  writePng(dir + "/bwDirImage.png", 0.2);
  // A file that is not an image is passed over without an error and registers no name.
  write(dir + "/notes.txt", "not an image");
  BWRegisterImagesInDir(dir);
  HVRef<HVImage> first = HVImage::imageNamed("bwDirImage");
  ASSERT_NE(first, nullptr);
  // The first registration of a name wins.
  BWRegisterImagesInDir(dir);
  EXPECT_EQ(HVImage::imageNamed("bwDirImage"), first);
  EXPECT_EQ(HVImage::imageNamed("notes"), nullptr);
  try {
    BWRegisterImagesInDir(dir + "/absent");
    FAIL() << "no exception";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVInvalidArgumentException);
    EXPECT_EQ(e.reason(), "Invalid directory \"" + dir + "/absent\" passed to [HVBundle registerImagesInDir:]");
  }
}

TEST(BrimworkResources, LookUpClassAndTheApplicationsOwnResources) {
  BrimworkFixture fixture;
  auto app = fixture.makeApplication();
  EXPECT_EQ(BWLookUpClass(app, "EditManager"), &EditManager::staticClass());
  EXPECT_EQ(BWLookUpClass(app, "NoSuchClassAnywhere"), nullptr);
  // The built application carries its icons and strings.
  EXPECT_NE(BWImageNamed(HVBundle::mainBundle().get(), "appicon"), nullptr);
  EXPECT_NE(app->getDocImage(), nullptr);
  EXPECT_EQ(app->getDocImage(), app->getDocImage());
  EXPECT_EQ(app->imageForFileName("/tmp/no-extension"), app->getDocImage());
  // The workspace knows types by extension; without it every file is a document.
  EXPECT_NE(app->imageForFileName("/tmp/main.c"), nullptr);
  EXPECT_NE(app->imageForFileName("/tmp/main.c"), app->getDocImage());
  // The setting makes workspace() answer null, and the C file that had its own icon a moment ago
  // now gets the document's.
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("YES"), "NoWorkspace");
  EXPECT_EQ(EditManagerApplication::workspace(), nullptr);
  EXPECT_EQ(app->imageForFileName("/tmp/main.c"), app->getDocImage());
  EXPECT_EQ(HVBundle::mainBundle()->localizedString("BW Debug"), "BW Debug");
}

// Opaque pixels darken by black at a third; transparent ones stay untouched.
TEST(BrimworkIcons, EditedImageDarkensOnlyOpaquePixels) {
  auto icon = HVMake<HVImage>(HVSize{4, 2});
  ASSERT_TRUE(icon->lockFocus());
  // Columns 0 and 1 are painted orange and 2 and 3 stay transparent, so x = 0 and x = 3 below
  // sample one of each.
  PSsetrgbcolor(1, 0.5, 0);
  PSrectfill(0, 0, 2, 2);
  icon->unlockFocus();
  HVRef<HVImage> edited = BWEditedImage(icon.get());
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->size().width, 4);
  auto before = icon->bitmapRepresentation();
  auto after = edited->bitmapRepresentation();
  ASSERT_TRUE(before && after);
  for (int y = 0; y < 2; ++y) {
    HVColor opaque = after->colorAt(0, y);
    EXPECT_NEAR(opaque.alphaComponent(), 1.0, 0.01);
    // Black at 0.33 leaves 0.67 of a component: red 1 becomes 0.67 and green 0.5 becomes 0.335,
    // while alpha stays 1.
    EXPECT_NEAR(opaque.redComponent(), 0.67, 0.02);
    EXPECT_NEAR(opaque.greenComponent(), 0.335, 0.02);
    EXPECT_NEAR(opaque.blueComponent(), 0.0, 0.01);
    HVColor clear = after->colorAt(3, y);
    EXPECT_NEAR(clear.alphaComponent(), 0.0, 0.001);
  }
  EXPECT_EQ(BWEditedImage(nullptr), nullptr);
  EXPECT_EQ(BWEditedImage(HVMake<HVImage>().get()), nullptr);
}

TEST(BrimworkMenu, ItemsEnabledOnlyWhenSomethingAnswers) {
  BrimworkFixture fixture;
  const char* argv[] = {"Brimwork", nullptr};
  HVApplicationMain(1, argv);
  auto* app = EditManagerApplication::shared();
  ASSERT_NE(app, nullptr);
  HVMenu* menu = app->mainMenu();
  ASSERT_NE(menu, nullptr);
  // update() works out the enabled states, so it comes before they are read.
  menu->update();
  EXPECT_TRUE(menu->itemWithTitle("Quit")->isEnabled());
  EXPECT_TRUE(menu->itemWithTitle("Hide")->isEnabled());
  EXPECT_TRUE(menu->itemWithTitle("Edit")->isEnabled());
  HVMenu* edit = menu->itemWithTitle("Edit")->submenu();
  ASSERT_NE(edit, nullptr);
  // No window, no text: nothing to cut.
  EXPECT_FALSE(edit->itemWithTitle("Cut")->isEnabled());
  HVMenu* info = menu->itemWithTitle("Info")->submenu();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->itemWithTitle("Info Panel...")->isEnabled());
  // The controller answers the open-projects window's command itself.
  HVMenu* project = menu->itemWithTitle("Project")->submenu();
  ASSERT_NE(project, nullptr);
  EXPECT_TRUE(project->itemWithTitle("Open Projects...")->isEnabled());
}

TEST(BrimworkInterfaceFiles, EveryFileOfTheResourcesLoads) {
  BrimworkFixture fixture;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BW_SOURCE_DIR "/core/resources")) {
    if (entry.path().extension() != ".gxf") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    auto text = HVFileManager::defaultManager().contentsAtPath(entry.path().string());
    ASSERT_TRUE(text);
    std::string error;
    std::vector<std::string> classes;
    // The check also collects the class names, which the next line looks up, since a name that is
    // not registered could not be turned into an object.
    EXPECT_TRUE(HVValidateGxfString(std::string(reinterpret_cast<const char*>(text->data()), text->size()), &classes, nullptr, &error)) << error;
    for (const std::string& cls : classes) EXPECT_NE(HVClass::named(cls), nullptr) << cls;
    // This stands after the check, so the file is still parsed and its classes looked up, and just
    // the load is skipped.
    if (entry.path().filename() == "KillRing.gxf") continue;  // owned by the editor's kill ring, loaded in its tests
    EditManagerApplication* app = fixture.makeApplication();
    // Each file's owner: the panel controllers own their own files.
    HVRef<HVObject> owner(app);
    if (entry.path().filename() == "InfoPanel.gxf") owner = HVMake<BWInfoPanel>();
    if (entry.path().filename() == "Line.gxf" || entry.path().filename() == "Prompter.gxf")
      owner = HVRef<HVObject>(app->delegate());
    // The save-modified panel's owner lives with the documents, whose tests load it.
    if (entry.path().filename() == "SaveModified.gxf") continue;
    HVGxfContents contents;
    EXPECT_TRUE(HVLoadGxfFile(entry.path().string(), owner.get(), &contents, &error)) << error;
    // An EditManager built from the file has its connections closed before the next file is
    // loaded.
    for (auto& [name, obj] : contents.objects)
      if (auto* em = dynamic_cast<EditManager*>(obj.get())) em->closeConnections();
  }
  // Guards against an empty walk, in which the loop would check nothing and the test would pass.
  EXPECT_GE(files, 1);
}

// Every menu of Brimwork, as it comes from its interface file, shows each
// item's title and key equivalent whole (pictures as menu-<title>.png in the
// test's home, and in PANELOR_SCREENSHOT_DIR when that is set).
TEST(BrimworkMenu, EveryMenuShowsItsItemsWhole) {
  BrimworkFixture fixture;
  const char* argv[] = {"Brimwork", nullptr};
  HVApplicationMain(1, argv);
  auto* app = EditManagerApplication::shared();
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->mainMenu(), nullptr);
  std::vector<HVMenu*> menus = {app->mainMenu()};
  // The list grows while it is walked: a submenu found is appended and visited later, so nested
  // ones are reached as well. An index is used because push_back() may move the elements and would
  // invalidate an iterator.
  for (std::size_t i = 0; i < menus.size(); ++i)
    for (const auto& item : menus[i]->items())
      if (HVMenu* sub = item->submenu()) menus.push_back(sub);
  EXPECT_EQ(menus.size(), 10u);  // the main menu and its nine submenus
  for (HVMenu* menu : menus) {
    SCOPED_TRACE(menu->title());
    menu->update();
    EXPECT_EQ(HVMenuTextFaults(*fixture.server(), menu, fixture.home() + "/menu-" + menu->title() + ".png"),
              std::vector<std::string>{});
  }
}
