// The plug-in host: loading the listed bundles (and refusing the ones that
// others could have changed or that were built for another interface), the
// submenus, the configuration managers and the answers from the project
// windows, with a stand-in for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AlertAnswerer.h"
#include "BrimworkTestSupport.h"
#include "core/BWPlugInFile.h"
#include "core/BundleHost.h"
#include "panelor/HVMenuItem.h"

namespace {

// Writes two bytes, an x and a newline, and checks that the file was made. ASSERT_TRUE returns
// only from this helper, so a failure is recorded but the calling test goes on.
void writeTextFile(const std::string& path) {
  ASSERT_TRUE(HVFileManager::defaultManager().createFileAtPath(path, HVData(std::vector<std::uint8_t>{'x', '\n'})));
}

// The fixture gives the host a pointer to one of these, and tests change its fields between calls,
// so a single test can pass through several window states without setting the host up again.
struct StandInWindows : BWProjectWindowServices {
  // Turning this off doesn't change the other answers: rootProjectName still gives "Demo". The
  // empty answers a test then expects must therefore come from the host asking about the window.
  bool window = true;
  std::vector<std::string> edited;
  bool modified = false;
  // What the save panel returns. The table in the dirtied files test takes 1 as agreement, and
  // both 0 and -1 as refusal.
  int panelResult = 1;
  int panelRuns = 0;
  std::vector<std::string> opened;
  bool hasProjectWindow() override { return window; }
  std::string rootProjectName() override { return "Demo"; }
  std::string rootProjectDirectory() override { return "/src/Demo"; }
  std::optional<std::string> currentFile() override { return std::string("/src/Demo/main.c"); }
  std::vector<std::string> selectedFiles() override { return {"/src/Demo/a.c", "/src/Demo/b.c"}; }
  std::vector<std::string> editedFiles() override { return edited; }
  // Paths are noted before the answer is worked out, so a refused path is in the list too.
  // "/missing" is the one path that fails.
  bool openFileNamed(const std::string& path) override {
    opened.push_back(path);
    return path != "/missing";
  }
  bool anyDocumentModified() override { return modified; }
  int runSaveModifiedStrict() override {
    ++panelRuns;
    return panelResult;
  }
};

HVRef<HVMenu> menuWith(const std::string& title, std::initializer_list<const char*> items) {
  auto menu = HVMake<HVMenu>(title);
  for (const char* i : items) menu->addItem(i, HVSelector(), "");
  return menu;
}

// Keeps the menu's order, so comparing the result with a list checks where an item sits as well as
// that it exists. The menu must not be null.
std::vector<std::string> titles(HVMenu* menu) {
  std::vector<std::string> out;
  for (const auto& item : menu->items()) out.push_back(item->title());
  return out;
}

class BundleHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = fixture.makeApplication();
    auto main = HVMake<HVMenu>("Brimwork");
    // Each menu holds the item that a bundle's submenu is put after ("New Untitled", "Add
    // Subprojects...", "Indexing") and at least one item behind it. Without that last item,
    // insertion after the anchor and appending at the end would look the same.
    for (auto& [title, menu] : std::initializer_list<std::pair<const char*, HVRef<HVMenu>>>{
             {"File", menuWith("File", {"Open...", "New Untitled", "Save"})},
             {"Project", menuWith("Project", {"Open...", "Add Subprojects...", "Close"})},
             {"Tools", menuWith("Tools", {"Indexing", "Inspector..."})}}) {
      HVMenuItem* item = main->addItem(title, HVSelector(), "");
      main->setSubmenu(menu, item);
    }
    app->setMainMenu(main);
    // Must be in place before a bundle is loaded, because the test bundle reads the project name,
    // directory and file when it starts.
    host().setProjectWindowServices(&windows);
  }
  BundleHost& host() { return app->bundleHost(); }
  // Follows the title straight to its submenu without a null check, so use it only for titles that
  // SetUp put in the main menu.
  HVMenu* submenu(const std::string& title) { return app->mainMenu()->itemWithTitle(title)->submenu(); }
  static std::string bundle(const std::string& name) { return std::string(BW_TEST_BUNDLES) + "/" + name + ".bundle"; }
  // A copy of a test bundle in a directory of the test's own (whatever the
  // build directory's permissions).
  std::string copyOfBundle(const std::string& as = "Copy", const std::string& of = "TestBundle") {
    const std::string dir = fixture.home() + "/bundles";
    HVFileManager& fm = HVFileManager::defaultManager();
    fm.createDirectoryAtPath(dir, true, 0755);
    // Sets the mode outright, since the umask can take bits away from the one asked for at
    // creation. The directory around a bundle counts too: the host refuses a bundle when others
    // can write there.
    chmod(dir.c_str(), 0755);
    chmod(fixture.home().c_str(), 0700);
    // Only the directory gets the new name; the files in it keep theirs. With the default
    // arguments the result is Copy.bundle holding TestBundle.so, which the host doesn't find as
    // the executable. Tests that load a copy therefore give it the name of its source.
    const std::string copy = dir + "/" + as + ".bundle";
    // EXPECT and not ASSERT, because gtest's ASSERT macros can't be used in a function that
    // returns a value. After a failed copy the path is still returned.
    EXPECT_TRUE(fm.copyPath(bundle(of), copy));
    chmod(copy.c_str(), 0755);
    return copy;
  }

  BrimworkFixture fixture;
  EditManagerApplication* app = nullptr;
  StandInWindows windows;
  AlertAnswerer alerts;
};

