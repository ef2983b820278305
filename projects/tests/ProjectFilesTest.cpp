// A project's files through its controller: adding (copies, headers, the
// name checks), removing, renaming, and the project saved on the save
// thread with its makefile regenerated, which then builds.
#include <algorithm>

#include "projects/tests/ProjectTestSupport.h"

#include "core/BWGlassanLink.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVNotificationCenter.h"

namespace {

bool lists(BWProject* p, const std::string& key, const std::string& name) {
  auto files = p->filesForKey(key);
  return std::find(files.begin(), files.end(), name) != files.end();
}

}  // namespace

TEST_F(ProjectTest, AddedRenamedAndRemovedFilesAreSavedAndTheMakefileBuilds) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  writeFile(dir_ + "/extra.c", "#include \"extra.h\"\nint extra(void) { return 2; }\n");
  writeFile(dir_ + "/extra.h", "int extra(void);\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES", p));
  EXPECT_TRUE(lists(p, "OTHER_SOURCES", "extra.c"));
  EXPECT_TRUE(lists(p, "H_FILES", "extra.h")) << "the header beside a source comes with it";
  EXPECT_EQ(readFile(dir + "/extra.h"), "int extra(void);\n") << "copied into the project";
  EXPECT_FALSE(pe->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES", p)) << "listed once";
  alerts().asked.clear();
  EXPECT_FALSE(pe->addDirFileKey(dir_, "extra.c", "H_FILES", p));
  EXPECT_TRUE(alerts().saw("extra.c is already in the 'Other Sources' category."));
  EXPECT_TRUE(editor->window()->isDocumentEdited());

  ASSERT_TRUE(pe->saveProjects());
  EXPECT_EQ(p->touched(), 0);
  EXPECT_FALSE(editor->window()->isDocumentEdited());
  auto reread = BWProject::parse(dir + "/BW.project");
  ASSERT_NE(reread, nullptr);
  EXPECT_TRUE(lists(reread.get(), "OTHER_SOURCES", "extra.c"));
  std::string makefile = readFile(dir + "/Makefile");
  EXPECT_NE(makefile.find("extra.c"), std::string::npos) << "the makefile is regenerated";
  ASSERT_EQ(run("make -s -C '" + dir + "' >/dev/null 2>&1"), 0) << makefile;
  EXPECT_TRUE(HVFileManager::defaultManager().isExecutableFileAtPath(dir + "/HelloC"));

  // Renaming a file that is not open moves it on disk and in the list, in place.
  ASSERT_TRUE(editor->renameFile("extra.c", "more.c"));
  EXPECT_TRUE(lists(p, "OTHER_SOURCES", "more.c"));
  EXPECT_FALSE(lists(p, "OTHER_SOURCES", "extra.c"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/more.c"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/extra.c"));
  // An open file is renamed through its document.
  ASSERT_NE(editor->openFileNamed(dir + "/greet.c"), nullptr);
  ASSERT_TRUE(editor->renameFile("greet.c", "hello.c"));
  auto* doc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(dir + "/hello.c"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(HVLastPathComponent(doc->fileName()), "hello.c");
  alerts().asked.clear();
  EXPECT_FALSE(editor->renameFile("hello.c", "main.c"));
  EXPECT_TRUE(alerts().saw("File 'main.c' already exists."));

  // Removing a source whose header is listed asks about the header.
  writeFile(dir_ + "/gone.c", "int gone(void) { return 3; }\n");
  writeFile(dir_ + "/gone.h", "int gone(void);\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/gone.c"}, "OTHER_SOURCES", p));
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};  // Remove
  auto removed = pe->removeFileList({"gone.c"}, "OTHER_SOURCES", p);
  EXPECT_TRUE(alerts().saw("Also remove gone.h?"));
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_FALSE(lists(p, "OTHER_SOURCES", "gone.c"));
  EXPECT_FALSE(lists(p, "H_FILES", "gone.h"));

  ASSERT_TRUE(pe->saveProjects());
  makefile = readFile(dir + "/Makefile");
  EXPECT_NE(makefile.find("more.c"), std::string::npos);
  EXPECT_NE(makefile.find("hello.c"), std::string::npos);
  EXPECT_EQ(makefile.find("gone.c"), std::string::npos);
  EXPECT_EQ(run("make -s -C '" + dir + "' clean >/dev/null 2>&1 && make -s -C '" + dir + "' >/dev/null 2>&1"), 0)
      << makefile;
}

