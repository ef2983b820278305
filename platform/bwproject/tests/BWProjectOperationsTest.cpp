// The operations callers rely on: the tables per type and key, files and
// their keys, change tracking and its notification, the subproject tree,
// copies and encodings for other threads, and project variables.

#include <algorithm>
#include <thread>

#include "BWTestSupport.h"
#include "bwproject/BWProject.h"
#include "plinthar/HVArchitecture.h"
#include "plinthar/HVArchiver.h"
#include "plinthar/HVException.h"
#include "plinthar/HVNotificationCenter.h"

using namespace bwtest;
using Strings = std::vector<std::string>;

namespace {

// Exact, case-sensitive match. An empty list gives false, so a lookup that returned nothing fails
// the checks that expect an entry.
bool has(const Strings& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// Parses from text, so nothing has to exist on disk at dir. EXPECT_TRUE is used because the ASSERT
// macros return without a value and cannot stand in a function that returns one, so after a failed
// parse the caller gets the null reference.
HVRef<BWProject> tool(const std::string& dir = "/p") {
  auto p = BWProject::parseString("{ PROJECTNAME = t; PROJECTTYPE = Tool; }", dir);
  EXPECT_TRUE(p);
  return p;
}

}  // namespace

TEST(BWProjectTables, EveryTypeIsKnownWithItsKeysTargetsAndFiles) {
  struct Row {
    const char* type;
    const char* firstTarget;
    bool makefile, iconHeader, aggregate, root;
    const char* subtype;  // one allowed subproject type
    const char* resourceKey;  // "" when it has none
  } rows[] = {
      {"Application", "app", true, true, false, true, "Subproject", "INTERFACES"},
      {"Tool", "all", true, false, false, true, "Library", ""},
      {"Library", "all", true, false, false, true, "Subproject", ""},
      {"Loadable Bundle", "all", true, false, false, true, "Subproject", "IMAGES"},
      {"Palette", "all", true, false, false, true, "Subproject", "IMAGES"},
      {"Subproject", "all", true, false, false, false, "Subproject", ""},
      {"Aggregate", "all", true, false, true, true, "Tool", ""},
  };
  for (const auto& r : rows) {
    // The type object must exist before it is asked anything, so this ends the test at the first
    // unknown name, and the streamed name tells which row it was.
    auto t = BWProjectType::projectTypeNamed(r.type);
    ASSERT_TRUE(t) << r.type;
    EXPECT_EQ(t->projectTypeName(), r.type);
    ASSERT_FALSE(t->buildTargets().empty());
    EXPECT_EQ(t->buildTargets().front(), r.firstTarget) << r.type;
    EXPECT_TRUE(has(t->buildTargets(), "clean")) << r.type;
    EXPECT_EQ(t->maintainsFile("Makefile"), r.makefile) << r.type;
    EXPECT_EQ(t->maintainsFile("iconHeader"), r.iconHeader) << r.type;
    EXPECT_EQ(t->isAggregate(), r.aggregate) << r.type;
    // Subproject is the one row with root false: it can be made only inside another project, while
    // the other six may stand at the top of a tree.
    EXPECT_EQ(has(BWProjectType::rootProjectTypeNames(), r.type), r.root) << r.type;
    EXPECT_TRUE(has(BWProject::subProjectTypesForProjectType(r.type), r.subtype)) << r.type;
    // The first character of resourceKey is zero only for "", so INTERFACES and IMAGES must be in
    // the list and the rows without a resource key expect false.
    EXPECT_EQ(has(BWProject::getResourceKeysFor(r.type), r.resourceKey), *r.resourceKey != 0) << r.type;
    EXPECT_FALSE(t->inspectorClassName().empty());
    // Every key of a type is in the key table and in exactly one role.
    for (const auto& k : BWProject::getKeysFor(r.type)) {
      EXPECT_FALSE(BWProject::extensionListForKey(k).empty()) << r.type << " " << k;
      // Each has() counts as 0 or 1, so the sum is the number of roles the key plays. 0 would mean
      // a key no role list mentions, and 2 a key that code walking the role lists one after
      // another would handle twice.
      int roles = has(BWProject::getSourceKeysFor(r.type), k) + has(BWProject::getSubprojKeysFor(r.type), k) +
                  has(BWProject::getResourceKeysFor(r.type), k) + has(BWProject::getOtherKeysFor(r.type), k);
      EXPECT_EQ(roles, 1) << r.type << " " << k;
    }
    auto info = BWProject::infoTableFor(r.type);
    for (const char* k : {"Localizable_Keys", "Public_Keys", "Default_Localizable_Keys"})
      EXPECT_TRUE(info[k].isArray()) << r.type << " " << k;
  }
  EXPECT_FALSE(BWProjectType::projectTypeNamed("Mystery"));
  // An unknown type gives an empty list here and a null type above, with no exception, so callers
  // have to test for both.
  EXPECT_TRUE(BWProject::getKeysFor("Mystery").empty());
  EXPECT_EQ(BWProjectType::projectTypeNamed("Loadable Bundle")->defaultExtensionForProjectDir(), "bproj");
  EXPECT_EQ(BWProjectType::projectTypeNamed("Subproject")->defaultExtensionForProjectDir(), "subproj");
  EXPECT_TRUE(BWProjectType::projectTypeNamed("Loadable Bundle")->projectHasAttribute(BW_BundleExtension_ProjectAttribute));
  EXPECT_FALSE(BWProjectType::projectTypeNamed("Tool")->projectHasAttribute(BW_PrincipalClass_ProjectAttribute));
  EXPECT_TRUE(has(BWProject::subProjectTypeList(), "Subproject"));
  EXPECT_EQ(BWProject::projectTypeList().front(), "Application");
}

TEST(BWProjectTables, KeysExtensionsAndSubkeys) {
  EXPECT_TRUE(has(BWProject::extensionListForKey(BW_ClassesKey), "m"));
  EXPECT_TRUE(has(BWProject::extensionListForKey(BW_ClassesKey), "cpp"));
  EXPECT_TRUE(has(BWProject::extensionListForKey(BW_OtherSourcesKey), "c"));
  EXPECT_TRUE(has(BWProject::extensionListForKey(BW_HeadersKey), "h"));
  EXPECT_TRUE(BWProject::extensionListForKey("NO_SUCH_KEY").empty());
  EXPECT_TRUE(has(BWProject::subkeyListForKey(BW_HeadersKey), BW_PublicHeadersKey));
  EXPECT_TRUE(BWProject::keyIsSubprojOrBundle(BW_SubprojectsKey));
  EXPECT_TRUE(BWProject::keyIsSubprojOrBundle(BW_BundlesKey));
  EXPECT_FALSE(BWProject::keyIsSubprojOrBundle(BW_ClassesKey));
}

TEST(BWProjectTables, SystemsAndArchitectures) {
  auto os = BWProject::OSList();
  int halvane = BWProject::halvaneOSType();
  // The value is an index into OSList and is used as a subscript on the next line, so a negative
  // one has to end the test here.
  ASSERT_GE(halvane, 0);
  EXPECT_EQ(os[halvane], "halvane");
  EXPECT_TRUE(has(os, "linux"));
  // The two lists run in parallel: an icon type belongs to the system at the same index, so a
  // system added to one needs an entry in the other.
  EXPECT_EQ(BWProject::OSIconTypesList().size(), os.size());
  // The prefix is the system's name in capitals and an underscore: the index of "halvane" with
  // BUILDTOOL gives HALVANE_BUILDTOOL. An index past the list, such as 99, gives an empty string.
  EXPECT_EQ(BWProject::prefixString("BUILDTOOL", halvane), "HALVANE_BUILDTOOL");
  EXPECT_EQ(BWProject::prefixString("BUILDDIR", BWProject::OSTypeNamed("linux")), "LINUX_BUILDDIR");
  EXPECT_EQ(BWProject::prefixString("BUILDDIR", 99), "");
  auto archs = BWProject::archList();
  for (const auto& a : archs) EXPECT_TRUE(HVArchInfo::named(a)) << a;
  // The host's own architecture is dereferenced next and must be among the choices, or a project
  // could not be built for the machine it is on.
  ASSERT_TRUE(HVArchInfo::local());
  EXPECT_TRUE(has(archs, HVArchInfo::local()->name));
  EXPECT_TRUE(has(archs, "m68k") && has(archs, "i386"));
  // Compares positions in the list. The line above has to come first: a missing i386 would be
  // found at end(), which also lies after m68k.
  EXPECT_LT(std::find(archs.begin(), archs.end(), "m68k"), std::find(archs.begin(), archs.end(), "i386"));
  EXPECT_FALSE(has(archs, "i486")) << "models are not separate choices";
}

TEST(BWProjectFiles, AddRemoveAndKeyForFile) {
  auto p = tool();
  // Without the second argument a key that has no list gives null, not an empty list, so callers
  // must check before they dereference.
  EXPECT_EQ(p->fileListForKey(BW_ClassesKey), nullptr);
  EXPECT_TRUE(p->addFile("b.m", BW_ClassesKey));
  EXPECT_TRUE(p->addFile("a.m", BW_ClassesKey));
  // Adding a name that is already listed succeeds but changes nothing: after b.m, a.m, a.m and
  // then c.m at the front, the list is c.m, b.m, a.m. Order is that of adding, not of the
  // alphabet.
  EXPECT_TRUE(p->addFile("a.m", BW_ClassesKey));
  EXPECT_TRUE(p->addFileToFront("c.m", BW_ClassesKey));
  EXPECT_EQ(p->filesForKey(BW_ClassesKey), (Strings{"c.m", "b.m", "a.m"}));
  EXPECT_TRUE(p->addFile("x.h", BW_HeadersKey));
  p->makeFilePublic("x.h", true);
  EXPECT_TRUE(p->isPublic("x.h"));
  EXPECT_EQ(p->keyForFile("x.h"), std::optional<std::string>(BW_HeadersKey)) << "the type's key comes first";
  EXPECT_EQ(p->keyForFile("b.m"), std::optional<std::string>(BW_ClassesKey));
  EXPECT_EQ(p->keyForFile("none.c"), std::nullopt);
  EXPECT_TRUE(p->removeFile("b.m", BW_ClassesKey));
  // The return value tells whether something was removed, so the second removal of the same name
  // gives false.
  EXPECT_FALSE(p->removeFile("b.m", BW_ClassesKey));
  EXPECT_EQ(p->keyForFile("b.m"), std::nullopt);
  // The list is the project's own, edited in place.
  p->fileListForKey(BW_ClassesKey)->push_back("d.m");
  // d.m was pushed straight into the list and is still found, so keyForFile has to look at the
  // live lists and not at an index kept by addFile.
  EXPECT_EQ(p->keyForFile("d.m"), std::optional<std::string>(BW_ClassesKey));
  // With true the missing list is made and stays in the project, which is why the plain lookup on
  // the next line may be dereferenced.
  EXPECT_NE(p->fileListForKey("OTHER_LINKED", true), nullptr);
  EXPECT_TRUE(p->fileListForKey("OTHER_LINKED")->empty());
}

TEST(BWProjectFiles, UnsafeNamesAreRefusedWhenAdded) {
  auto p = tool();
  // One name for each rule: a parent directory, a path, a space, a shell separator, an empty name,
  // a leading dash that a command would take for an option, and a make variable.
  for (const char* bad : {"../x.c", "a/b.c", "a b.c", "x;y.c", "", "-x.c", "$(X).c"}) {
    EXPECT_FALSE(p->addFile(bad, BW_OtherSourcesKey)) << bad;
    // The message names the key as it is spelled in the file, so a user can find the list that
    // refused the name.
    EXPECT_NE(p->errorMessage().find("OTHER_SOURCES"), std::string::npos);
  }
  EXPECT_FALSE(p->addFile("../up", BW_SubprojectsKey));
  // The rule depends on the key: linked files may lie elsewhere, so the slash that is refused for
  // a source file is accepted here.
  EXPECT_TRUE(p->addFile("lib/x.a", BW_OtherLinkedKey));
  // A refused setter returns false and leaves the old value, so the project never holds a name
  // that could not be written and read back.
  EXPECT_FALSE(p->setProjectName("a/b"));
  EXPECT_EQ(p->projectName(), "t");
  EXPECT_FALSE(p->setProjectType("Mystery"));
}

TEST(BWProjectFiles, LocalizableAndPaths) {
  auto p = BWProject::parseString("{ PROJECTNAME = a; PROJECTTYPE = Application; LANGUAGE = French; }", "/p");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->languageDir(), "/p/French.lproj");
  EXPECT_FALSE(p->isLocalizable("Main.gxf"));
  // Main.gxf was never added under a key: the localizable mark is kept by name, apart from the
  // file lists.
  p->makeFileLocalizable("Main.gxf", true);
  EXPECT_TRUE(p->isLocalizable("Main.gxf"));
  p->makeFileLocalizable("Main.gxf", false);
  EXPECT_FALSE(p->isLocalizable("Main.gxf"));
  auto q = tool();
  // tool() sets no LANGUAGE, so this is the default that languageDir would build on.
  EXPECT_EQ(q->languageName(), "English");
}