TEST_F(BundleHostTest, NoListNoBundlesNoAlerts) {
  host().initBWBundles();
  EXPECT_TRUE(alerts.asked.empty());
  EXPECT_TRUE(app->configMgrs()->empty());
  EXPECT_EQ(titles(submenu("Project")), (std::vector<std::string>{"Open...", "Add Subprojects...", "Close"}));
}

TEST_F(BundleHostTest, ListedBundleLoadsAfterAPathThatIsNoBundle) {
  const std::string plain = fixture.home() + "/plain-file";
  writeTextFile(plain);
  // The entry that can't be loaded comes first, so the test also shows that the host goes on
  // through the list after an alert.
  HVUserDefaults::standardUserDefaults()->setObject(
      HVValue(HVArray{HVValue(plain), HVValue(copyOfBundle("TestBundle"))}), "BundlesLoadedAtLaunch");
  host().initBWBundles();
  // Exactly one alert: the second entry loaded without any. The count is asserted because the next
  // line reads the first element.
  ASSERT_EQ(alerts.asked.size(), 1u);
  EXPECT_EQ(alerts.asked[0].message, "Could not find requested bundle " + plain);
  // Its submenu sits after "Add Subprojects...", and shows what it read of
  // the front project window when it started.
  EXPECT_EQ(titles(submenu("Project")),
            (std::vector<std::string>{"Open...", "Add Subprojects...", "Test Bundle", "Close"}));
  HVMenu* added = submenu("Project")->itemWithTitle("Test Bundle")->submenu();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(titles(added),
            (std::vector<std::string>{"Project: Demo", "Directory: /src/Demo", "File: /src/Demo/main.c"}));
  EXPECT_EQ(titles(submenu("Tools")), (std::vector<std::string>{"Indexing", "Test Tools", "Inspector..."}));
  // Loading it again starts nothing twice.
  EXPECT_TRUE(host().ensureBundleLoadedFromPath(fixture.home() + "/bundles/TestBundle.bundle"));
  // The repeated call answers true because the bundle is already loaded, and the manager
  // registered the first time is still the only one.
  EXPECT_EQ(app->configMgrs()->size(), 1u);
}