TEST_F(ProjectTest, HostileNamesAreRefusedWithTheirMessage) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  struct Case {
    std::string name;
    const char* message;
  };
  const Case cases[] = {
      {"two words.c", "It contains the invalid character: ' '"},
      {"a#b.c", "It contains the invalid character: '#'"},
      {"a&b.c", "It contains the invalid character: '&'"},
      {"", "A null or empty file name is invalid."},
      {"x;rm.c", "cannot be used"},
      {"a|b.c", "cannot be used"},
      {"`id`.c", "cannot be used"},
      {"$(X).c", "cannot be used"},
      {"q\"u.c", "cannot be used"},
      {"q'u.c", "cannot be used"},
      {"..", "cannot be used"},
      {"-rf.c", "cannot be used"},
      {"sub/x.c", "cannot be used"},
  };
  std::string before = p->unparsedText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts().asked.clear();
    EXPECT_FALSE(pe->addDirFileKey(dir_, c.name, "OTHER_SOURCES", p));
    EXPECT_TRUE(alerts().saw(c.message)) << (alerts().asked.empty() ? "no alert" : alerts().asked[0]);
    if (!c.name.empty() && c.name != "..") {
      alerts().asked.clear();
      EXPECT_FALSE(editor->renameFile("main.c", c.name));
      EXPECT_FALSE(alerts().asked.empty());
    }
  }
  EXPECT_EQ(p->unparsedText(), before) << "nothing refused reaches the project";
  EXPECT_EQ(p->touched(), 0);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/main.c"));
  // Other refusals: the project file itself, a file of the wrong kind.
  alerts().asked.clear();
  writeFile(dir_ + "/BW.project", "{}");
  EXPECT_FALSE(pe->addPathList({dir_ + "/BW.project"}, "OTHER_SOURCES", p));
  EXPECT_TRUE(alerts().saw("Adding 'BW.project' would replace the project file"));
  alerts().asked.clear();
  writeFile(dir_ + "/notes.txt", "x");
  EXPECT_FALSE(pe->addDirFileKey(dir_, "notes.txt", "H_FILES", p));
  EXPECT_TRUE(alerts().saw("does not belong to the 'Headers' suitcase"));
}

TEST_F(ProjectTest, AFileThatCannotBeCopiedIsNotListed) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  alerts().asked.clear();
  EXPECT_FALSE(pe->addPathList({dir_ + "/missing.c"}, "OTHER_SOURCES", pe->rootProject()));
  EXPECT_FALSE(lists(pe->rootProject(), "OTHER_SOURCES", "missing.c"));
  EXPECT_TRUE(alerts().saw("Could not copy"));
  EXPECT_EQ(pe->rootProject()->touched(), 0);
}