TEST(BWProjectChanges, EachChangeTouchesAndPostsItsKind) {
  auto p = tool();
  std::vector<int> kinds;
  // Registering for this one object keeps the changes of other projects out of kinds. The handler
  // stores the kind carried by the notification, not the project's touched() value.
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      BWProjectDidChangeNotification, HVValue(static_cast<HVObject*>(p.get())),
      [&](const HVNotification& n) { kinds.push_back(static_cast<int>(n.userInfo().at("touched").integerValue())); });
  EXPECT_EQ(p->touched(), 0);
  p->addFile("a.c", BW_OtherSourcesKey);
  EXPECT_EQ(p->touched(), BWTouchedFiles);
  // TARGETS is an attribute that also decides what is built, so one call sets two flags. Its
  // notification carries just those two, although BWTouchedFiles is still set from the file added
  // before.
  p->setObject(HVValue::makeArray({"check"}), BW_Targets_ProjectAttribute);
  EXPECT_TRUE(p->touched() & BWTouchedBuildTargets);
  p->makeFileLocalizable("a.c", true);
  // Setting the flags by hand clears the earlier kinds, so the next comparison can ask for an
  // exact value. It posts nothing, which the list of kinds below confirms.
  p->setTouched(0);
  EXPECT_EQ(p->touched(), 0);
  p->setObject("x", "OTHER");
  EXPECT_EQ(p->touched(), BWTouchedAttributes);
  p->setTouched(8);
  EXPECT_EQ(p->touched(), 8);
  p->setProjectType("Library");
  // Seven calls were made and five notifications are expected: the two setTouched calls are
  // missing from the list.
  EXPECT_EQ(kinds, (std::vector<int>{BWTouchedFiles, BWTouchedAttributes | BWTouchedBuildTargets,
                                     BWTouchedFileAttributes, BWTouchedAttributes, BWTouchedType | BWTouchedBuildTargets}));
  // Refused or empty changes post nothing.
  kinds.clear();
  // A refused name, a file that is not listed and a key that is not there: observers redraw or
  // save on a notification, so a call without effect must stay silent.
  p->addFile("../x", BW_OtherSourcesKey);
  p->removeFile("none", BW_OtherSourcesKey);
  p->removeObjectForKey("NOT_THERE");
  EXPECT_TRUE(kinds.empty());
}