TEST_F(BundleHostTest, TheBundlesManagerMakesAReadOnlyFileWritable) {
  const std::string managed = fixture.home() + "/managed";
  HVFileManager::defaultManager().createDirectoryAtPath(managed, true);
  // The test bundle's manager answers for files below this directory. other.c is put outside it to
  // get the opposite answer.
  HVUserDefaults::standardUserDefaults()->setObject(HVValue(managed), "TestBundleManagedDirectory");
  ASSERT_TRUE(host().ensureBundleLoadedFromPath(copyOfBundle("TestBundle")));
  const std::string file = managed + "/locked.c", other = fixture.home() + "/other.c";
  for (const std::string& f : {file, other}) {
    writeTextFile(f);
    // Both files start as read-only for everyone, so the different results below can come only
    // from where they lie.
    chmod(f.c_str(), 0444);
  }
  EXPECT_TRUE(host().canBundlesMakePathWritable(file));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_FALSE(host().canBundlesMakePathWritable(other));
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  // A refusal must leave the mode as it was, so the file itself is looked at and not just the
  // answer.
  EXPECT_FALSE(st.st_mode & S_IWUSR);
}

// The two flags are independent, so a manager can claim a path and still fail to make it writable.
// That is the case in which the host has to go on to the next one.
struct Manager : HVObject, BWConfigManager {
  bool manages, succeeds;
  // Counts the calls of makePathWritable only. A 0 can mean that the manager disclaimed the path
  // or that the host never reached it.
  int asked = 0;
  Manager(bool m, bool s) : manages(m), succeeds(s) {}
  bool managesPath(const std::string&) override { return manages; }
  bool makePathWritable(const std::string&) override {
    ++asked;
    return succeeds;
  }
};

TEST_F(BundleHostTest, ConfigManagersAreAskedInOrderUntilOneSucceeds) {
  auto failing = HVMake<Manager>(true, false), notMine = HVMake<Manager>(false, true),
       succeeding = HVMake<Manager>(true, true), never = HVMake<Manager>(true, true);
  // Registration order is the order of asking. The first claims the path and fails, the second
  // disclaims it and isn't asked to change it, the third succeeds, and the fourth is not reached,
  // which gives the counts 1, 0, 1, 0.
  for (auto& m : {failing, notMine, succeeding, never}) EXPECT_TRUE(host().registerConfigManager(m.get()));
  EXPECT_TRUE(host().canBundlesMakePathWritable("/x"));
  EXPECT_EQ(failing->asked, 1);
  EXPECT_EQ(notMine->asked, 0);
  EXPECT_EQ(succeeding->asked, 1);
  EXPECT_EQ(never->asked, 0);
  // An object that is no configuration manager is refused.
  EXPECT_FALSE(host().registerConfigManager(HVMake<HVObject>().get()));
  EXPECT_FALSE(host().registerConfigManager(nullptr));
  // Still the four from the loop: neither refused registration left an entry behind.
  EXPECT_EQ(app->configMgrs()->size(), 4u);
  // Preference controllers are kept whether or not inspectors were.
  EXPECT_TRUE(host().registerPreferenceController(HVMake<HVObject>().get()));
  EXPECT_EQ(app->preferencesPanelControllers()->size(), 1u);
  // The two kinds of controller are kept in separate lists, so registering one for preferences
  // adds nothing here.
  EXPECT_TRUE(app->inspectorPanelControllers()->empty());
  EXPECT_FALSE(host().registerInspectorController(nullptr));
}

TEST_F(BundleHostTest, SubmenusGoAfterTheirItemOrAtTheEnd) {
  // No "Indexing" item: at the end of the Tools menu.
  submenu("Tools")->removeItem(submenu("Tools")->itemWithTitle("Indexing"));
  EXPECT_TRUE(host().registerToolsSubmenu(HVMake<HVMenu>("Mine").get()));
  // With its anchor gone the submenu is appended, and the call still counts as a success. A
  // missing parent menu, tried at the end of this test, is a failure instead.
  EXPECT_EQ(titles(submenu("Tools")), (std::vector<std::string>{"Inspector...", "Mine"}));
  EXPECT_TRUE(host().registerFileSubmenu(HVMake<HVMenu>("CVS").get()));
  EXPECT_EQ(titles(submenu("File")), (std::vector<std::string>{"Open...", "New Untitled", "CVS", "Save"}));
  // A plain item called "CVS" would pass the title check above, so this makes sure the menu was
  // attached to it.
  EXPECT_NE(submenu("File")->itemWithTitle("CVS")->submenu(), nullptr);
  EXPECT_FALSE(host().registerProjectSubmenu(nullptr));
  // No such parent menu.
  EXPECT_FALSE(host().addSubMenuToParentTitledAfterItemTitled(HVMake<HVMenu>("X").get(), "Debug", "Run"));
}