TEST_F(ProjectTest, AChangeMadeDuringASaveIsNotLost) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  putDefaultBoolValue("AutoSaveProjects", false);  // each save asked for here, no more
  // A generator that takes its time, so the change lands while it runs.
  std::string slow = dir_ + "/slow-writer";
  writeFile(slow, "#!/bin/sh\nsleep 0.5\nexec '" + std::string(BW_BIN_DIR) + "/FileWriter\' \"$@\"\n", 0755);
  putDefaultValue("FileWriterTool", slow);
  writeFile(dir_ + "/first.c", "int first;\n");
  writeFile(dir_ + "/second.c", "int second;\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/first.c"}, "OTHER_SOURCES", p));
  // Three requests in one pass are one save.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pe->saveProject(p, false));
  auto* loop = HVRunLoop::currentRunLoop();
  ASSERT_TRUE(loop->runUntil([] { return BWProjectFiles::isSaving(); }, 5.0));
  ASSERT_TRUE(pe->addPathList({dir_ + "/second.c"}, "OTHER_SOURCES", p));
  int saved = 0;
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(ProjectSavedNotification, {},
                                                                          [&](const HVNotification&) { ++saved; });
  ASSERT_TRUE(loop->runUntil([&] { return saved > 0; }, 10.0));
  EXPECT_EQ(saved, 1);
  std::string onDisk = readFile(dir + "/BW.project");
  EXPECT_NE(onDisk.find("first.c"), std::string::npos);
  EXPECT_EQ(onDisk.find("second.c"), std::string::npos) << "the copy was taken before the change";
  EXPECT_NE(p->touched(), 0) << "the change made meanwhile still waits to be saved";
  EXPECT_TRUE(editor->window()->isDocumentEdited());
  ASSERT_TRUE(pe->saveProjects());
  EXPECT_NE(readFile(dir + "/BW.project").find("second.c"), std::string::npos);
  EXPECT_NE(readFile(dir + "/Makefile").find("second.c"), std::string::npos);
  EXPECT_EQ(p->touched(), 0);
}

TEST_F(ProjectTest, NameChecksFindTheFirstInvalidCharacter) {
  struct Case {
    std::string name;
    long index;
    char character;
  };
  for (const Case& c : {Case{"", -1, 0}, Case{"main.c", ProjectEditor::kNotFound, 0},
                        Case{"a b", 1, ' '}, Case{"x\ty", 1, '\t'}, Case{"ok!<", 2, '!'}, Case{"dir/file.c",
                        ProjectEditor::kNotFound, 0}}) {
    SCOPED_TRACE(c.name);
    char found = 0;
    EXPECT_EQ(ProjectEditor::indexOfInvalidCharacter(c.name, &found), c.index);
    EXPECT_EQ(found, c.character);
    EXPECT_EQ(ProjectEditor::isValidPathName(c.name, false, "Test"), c.index == ProjectEditor::kNotFound);
  }
}

TEST_F(ProjectTest, ALibraryFromANewDirectoryAsksToJoinTheSearchOrder) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  std::string libs = dir_ + "/libs", other = dir_ + "/other", frameworks = dir_ + "/fw";
  for (const auto& d : {libs, other, frameworks}) HVFileManager::defaultManager().createDirectoryAtPath(d, true);
  writeFile(libs + "/libfoo.a", "!<arch>\n");
  writeFile(libs + "/libbar.a", "!<arch>\n");
  writeFile(other + "/libbaz.a", "!<arch>\n");
  HVFileManager::defaultManager().createDirectoryAtPath(frameworks + "/Kit.framework", true);
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};  // Add
  ASSERT_TRUE(pe->addPathList({libs + "/libfoo.a"}, "OTHER_LIBS", p));
  EXPECT_TRUE(alerts().saw("Add " + libs + " to your Library Search Order?"));
  EXPECT_EQ(ProjectEditor::searchOrder("LIBRARYSEARCH", *p), std::vector<std::string>{libs});
  // A directory already in the order is not asked about again.
  alerts().asked.clear();
  ASSERT_TRUE(pe->addPathList({libs + "/libbar.a"}, "OTHER_LIBS", p));
  EXPECT_TRUE(alerts().asked.empty());
  // "Do not add": listed all the same, the order unchanged.
  alerts().script = {HVAlertAlternateReturn};
  ASSERT_TRUE(pe->addPathList({other + "/libbaz.a"}, "OTHER_LIBS", p));
  EXPECT_EQ(ProjectEditor::searchOrder("LIBRARYSEARCH", *p), std::vector<std::string>{libs});
  auto listed = p->filesForKey("OTHER_LIBS");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"bar", "baz", "foo"}));
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};
  ASSERT_TRUE(pe->addPathList({frameworks + "/Kit.framework"}, "FRAMEWORKS", p));
  EXPECT_TRUE(alerts().saw("Add " + frameworks + " to your Framework Search Order?"));
  EXPECT_EQ(ProjectEditor::searchOrder("FRAMEWORKSEARCH", *p), std::vector<std::string>{frameworks});
  EXPECT_EQ(ProjectEditor::searchOrder("LIBRARYSEARCH", *p), std::vector<std::string>{libs}) << "each its own order";
  // The built-in order comes after the project's own; its directories are never asked about.
  auto libraryOrder = ProjectEditor::accumulatedKey("LIBRARYSEARCH", *p);
  EXPECT_EQ(libraryOrder, (std::vector<std::string>{libs, "/lib", "/usr/lib", "/usr/local/lib"}));
  alerts().asked.clear();
  ASSERT_TRUE(pe->addPathList({"/usr/lib/libm.a"}, "OTHER_LIBS", p));
  EXPECT_TRUE(alerts().asked.empty());
  EXPECT_EQ(p->filesForKey("OTHER_LIBS"), (std::vector<std::string>{"bar", "baz", "foo", "m"}))
      << "a sorted list stays sorted";
  {
    ScopedEnv root("HVSTELVAR_ROOT", "/opt/zarvo");
    auto frameworkOrder = ProjectEditor::accumulatedKey("FRAMEWORKSEARCH", *p);
    EXPECT_EQ(frameworkOrder, (std::vector<std::string>{frameworks, "/opt/zarvo/LocalLibrary/Frameworks",
                                                        "/opt/zarvo/ZarvoLibrary/Frameworks"}));
  }
}