TEST(BWProjectTree, SubprojectsAreParsedOnceAndKnowTheirRoot) {
  ScratchDir tmp;
  writeFile(tmp / "agg/BW.project",
            "{ PROJECTNAME = agg; PROJECTTYPE = Aggregate; FILESTABLE = { SUBPROJECTS = (app, missing); }; }");
  writeFile(tmp / "agg/app/BW.project",
            "{ PROJECTNAME = app; PROJECTTYPE = Application; FILESTABLE = { SUBPROJECTS = (sub); }; }");
  writeFile(tmp / "agg/app/sub/BW.project", "{ PROJECTNAME = sub; PROJECTTYPE = Subproject; }");
  auto agg = BWProject::parse(tmp / "agg");
  ASSERT_TRUE(agg);
  // Parsing the root reads its own file alone. Subprojects are read when asked for, so a caller
  // that needs the whole tree must parse them first.
  EXPECT_TRUE(agg->subprojects().empty());
  auto app = agg->parseSubproject("app");
  ASSERT_TRUE(app);
  // The same object has to come back, not an equal one, or changes made through one reference
  // would be lost to holders of the other.
  EXPECT_EQ(agg->parseSubproject("app").get(), app.get());
  // This count includes app, which was parsed above. A subproject that cannot be read does not
  // stop the others, so the caller learns of it from errorMessage or from a shorter list.
  EXPECT_EQ(agg->parseSubprojects().size(), 1u) << "the missing one is left out";
  EXPECT_FALSE(agg->parseSubproject("missing"));
  EXPECT_NE(agg->errorMessage().find("missing"), std::string::npos);
  EXPECT_FALSE(agg->parseSubproject("notlisted"));
  auto sub = app->parseSubproject("sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->superProject(), app.get());
  EXPECT_EQ(sub->rootProject(), agg.get());
  EXPECT_EQ(agg->superProject(), nullptr);
  EXPECT_EQ(agg->rootProject(), agg.get());
  // The climb from sub goes to app and stops there, because the next one up, agg, is an aggregate.
  // A root that is itself an aggregate has nothing below to choose and answers with itself.
  EXPECT_EQ(sub->nonAggregateRootProject(), app.get());
  EXPECT_EQ(agg->nonAggregateRootProject(), agg.get());
  EXPECT_EQ(sub->rootProjectDir(), tmp / "agg");
  // With no build directory set, the whole tree builds in the root's directory. Once the root sets
  // "build", sub gets agg/build too, since a relative value is joined to the root's directory and
  // not to sub's own.
  EXPECT_EQ(sub->buildDir(), tmp / "agg");
  agg->setBuildDir("build");
  EXPECT_EQ(sub->buildDir(), tmp / "agg/build");
  // The value is stored as it was given, under the key with the system's prefix, so a project can
  // be moved without a stale absolute path in it.
  EXPECT_EQ(agg->objectForKey("HALVANE_BUILDDIR").stringValue(), "build");
}

TEST(BWProjectTree, CopiesAreWholeAndIndependent) {
  ScratchDir tmp;
  writeFile(tmp / "t/BW.project", "{ PROJECTNAME = t; PROJECTTYPE = Tool; FILESTABLE = { SUBPROJECTS = (lib); }; }");
  writeFile(tmp / "t/lib/BW.project", "{ PROJECTNAME = lib; PROJECTTYPE = Library; }");
  auto t = BWProject::parse(tmp / "t");
  ASSERT_TRUE(t);
  auto lib = t->parseSubproject("lib");
  t->addFile("main.c", BW_OtherSourcesKey);
  // The copy is taken after main.c is added and before the f files, which fixes what the saved
  // file must hold at the end.
  auto c = t->copyWithZone();
  EXPECT_NE(c.get(), t.get());
  EXPECT_TRUE(c->isEqual(t.get()) && t->isEqual(c.get()));
  // The unsaved state travels with the copy, so a copy taken for saving can still tell what had
  // changed.
  EXPECT_EQ(c->touched(), t->touched());
  EXPECT_EQ(c->encode(), t->encode());
  ASSERT_EQ(c->subprojects().size(), 1u);
  EXPECT_NE(c->subprojects()[0].get(), lib.get());
  // The copied subproject must lead up to the copy. A link to the original's tree would let two
  // threads reach the same objects.
  EXPECT_EQ(c->subprojects()[0]->rootProject(), c.get());
  // A copy of a subproject stands alone but keeps its root's directory.
  auto lc = lib->copy();
  EXPECT_EQ(lc->superProject(), nullptr);
  EXPECT_EQ(lc->rootProjectDir(), tmp / "t");
  // Saved on another thread while the original changes.
  bool saved = false;
  // The thread touches only c and the loop below only t, so no lock is needed. saved and c are
  // read after join, which orders those reads after the thread's writes.
  std::thread saver([&] { saved = c->unparse(); });
  for (int i = 0; i < 200; ++i) t->addFile("f" + std::to_string(i) + ".c", BW_OtherSourcesKey);
  saver.join();
  EXPECT_TRUE(saved) << c->errorMessage();
  auto back = BWProject::parse(tmp / "t");
  ASSERT_TRUE(back);
  // The file holds main.c and none of the 200 later names, so the save used the copy's own lists
  // and not ones shared with t.
  EXPECT_EQ(back->filesForKey(BW_OtherSourcesKey), Strings{"main.c"});
  EXPECT_EQ(c->filesForKey(BW_OtherSourcesKey), Strings{"main.c"});
}

TEST(BWProjectTree, EncodedProjectsDecodeEqualEvenThroughAnArchive) {
  ScratchDir tmp;
  writeFile(tmp / "t/BW.project", "{ PROJECTNAME = t; PROJECTTYPE = Tool; FILESTABLE = { SUBPROJECTS = (lib); }; }");
  writeFile(tmp / "t/lib/BW.project", "{ PROJECTNAME = lib; PROJECTTYPE = Library; }");
  auto t = BWProject::parse(tmp / "t");
  ASSERT_TRUE(t);
  // Done before encoding so that lib is part of the encoded tree. The value 4 set next is a
  // nonzero mark to look for after decoding.
  t->parseSubprojects();
  t->setTouched(4);
  HVValue enc = t->encode();
  // The trip through the archiver shows that the encoding is made of plain values which survive
  // being turned into bytes, not of references into this process.
  HVValue wire = HVUnarchiver::unarchiveObjectWithData(HVArchiver::archivedDataWithRootObject(enc));
  std::string error;
  auto d = BWProject::decode(wire, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->encode(), enc);
  EXPECT_EQ(d->touched(), 4);
  // Links to the superproject must be set up again in the decoded tree. at(0) throws if the
  // subproject was lost, where a plain subscript would be undefined.
  EXPECT_EQ(d->subprojects().at(0)->rootProject(), d.get());
  // A tampered encoding is checked like a file.
  enc["dictionary"]["PROJECTNAME"] = "../x";
  EXPECT_FALSE(BWProject::decode(enc, &error));
  EXPECT_FALSE(BWProject::decode(HVValue("junk"), &error));
}

TEST(BWProjectVariables, ExpandProjectString) {
  ScratchDir tmp;
  writeFile(tmp / "t/BW.project", "{ PROJECTNAME = t; PROJECTTYPE = Tool; HALVANE_BUILDDIR = out; CUSTOM = v; }");
  auto t = BWProject::parse(tmp / "t");
  ASSERT_TRUE(t);
  // Both bracket forms expand. The built-in names give absolute paths, so BUILD_DIR with
  // HALVANE_BUILDDIR = out becomes t/out under the scratch directory, and other names are looked
  // up among the project's attributes. An unknown name, an unclosed bracket and a bare $NAME stay
  // as written.
  struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"$(PROJECT_NAME).app", "t.app"},
      {"${PROJECT_DIR}/x", tmp / "t/x"},
      {"$(BUILD_DIR)", tmp / "t/out"},
      {"$(CUSTOM)-$(PROJECTTYPE)", "v-Tool"},
      {"$(UNKNOWN)/$(PROJECT_NAME", "$(UNKNOWN)/$(PROJECT_NAME"},
      {"$PROJECT_NAME", "$PROJECT_NAME"},
  };
  for (const auto& c : cases) EXPECT_EQ(t->expandProjectString(c.in), c.out) << c.in;
}

