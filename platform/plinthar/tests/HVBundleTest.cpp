/*
 * Tests how HVBundle finds directories, resources, strings and plug-in code. Bundles are shared by
 * path, so code loaded or a failure remembered in one test is still there in the next. Two of the
 * plug-in bundles supply the same class name, and the tests ask whether the other one is loaded
 * before they rely on who registered it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "plinthar/HVBundle.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "testsupport/HVTestLog.h"

namespace {

// Both roots are string macros set by the build: data bundles lie under the first, loadable
// plug-ins under the second.
const std::string kData = BW_TEST_DATA;
const std::string kBundles = BW_TEST_BUNDLES;

// A class linked into the test program, for asking which bundle owns code that came from no
// plug-in.
class LocalClass : public HVObject {
  HV_CLASS(LocalClass, HVObject)
};

}  // namespace

HV_CLASS_DEFINE(LocalClass)

namespace {

// Looks the bundle up again at each call and still gets the same object, so results can be
// compared by pointer.
HVRef<HVBundle> fixture() { return HVBundle::bundleWithPath(kData + "/Fixture.bundle"); }

TEST(HVBundle, MainBundleIsTheExecutablesDirectoryUnlessSet) {
  const std::string exe = HVProcessInfo::processInfo().executablePath();
  // The default main bundle is derived from this path, so the test needs the program to run under
  // its expected name and directory.
  ASSERT_EQ(exe, std::string(BW_BIN_DIR) + "/plinthar_tests");
  const std::string dir = HVPathByDeletingLastComponent(exe);
  EXPECT_EQ(HVBundle::mainBundle()->bundlePath(), dir);
  EXPECT_EQ(HVBundle::mainBundle()->resourcePath(), dir + "/Resources");

  // The override holds for the whole process. Setting an empty path below brings the derived
  // directory back; without that, later tests would run with the fixture as main bundle.
  HVBundle::setMainBundlePath(kData + "/Fixture.bundle");
  EXPECT_EQ(HVBundle::mainBundle().get(), fixture().get());
  EXPECT_EQ(HVBundle::mainBundle()->localizedString("Add"), "Add Item");
  HVBundle::setMainBundlePath("");
  EXPECT_EQ(HVBundle::mainBundle()->bundlePath(), dir);
}

TEST(HVBundle, BundleWithPathIsOnePerDirectory) {
  ASSERT_TRUE(fixture());
  // A trailing slash or a "/./" is another spelling of the same directory and must not create a
  // second bundle object.
  EXPECT_EQ(HVBundle::bundleWithPath(kData + "/Fixture.bundle/").get(), fixture().get());
  EXPECT_EQ(HVBundle::bundleWithPath(kData + "/./Fixture.bundle").get(), fixture().get());
  EXPECT_FALSE(HVBundle::bundleWithPath(kData + "/Missing.bundle"));
  // A path that exists but is a plain file gives no bundle.
  EXPECT_FALSE(HVBundle::bundleWithPath(kData + "/Fixture.bundle/Resources/both.txt"));
  EXPECT_FALSE(HVBundle::bundleWithPath(""));
}

TEST(HVBundle, PathForResource) {
  const std::string res = kData + "/Fixture.bundle/Resources";
  struct Case {
    const char* name;
    const char* type;
    const char* subdirectory;
    std::string want;
  };
  // An empty want means not found. The type may stand apart or inside the name, so "KeyBindings"
  // with "dict" and "KeyBindings.dict" alone give the same path. HelpText.rtf is found in
  // English.lproj without the caller naming that directory.
  const Case cases[] = {
      {"KeyBindings", "dict", "", res + "/KeyBindings.dict"},
      {"KeyBindings.dict", "", "", res + "/KeyBindings.dict"},
      {"indentationExample", "", "", res + "/indentationExample"},
      {"HelpText", "rtf", "", res + "/English.lproj/HelpText.rtf"},
      {"both", "txt", "", res + "/both.txt"},  // Resources/ before English.lproj/
      {"icon", "tiff", "images", res + "/images/icon.tiff"},
      {"icon", "tiff", "", ""},  // not outside its subdirectory
      {"Nested", "bundle", "", res + "/Nested.bundle"},
      {"KeyBindings", "plist", "", ""},
      {"missing", "rtf", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixture()->pathForResource(c.name, c.type, c.subdirectory), c.want)
        << c.name << "." << c.type << " in " << c.subdirectory;
}

TEST(HVBundle, LocalizedStrings) {
  struct Case {
    const char* key;
    const char* value;
    const char* table;
    const char* want;
  };
  // An empty table name means Localizable. Escaped quotes are decoded on both sides of an entry,
  // so the key is looked up in its plain form.
  const Case cases[] = {
      {"Add", "", "", "Add Item"},
      {"Delete", "", "Localizable", "Remove"},
      {"Quoted \"word\"", "", "", "Said \"it\""},
      {"Unicode", "", "", "Caf\xc3\xa9"},
      {"Untranslated", "", "", "Untranslated"},       // no entry, no value: the key
      {"Untranslated", "Fallback", "", "Fallback"},   // no entry: the value
      {"Tools", "", "BundleHost", "Werkzeuge"},
      {"Add", "", "BundleHost", "Add"},               // another table
      {"Add", "", "NoSuchTable", "Add"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixture()->localizedString(c.key, c.value, c.table), c.want) << c.key << " in " << c.table;
}

TEST(HVBundle, InfoDictionary) {
  HVDictionary info = fixture()->infoDictionary();
  EXPECT_EQ(info["Version"].string(), "1.2");
  EXPECT_EQ(info["Languages"].array().size(), 2u);
  EXPECT_EQ(info[HVPrincipalClassKey].string(), "FixtureNothing");
  // A nested bundle opens from its resource path and has its own info dictionary: its version is
  // "nested", not the outer "1.2".
  auto nested = HVBundle::bundleWithPath(fixture()->pathForResource("Nested", "bundle"));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->infoDictionary()["Version"].string(), "nested");
}

TEST(HVBundle, BrokenFilesAreLoggedAndEmpty) {
  // The capture has to begin before the bundle is first asked for anything, because a failed read
  // is logged only once. Since lines is a reference into the capture, it can still be read after
  // stop().
  HVTestLogCapture log;
  const std::vector<std::string>& lines = log.lines;
  auto bad = HVBundle::bundleWithPath(kData + "/BadInfo.bundle");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->infoDictionary().empty());
  EXPECT_EQ(bad->localizedString("a"), "a");
  EXPECT_EQ(bad->localizedString("a"), "a");
  log.stop();
  ASSERT_EQ(lines.size(), 2u);  // each file once, however often asked
  // The lines follow the order of the requests: the info dictionary first, then the strings.
  EXPECT_NE(lines[0].find("Info.plist"), std::string::npos);
  EXPECT_NE(lines[1].find("Localizable.strings"), std::string::npos);
}

TEST(HVBundle, LoadsAPlugInAndItsPrincipalClass) {
  auto plugin = HVBundle::bundleWithPath(kBundles + "/TestPlugin.bundle");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->executablePath(), kBundles + "/TestPlugin.bundle/TestPlugin.so");
  EXPECT_FALSE(plugin->isLoaded());
  auto renamed = HVBundle::bundleWithPath(kBundles + "/Renamed.bundle");  // the same code under another name
  // If the tests run shuffled or repeated, Renamed.bundle may already have registered this class,
  // and the lookup would then succeed.
  if (!renamed->isLoaded()) {
    EXPECT_EQ(HVClass::named("TestPluginPrincipal"), nullptr);  // not linked in
  }

  std::string error;
  // Asking for the principal class loads the code: isLoaded() turns from false to true without a
  // call to load().
  const HVClass* cls = plugin->principalClass(&error);
  ASSERT_NE(cls, nullptr) << error;
  EXPECT_TRUE(plugin->isLoaded());
  EXPECT_EQ(cls->name(), "TestPluginPrincipal");
  EXPECT_EQ(HVClass::named("TestPluginPrincipal"), cls);
  HVRef<HVObject> instance = cls->createInstance();
  ASSERT_TRUE(instance);
  // The method is called by name, since the test has no declaration of the plug-in's class.
  EXPECT_EQ(instance->perform("greeting").stringValue(), "hello from the plug-in");
  EXPECT_TRUE(plugin->load());  // a second load is a no-op

  // Once both bundles are loaded either could own the class, so the owner is checked only while
  // Renamed is not.
  if (!renamed->isLoaded()) {
    EXPECT_EQ(HVBundle::bundleForClass(*cls).get(), plugin.get());
  }
  EXPECT_EQ(HVBundle::bundleForClass(LocalClass::staticClass()).get(), HVBundle::mainBundle().get());
  EXPECT_EQ(HVBundle::bundleForClass(HVBundle::staticClass()).get(), HVBundle::mainBundle().get());
}

TEST(HVBundle, LoadsTheExecutableTheInfoDictionaryNames) {
  auto renamed = HVBundle::bundleWithPath(kBundles + "/Renamed.bundle");
  ASSERT_TRUE(renamed);
  // Without an entry in the info dictionary the file is named after the bundle, as with
  // TestPlugin.so. Here the entry leads to code/plugin.so instead.
  EXPECT_EQ(renamed->executablePath(), kBundles + "/Renamed.bundle/code/plugin.so");
  std::string error;
  EXPECT_TRUE(renamed->load(&error)) << error;
  const HVClass* cls = renamed->principalClass(&error);
  ASSERT_NE(cls, nullptr) << error;
  EXPECT_EQ(cls->name(), "TestPluginPrincipal");
}

TEST(HVBundle, LoadFailuresSayWhy) {
  std::string error;
  auto broken = HVBundle::bundleWithPath(kData + "/Broken.bundle");
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->load(&error));
  EXPECT_NE(error.find("Broken.so"), std::string::npos) << error;  // dlerror names the file
  EXPECT_FALSE(broken->isLoaded());
  EXPECT_EQ(broken->principalClass(), nullptr);

  // Emptied so that the text checked next can only come from this load.
  error.clear();
  EXPECT_FALSE(fixture()->load(&error));  // resources only: no code
  EXPECT_NE(error.find("Fixture.so"), std::string::npos) << error;
  EXPECT_EQ(fixture()->principalClass(), nullptr);
}

}  // namespace