TEST_F(ProjectTest, ResourcesGoIntoTheLanguageDirectoryWhenTheirKeyIsLocalizedByDefault) {
  HVRef<BWProject> made = ProjectEditor::createNewProjectAt(dir_ + "/App", "Application");
  ASSERT_NE(made, nullptr);
  Editor* editor = openProject(dir_ + "/App");
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  std::string lproj = p->languageDir();
  std::string outside = dir_ + "/art";
  HVFileManager::defaultManager().createDirectoryAtPath(outside, true);
  auto nameFor = [](const std::string& base, const std::string& key) {
    auto exts = BWProject::extensionListForKey(key);
    return exts.empty() || exts.front() == "*" ? base : base + "." + exts.front();
  };
  std::string early = nameFor("Early", "INTERFACES"), main = nameFor("Main", "INTERFACES"),
              picture = nameFor("pic", "IMAGES"), there = nameFor("There", "INTERFACES");
  for (const auto& n : {early, main, picture}) writeFile(outside + "/" + n, "x");
  auto& fm = HVFileManager::defaultManager();
  struct Case {
    std::string name, key, from, placedIn;
    bool localizable;
  };
  // Without a language directory an interface stays beside the project.
  fm.removePath(lproj);
  ASSERT_FALSE(fm.fileExistsAtPath(lproj));
  ASSERT_TRUE(pe->addPathList({outside + "/" + early}, "INTERFACES", p));
  EXPECT_TRUE(fm.fileExistsAtPath(p->projectDir() + "/" + early));
  EXPECT_FALSE(p->isLocalizable(early));
  fm.createDirectoryAtPath(lproj, true);
  writeFile(lproj + "/" + there, "x");
  for (const Case& c : {Case{main, "INTERFACES", outside, lproj, true},
                        Case{picture, "IMAGES", outside, p->projectDir(), false},
                        Case{there, "INTERFACES", lproj, lproj, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pe->addPathList({c.from + "/" + c.name}, c.key, p));
    EXPECT_TRUE(fm.fileExistsAtPath(c.placedIn + "/" + c.name));
    EXPECT_EQ(p->isLocalizable(c.name), c.localizable);
    EXPECT_EQ(p->keyForFile(c.name), c.key);
    EXPECT_EQ(BWProjectFiles::pathForFile(*p, c.name), c.placedIn + "/" + c.name);
  }
  EXPECT_FALSE(fm.fileExistsAtPath(p->projectDir() + "/" + main)) << "not copied beside the project as well";
}

namespace {

class StandInGlassan : public HVObject {
  HV_CLASS(StandInGlassan, HVObject)
 public:
  std::vector<std::string> heard;
  void add(const HVValue& a) { heard.push_back("add " + a.at(0).string() + " " + a.at(2).string()); }
  void remove(const HVValue& a) { heard.push_back("remove " + a.at(0).string() + " " + a.at(2).string()); }
  void make(const HVValue& a) { heard.push_back("make " + a.at(0).string()); }
  void rename(const HVValue& a) {
    heard.push_back("rename " + a.at(0).string() + " " + a.at(2).string() + " " + a.at(3).string());
  }
};
HV_CLASS_DEFINE(StandInGlassan, {"brimworkDidAddFile:toProjectDirectory:forKey:", HVMethodOf(&StandInGlassan::add)},
                {"brimworkDidRemoveFile:fromProjectDirectory:forKey:", HVMethodOf(&StandInGlassan::remove)},
                {"brimworkDidMakeFile:inProjectDirectory:forKey:localizable:", HVMethodOf(&StandInGlassan::make)},
                {"brimworkDidRenameFile:inProjectDirectory:toName:forKey:", HVMethodOf(&StandInGlassan::rename)})

}  // namespace

TEST_F(ProjectTest, GlassanHearsOfFilesAddedRemovedAndRenamed) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  auto glassan = HVMake<StandInGlassan>();
  auto service = HVMake<HVConnection>();
  service->setRootObject(glassan, &GlassanBWServicesProtocol());
  ASSERT_TRUE(service->registerName("GlassanDOServices"));
  writeFile(dir_ + "/extra.c", "int extra;\n");
  writeFile(dir_ + "/extra.h", "extern int extra;\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES", pe->rootProject()));
  ASSERT_TRUE(editor->renameFile("extra.c", "more.c"));
  alerts().script = {HVAlertAlternateReturn};  // keep the header
  pe->removeFileList({"more.c"}, "OTHER_SOURCES", pe->rootProject());
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return glassan->heard.size() >= 4; }, 5));
  EXPECT_EQ(glassan->heard, (std::vector<std::string>{"add extra.h H_FILES", "add extra.c OTHER_SOURCES",
                                                      "rename extra.c more.c OTHER_SOURCES",
                                                      "remove more.c OTHER_SOURCES"}));
  service->invalidate();
}