TEST(BWProjectType, InstantiateMakesTheDirectoryAndRefusesToReplace) {
  ScratchDir tmp;
  auto type = BWProjectType::projectTypeNamed("Loadable Bundle");
  auto p = type->instantiateProjectNamed("Plug", tmp.path(), true);
  ASSERT_TRUE(p);
  // The directory gets the type's default extension while the project name stays without it: Plug
  // becomes Plug.bproj. The Tool below is made in a plain T.
  EXPECT_EQ(p->projectDir(), tmp / "Plug.bproj");
  EXPECT_EQ(p->projectName(), "Plug");
  auto back = BWProject::parse(tmp / "Plug.bproj");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->projectTypeName(), "Loadable Bundle");
  // A new project already has this list, so code that has just made one can edit it without asking
  // for it to be created.
  EXPECT_TRUE(back->fileListForKey(BW_ClassesKey));
  EXPECT_EQ(back->objectForKey("HALVANE_BUILDTOOL").stringValue(), "make");
  // The first call left Plug.bproj behind, so the same call now has to throw and not overwrite it.
  // The next line throws for the name itself, which would lead out of the parent directory.
  EXPECT_THROW(type->instantiateProjectNamed("Plug", tmp.path(), true), HVException);
  EXPECT_THROW(type->instantiateProjectNamed("../Plug", tmp.path(), false), HVException);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "Plug.bproj/English.lproj"));
  auto tool = BWProjectType::projectTypeNamed("Tool")->instantiateProjectNamed("T", tmp.path(), true);
  EXPECT_EQ(tool->projectDir(), tmp / "T");
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "T/English.lproj")) << "a tool has no resources";
}