TEST_F(BundleHostTest, AnswersFromTheFrontProjectWindow) {
  EXPECT_EQ(host().selectedFiles(), (std::vector<std::string>{"/src/Demo/a.c", "/src/Demo/b.c"}));
  EXPECT_EQ(host().dirtiedFiles(), std::nullopt) << "none when nothing is edited";
  windows.edited = {"/src/Demo/a.c"};
  EXPECT_EQ(host().dirtiedFiles(), (std::vector<std::string>{"/src/Demo/a.c"}));
  EXPECT_TRUE(host().openFileOrProject("/src/Demo/a.c"));
  EXPECT_FALSE(host().openFileOrProject("/missing"));
  // Reverting and finding a view are answered with false and null even for a path that was opened
  // just before.
  EXPECT_FALSE(host().revertPath("/src/Demo/a.c"));
  EXPECT_EQ(host().viewForFile("/src/Demo/a.c"), nullptr);
  windows.window = false;
  EXPECT_EQ(host().selectedProjectName(), std::nullopt);
  EXPECT_EQ(host().currentlyActiveFile(), std::nullopt);
}

TEST_F(BundleHostTest, QueryDirtiedFilesAsksOnlyWhenSomethingIsModified) {
  // In the first row the panel would agree, but nothing is modified, so it isn't run and the
  // answer is false. False alone therefore doesn't tell a refusal from having nothing to save; the
  // run count does.
  const struct {
    bool modified;
    int result;
    bool answer;
    int runs;
  } cases[] = {{false, 1, false, 0}, {true, 1, true, 1}, {true, 0, false, 1}, {true, -1, false, 1}};
  for (const auto& c : cases) {
    windows.modified = c.modified;
    windows.panelResult = c.result;
    windows.panelRuns = 0;
    EXPECT_EQ(host().queryDirtiedFiles(), c.answer) << c.modified << c.result;
    EXPECT_EQ(windows.panelRuns, c.runs);
  }
}

TEST_F(BundleHostTest, BundlesBuiltForAnotherInterfaceAreRefused) {
  // The two bundles are refused for different reasons, as their messages show: one states an
  // interface number that can be named, the other gets the general wording. The alerts come in the
  // order of the two calls below.
  const std::string states = copyOfBundle("StatesOtherVersion", "StatesOtherVersion");
  const std::string built = copyOfBundle("OtherVersion", "OtherVersion");
  EXPECT_FALSE(host().ensureBundleLoadedFromPath(states));
  EXPECT_FALSE(host().ensureBundleLoadedFromPath(built));
  ASSERT_EQ(alerts.asked.size(), 2u);
  EXPECT_EQ(alerts.asked[0].message,
            "Bundle " + states + " was built for plug-in interface 999, not 1: it was not loaded.");
  EXPECT_EQ(alerts.asked[1].message, "Bundle " + built + " does not fit this version of Brimwork: it was not loaded.");
  // None of their code ran: no classes, no menus, no managers.
  EXPECT_FALSE(HVBundle::bundleWithPath(built)->isLoaded());
  EXPECT_EQ(HVClass::named("OtherVersionPrincipal"), nullptr);
  EXPECT_TRUE(app->configMgrs()->empty());
  // The three items SetUp made, and no submenu from either bundle.
  EXPECT_EQ(submenu("Project")->numberOfItems(), 3);
}