TEST_F(ProjectTest, MakingFilesLocalizableMovesThemWithTheirMark) {
  HVRef<BWProject> made = ProjectEditor::createNewProjectAt(dir_ + "/App", "Application");
  ASSERT_NE(made, nullptr);
  Editor* editor = openProject(dir_ + "/App");
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* p = pe->rootProject();
  auto& fm = HVFileManager::defaultManager();
  std::string lproj = p->languageDir();
  fm.removePath(lproj);
  auto exts = BWProject::extensionListForKey("IMAGES");
  std::string ext = exts.empty() || exts.front() == "*" ? "" : "." + exts.front();
  std::string a = "a" + ext, b = "b" + ext;
  for (const auto& n : {a, b}) {
    writeFile(p->projectDir() + "/" + n, n);
    ASSERT_TRUE(p->addFile(n, "IMAGES"));
  }
  EXPECT_FALSE(pe->makeFilesLocalizable({a}, true, "CLASSES", p)) << "not a localizable key";
  // b is in the way in the language directory once it exists: it stays put, unmarked.
  fm.createDirectoryAtPath(lproj, true);
  writeFile(lproj + "/" + b, "in the way");
  // What was built from a in its old place goes with the move; b's stays.
  p->setBuildDir("obj");
  fm.createDirectoryAtPath(p->projectDir() + "/obj", true);
  writeFile(p->projectDir() + "/obj/" + a, "built");
  writeFile(p->projectDir() + "/obj/" + b, "built");
  ASSERT_TRUE(pe->makeFilesLocalizable({a, b}, true, "IMAGES", p));
  EXPECT_FALSE(fm.fileExistsAtPath(p->projectDir() + "/obj/" + a));
  EXPECT_TRUE(fm.fileExistsAtPath(p->projectDir() + "/obj/" + b));
  EXPECT_TRUE(p->isLocalizable(a));
  EXPECT_EQ(readFile(lproj + "/" + a), a);
  EXPECT_FALSE(fm.fileExistsAtPath(p->projectDir() + "/" + a));
  EXPECT_FALSE(p->isLocalizable(b));
  EXPECT_EQ(readFile(p->projectDir() + "/" + b), b) << "the file in the way is not written over";
  EXPECT_EQ(readFile(lproj + "/" + b), "in the way");
  // And back.
  ASSERT_TRUE(pe->makeFilesLocalizable({a}, false, "IMAGES", p));
  EXPECT_FALSE(p->isLocalizable(a));
  EXPECT_EQ(readFile(p->projectDir() + "/" + a), a);
  EXPECT_EQ(BWProjectFiles::pathForFile(*p, a), p->projectDir() + "/" + a);
  // A localizable file is renamed where it lives, keeping its mark.
  ASSERT_TRUE(pe->makeFilesLocalizable({a}, true, "IMAGES", p));
  std::string c = "c" + ext;
  ASSERT_TRUE(editor->renameFile(a, c));
  EXPECT_EQ(readFile(lproj + "/" + c), a);
  EXPECT_FALSE(fm.fileExistsAtPath(lproj + "/" + a));
  EXPECT_EQ(p->keyForFile(c), "IMAGES");
  EXPECT_TRUE(p->isLocalizable(c));
}