TEST(BWProjectTree, RenameMovesTheProjectFile) {
  ScratchDir tmp;
  writeFile(tmp / "a/BW.project", "{ PROJECTNAME = a; PROJECTTYPE = Aggregate; FILESTABLE = { SUBPROJECTS = (s); }; }");
  writeFile(tmp / "a/s/BW.project", "{ PROJECTNAME = s; PROJECTTYPE = Tool; }");
  auto a = BWProject::parse(tmp / "a");
  auto s = a->parseSubproject("s");
  ASSERT_TRUE(s);
  // The argument is the full path of the new project file, not a bare name. The directory and the
  // file path both follow from it, and the link to the superproject is kept.
  s->renameProject(tmp / "a/s2/BW.project");
  EXPECT_EQ(s->projectDir(), tmp / "a/s2");
  EXPECT_EQ(s->projectFilePath(), tmp / "a/s2/BW.project");
  EXPECT_TRUE(s->touched() & BWTouchedName);
  EXPECT_EQ(s->superProject(), a.get());
}

TEST(BWProjectTables, TheLastKeyTakingAnExtensionIsTheNaturalOne) {
  // The project controller files a new file under the last key of the type
  // whose extensions hold the file's.
  auto lastKeyFor = [](const std::string& type, const std::string& ext) {
    std::string found;
    // There is no early exit: a later match replaces an earlier one, so the order of keys in a
    // type's table decides where a file goes. Reordering the table can change these answers even
    // when no extension list changes.
    for (const auto& k : BWProject::getKeysFor(type))
      if (has(BWProject::extensionListForKey(k), ext)) found = k;
    return found;
  };
  EXPECT_EQ(lastKeyFor("Tool", "m"), BW_ClassesKey);
  EXPECT_EQ(lastKeyFor("Tool", "cpp"), BW_ClassesKey);
  EXPECT_EQ(lastKeyFor("Tool", "c"), BW_OtherSourcesKey);
  EXPECT_EQ(lastKeyFor("Tool", "h"), BW_HeadersKey);
  EXPECT_EQ(lastKeyFor("Application", "gxf"), BW_InterfacesKey);
  EXPECT_EQ(lastKeyFor("Application", "png"), BW_ImagesKey);
  EXPECT_EQ(lastKeyFor("Tool", "a"), BW_OtherLinkedKey);
}