TEST_F(BundleHostTest, BundlesOthersCouldHaveChangedAreRefused) {
  const std::string copy = copyOfBundle();
  const std::string code = copy + "/TestBundle.so";
  // The executable's name follows the bundle directory's name, even though the file inside is
  // still TestBundle.so. The rename below brings the two together.
  ASSERT_EQ(HVBundle::bundleWithPath(copy)->executablePath(), copy + "/Copy.so");
  ASSERT_EQ(rename(code.c_str(), (copy + "/Copy.so").c_str()), 0);
  // With its starting modes the copy gives no reason for refusal, so each reason found in the loop
  // comes from the one mode its row changes.
  EXPECT_EQ(BundleHost::untrustedReason(copy, copy + "/Copy.so"), "");
  // Group write counts as writable by others: 0775 gives it to the group alone, 0757 and 0646 to
  // everybody else alone, and 0777 to both. The rows cover the bundle, its code, its info
  // dictionary and the directory around it.
  const struct {
    std::string path;
    mode_t mode;
    std::string why;
  } cases[] = {
      {copy, 0757, copy + " is writable by others"},
      {copy + "/Copy.so", 0775, copy + "/Copy.so is writable by others"},
      {copy + "/Resources/Info.plist", 0646, copy + "/Resources/Info.plist is writable by others"},
      {fixture.home() + "/bundles", 0777, fixture.home() + "/bundles is writable by others"},
  };
  for (const auto& c : cases) {
    struct stat st;
    // Keeps the mode from before the change, so the end of the loop can put it back.
    ASSERT_EQ(stat(c.path.c_str(), &st), 0);
    chmod(c.path.c_str(), c.mode);
    EXPECT_EQ(BundleHost::untrustedReason(copy, copy + "/Copy.so"), c.why);
    alerts.asked.clear();
    EXPECT_FALSE(host().ensureBundleLoadedFromPath(copy));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, "Bundle " + copy + " was not loaded: " + c.why);
    // Each row must start from the accepted state, or the reason might name an earlier row's path.
    // The mask drops the file type bits that st_mode also holds.
    chmod(c.path.c_str(), st.st_mode & 07777);
  }
  // Code the info dictionary names outside the bundle.
  EXPECT_EQ(BundleHost::untrustedReason(copy, bundle("TestBundle") + "/TestBundle.so"),
            bundle("TestBundle") + "/TestBundle.so lies outside the bundle");
  // Giving a file away needs root, so this part is left out for other users. It comes last because
  // the owner isn't put back.
  if (getuid() == 0) {
    ASSERT_EQ(chown((copy + "/Copy.so").c_str(), 65534, 65534), 0);
    EXPECT_EQ(BundleHost::untrustedReason(copy, copy + "/Copy.so"), copy + "/Copy.so belongs to another user");
  }
  EXPECT_TRUE(app->configMgrs()->empty());
}

}  // namespace

namespace {

TEST(PlugInFile, TheBuildIsReadFromTheFileWithoutLoadingIt) {
  std::string error;
  auto good = BWReadPlugInBuild(std::string(BW_TEST_BUNDLES) + "/TestBundle.bundle/TestBundle.so", &error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->interfaceVersion, static_cast<std::uint32_t>(BW_PLUGIN_INTERFACE_VERSION));
  // The plug-in's own size for std::string, compared with the one in this program. Strings can be
  // passed between the two only if they agree on it.
  EXPECT_EQ(good->stringSize, sizeof(std::string));
  auto other = BWReadPlugInBuild(std::string(BW_TEST_BUNDLES) + "/OtherVersion.bundle/OtherVersion.so", &error);
  ASSERT_TRUE(other) << error;
  // This file records an interface one above the current one. Reading it succeeds all the same, so
  // refusing it is left to the caller.
  EXPECT_EQ(other->interfaceVersion, static_cast<std::uint32_t>(BW_PLUGIN_INTERFACE_VERSION + 1));
  // Not a shared object, and one without a description.
  EXPECT_FALSE(BWReadPlugInBuild(std::string(BW_SOURCE_DIR) + "/core/README.md", &error));
  EXPECT_NE(error.find("is not a shared object"), std::string::npos) << error;
  // A real shared object, so it gets past the check that stops the README and fails at the next
  // one.
  EXPECT_FALSE(BWReadPlugInBuild(std::string(BW_LIB_DIR) + "/libplinthar.so", &error));
  EXPECT_NE(error.find("has no plug-in description"), std::string::npos) << error;
}

}  // namespace