TEST_F(ProjectTest, BuildDirectoriesPublicHeadersAndChosenFilesFollowTheProject) {
  std::string dir = sample("CalcCxx");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  BWProject* root = pe->rootProject();
  root->setBuildDir("obj");
  BWProject* lib = pe->openProjectForFile("MathLib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(pe->buildDirForProject(root, false), dir + "/obj");
  EXPECT_EQ(pe->buildDirForProject(lib, false), dir + "/obj/MathLib");
  EXPECT_EQ(pe->buildDirForProject(lib, true), dir + "/obj/MathLib/English.lproj");
  HVRef<BWProject> stranger = BWProject::parse(sample("HelloC") + "/BW.project");
  EXPECT_EQ(pe->buildDirForProject(stranger.get(), false), "") << "not on the stack";

  // Only a public key's files are made public or not.
  EXPECT_FALSE(pe->makeFilesPublic({"Calculator.cpp"}, true, "CLASSES", lib));
  ASSERT_TRUE(pe->makeFilesPublic({"Calculator.h"}, false, "H_FILES", lib));
  EXPECT_FALSE(lib->isPublic("Calculator.h"));
  ASSERT_TRUE(pe->makeFilesPublic({"Calculator.h"}, true, "H_FILES", lib));
  EXPECT_TRUE(lib->isPublic("Calculator.h"));

  // Choosing files for a key: by extension, a class's header with its class.
  writeFile(dir_ + "/Shape.cpp", "int shape;\n");
  writeFile(dir_ + "/Shape.h", "extern int shape;\n");
  writeFile(dir_ + "/notes.txt", "notes\n");
  struct Case {
    std::vector<std::string> paths;
    bool allSuit;
  };
  for (const Case& c : {Case{{dir_ + "/Shape.cpp", dir_ + "/Shape.h"}, true}, Case{{dir_ + "/Shape.h"}, false},
                        Case{{dir_ + "/Shape.cpp", dir_ + "/notes.txt"}, false}}) {
    SCOPED_TRACE(c.paths.back());
    EXPECT_EQ(pe->chooseFiles(c.paths, lib, "CLASSES", false, false), c.allSuit);
  }
  EXPECT_TRUE(lib->filesForKey("CLASSES") == std::vector<std::string>{"Calculator.cpp"}) << "nothing taken yet";
  ASSERT_TRUE(pe->chooseFiles({dir_ + "/Shape.cpp", dir_ + "/Shape.h", dir_ + "/notes.txt"}, lib, "CLASSES", true,
                              false));
  EXPECT_EQ(lib->keyForFile("Shape.cpp"), "CLASSES");
  EXPECT_EQ(lib->keyForFile("Shape.h"), "H_FILES") << "the header comes with its class";
  EXPECT_FALSE(lib->keyForFile("notes.txt"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/MathLib/Shape.cpp"));
}

TEST_F(ProjectTest, KeysAreShownByTheirNamesFromTheApplicationsStrings) {
  for (const auto& [key, name] : std::vector<std::pair<std::string, std::string>>{
           {"H_FILES", "Headers"}, {"OTHER_LIBS", "Libraries"}, {"OTHER_LINKED", "Other Linked Files"},
           {"NO_SUCH_KEY", "NO_SUCH_KEY"}})
    EXPECT_EQ(ProjectEditor::printNameForKey(key), name);
  // Strings resources in either form; a missing or broken one gives nothing.
  std::string app = fixture_->home() + "/App.app";
  HVFileManager::defaultManager().createDirectoryAtPath(app + "/Resources", true);
  writeFile(app + "/Resources/Plist.strings", "\n  { one = \"One\"; two = (a, b); }\n");
  writeFile(app + "/Resources/Pairs.strings", "/* a strings file */\n\"one\" = \"Eins\";\n");
  writeFile(app + "/Resources/Broken.strings", "{ one = ");
  HVBundle::setMainBundlePath(app);
  auto plist = ProjectEditor::loadStringsNamed("Plist");
  auto pairs = ProjectEditor::loadStringsNamed("Pairs");
  auto broken = ProjectEditor::loadStringsNamed("Broken");
  auto missing = ProjectEditor::loadStringsNamed("Missing");
  HVBundle::setMainBundlePath(BW_APP_DIR);
  ASSERT_TRUE(plist);
  EXPECT_EQ(plist->at("one").string(), "One");
  EXPECT_TRUE(plist->at("two").isArray());
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->at("one").string(), "Eins");
  EXPECT_FALSE(broken);
  EXPECT_FALSE(missing);
}

TEST_F(ProjectTest, ModalQuestionsShowTheirTextAsItStandsAndOnlyTheButtonsGiven) {
  std::vector<HVAlertRequest> seen;
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    seen.push_back(r);
    return HVAlertAlternateReturn;
  });
  EXPECT_EQ(ProjectEditor::runModalWithTitle("Title", "100% of %@", "Go", "", "Stop"), HVAlertAlternateReturn);
  ProjectEditor::runModalWithTitle("Title", "Sure?", true, false);
  HVSetAlertHandler(old);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, "100% of %@");
  EXPECT_EQ(seen[0].title, "Title");
  EXPECT_EQ(seen[0].defaultButton, "Go");
  EXPECT_FALSE(seen[0].alternateButton) << "an empty text is no button";
  EXPECT_EQ(seen[0].otherButton, "Stop");
  EXPECT_EQ(seen[1].defaultButton, "OK");
  EXPECT_EQ(seen[1].alternateButton, "No");
  EXPECT_FALSE(seen[1].otherButton);
}

TEST_F(ProjectTest, FilesDroppedOnTheWindowsWellJoinTheSelectedKeyOrOpen) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  BWProject* p = editor->projectEditor()->rootProject();
  writeFile(dir_ + "/dropped.c", "int dropped;\n");
  writeFile(dir_ + "/notes.txt", "notes\n");
  std::string key;
  editor->setSelectedKeySource([&] { return key; });
  struct Case {
    std::string key, path;
    bool listed, opened, refused;
  };
  for (const Case& c : {Case{"OTHER_SOURCES", dir_ + "/dropped.c", true, false, false},
                        Case{"OTHER_SOURCES", dir_ + "/notes.txt", false, false, true},
                        Case{"NON_PROJECT_FILES", dir_ + "/notes.txt", false, true, false},
                        Case{"", dir_ + "/notes.txt", false, true, false}}) {
    SCOPED_TRACE(c.key + " " + c.path);
    key = c.key;
    alerts().asked.clear();
    editor->wellReceivedFiles({c.path});
    std::string name = HVLastPathComponent(c.path);
    EXPECT_EQ(p->keyForFile(name).has_value(), c.listed);
    if (c.opened) {
      EXPECT_EQ(editor->firstFile()->fileName(), c.path);
    }
    EXPECT_EQ(alerts().saw("Could not add files to Other Sources."), c.refused);
  }
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/dropped.c")) << "copied into the project";
}
