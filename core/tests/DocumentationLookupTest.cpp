// Documentation lookup over a fixture framework: its index read as it is,
// or made by the real markhound into a private file when it is missing,
// and the failures of the indexer reported without blocking or trusting
// files it did not write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "BrimworkTestSupport.h"
#include "core/DocumentationLookup.h"
#include "plinthar/HVArchiver.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

namespace {

// Makes the directories above the file first. The stream is a temporary, so the text is flushed
// and the file closed when the statement ends, before an indexer or parser reads it.
void write(const std::string& path, const std::string& text) {
  HVFileManager::defaultManager().createDirectoryAtPath(HVPathByDeletingLastComponent(path), true);
  std::ofstream(path, std::ios::binary) << text;
}

// The marker that markhound looks for in a document. For "function:DemoInit" the result is
// {\ZarvoHelpMarker \markername HV_DEV_DOCFOR:function:DemoInit;}, and the part after
// HV_DEV_DOCFOR: becomes the tag of the reference.
std::string marker(const std::string& tag) { return "{\\ZarvoHelpMarker \\markername HV_DEV_DOCFOR:" + tag + ";}"; }

// Each test gets its own directory with a framework, its documents and a project that uses it. The
// framework can't be found until a test points DEMO_FRAMEWORKS at its parent directory.
class DocumentationLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = *HVFileManager::defaultManager().createTemporaryDirectory("doclookup");
    // A framework whose reference directory has blanks in its path.
    framework = dir + "/Frame Works/Demo.framework";
    reference = framework + "/Resources/Documentation/Reference";
    const std::string rtf = "{\\rtf0\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\n\\f0 ";
    // One document with two markers: the class and its method must both lead to this file, told
    // apart by their tags.
    write(reference + "/Classes/Widget.rtf",
          rtf + marker("objc_class:Widget") + "\n" + marker("objc_method:Widget:draw") + "\n}");
    write(reference + "/Functions/Functions.rtfd/TXT.rtf", rtf + marker("function:DemoInit") + "\n}");
    // The real indexer by default. Tests of its failures put a script or a path that doesn't exist
    // in its place.
    lookup.setIndexerPath(std::string(BW_BIN_DIR) + "/markhound");
    // The library directories are looked for below this root, so frameworks installed on the
    // machine can't change the results.
    lookup.setInstallationRoot(dir + "/root");
    project =
        projectWith("FRAMEWORKSEARCH = (\"$(DEMO_FRAMEWORKS)\"); FILESTABLE = { FRAMEWORKS = (Demo.framework); };");
  }
  void TearDown() override { HVFileManager::defaultManager().removePath(dir); }
  // Parses a project from text, without a file on disk. A parse error is reported with its
  // message, but the null result is still returned to the caller.
  HVRef<BWProject> projectWith(const std::string& body, const std::string& name = "app") {
    std::string error;
    auto p = BWProject::parseString("{ PROJECTNAME = " + name + "; PROJECTTYPE = Application; " + body + " }",
                                    dir + "/" + name, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }
  // Makes a shell script that stands in for the indexer. It needs the execute bit, which a newly
  // written file doesn't have.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    write(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  // Starts each test without a value, whatever the environment held. The tests that need the
  // framework set their own for as long as they run.
  ScopedEnv frameworks{"DEMO_FRAMEWORKS", nullptr};
  std::string dir, framework, reference;
  DocumentationLookup lookup;
  HVRef<BWProject> project;
  HVTestLogCapture log;
};

TEST_F(DocumentationLookupTest, MarkhoundIndexesAFrameworkWithoutAnIndexIntoAPrivateFile) {
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  // Scratch files go to a private directory of this test alone.
  HVFileManager::defaultManager().createDirectoryAtPath(dir + "/tmp", true, 0700);
  ScopedEnv tmp("TMPDIR", (dir + "/tmp").c_str());
  const std::string scratch = HVFileManager::defaultManager().temporaryDirectory();
  // The directory must really lie below the new TMPDIR, or the later check for leftover files
  // would look in the wrong place. rfind with position 0 matches only at the start of the string.
  ASSERT_EQ(scratch.rfind(dir + "/tmp/", 0), 0u) << scratch;
  // Type 1024 stands for a method and gives the prefix "objc_method", so the symbol is looked up
  // as "objc_method:Widget:draw".
  HVRef<DocumentationReference> ref = lookup.lookupDocForSymbol("Widget:draw", 1024, project.get());
  ASSERT_TRUE(ref) << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_EQ(ref->frameworkName(), "Demo.framework");
  EXPECT_EQ(ref->docPath(), reference);
  // The key is relative to the reference directory; the two together give the document's path.
  EXPECT_EQ(ref->keyName(), "Classes/Widget.rtf");
  EXPECT_EQ(ref->tag(), "objc_method:Widget:draw");
  EXPECT_TRUE(log.saw("Created documentation index for: " + reference));
  // Brimwork only reads an index beside the documentation, never writes one,
  // and leaves no scratch file behind.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(reference + "/.BW.index"));
  auto left = HVFileManager::defaultManager().directoryContentsAtPath(scratch);
  ASSERT_TRUE(left);
  // The text after << is evaluated only when the check fails, so front() isn't called on an empty
  // list.
  EXPECT_TRUE(left->empty()) << left->front();
  // A document inside an rtfd directory is found as that directory; the
  // framework's index is kept and not made again.
  ref = lookup.lookupDocForSymbol("DemoInit", 32, project.get());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->keyName(), "Functions/Functions.rtfd");
  // One entry after two lookups: the second was answered from the index kept by the first.
  EXPECT_EQ(lookup.frameworksInfoDict().size(), 1u);
  // A symbol without a marker gives null even though the framework has an index.
  EXPECT_FALSE(lookup.lookupDocForSymbol("Gadget", 2, project.get()));
}

TEST_F(DocumentationLookupTest, AnIndexBesideTheDocumentationIsReadAsItIs) {
  // The index names Classes/Other.rtf, although the marker is in Classes/Widget.rtf. Getting
  // Other.rtf back proves that the answer came from this index and not from reading the documents.
  ASSERT_TRUE(HVArchiver::archiveRootObject(HVValue(HVDictionary{{"objc_class:Widget", HVValue("Classes/Other.rtf")}}),
                                            reference + "/.BW.index"));
  // With no indexer to run, the lookup can succeed only through the index that is already there.
  lookup.setIndexerPath("/nonexistent/markhound");
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  HVRef<DocumentationReference> ref = lookup.lookupDocForSymbol("Widget", 2, project.get());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->keyName(), "Classes/Other.rtf");
}

TEST_F(DocumentationLookupTest, AFailingIndexerIsReportedAndItsOutputNotTrusted) {
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  // A file planted under the name a shared directory would have had.
  ASSERT_TRUE(HVArchiver::archiveRootObject(HVValue(HVDictionary{{"objc_class:Widget", HVValue("../../evil.rtf")}}),
                                            "/tmp/BW_idx"));
  // Writes nothing and ends with status 3, which must turn up in the log line below.
  lookup.setIndexerPath(script("failing-indexer", "exit 3"));
  EXPECT_FALSE(lookup.lookupDocForSymbol("Widget", 2, project.get()));
  EXPECT_TRUE(log.saw("markhound failed (status 3)"));
  // The framework is not tried again in this process.
  lookup.setIndexerPath(std::string(BW_BIN_DIR) + "/markhound");
  // The indexer would work now, so a null answer shows that the failure was remembered for this
  // framework.
  EXPECT_FALSE(lookup.lookupDocForSymbol("Widget", 2, project.get()));
  // This file lies outside the test's directory, so TearDown doesn't remove it.
  std::remove("/tmp/BW_idx");
}

TEST_F(DocumentationLookupTest, AnIndexerThatHangsIsStoppedAfterItsTime) {
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  // exec puts sleep in the place of the shell, so stopping the process stops the sleep itself and
  // leaves no child behind.
  lookup.setIndexerPath(script("hanging-indexer", "exec sleep 30"));
  lookup.setIndexerTimeout(0.3);
  // Work waiting on the run loop is done while the indexer runs.
  bool served = false;
  // Queued before the lookup starts. The flag can be set only if the lookup runs the run loop
  // while it waits, because nothing else here does.
  HVRunLoop::currentRunLoop()->perform([&] { served = true; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lookup.lookupDocForSymbol("Widget", 2, project.get()));
  // Ten seconds lie well between the 0.3 second limit and the 30 second sleep: a slow machine
  // still passes, but a lookup that waited for the script to end would not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(served);
  EXPECT_TRUE(log.saw("markhound was stopped"));
}

TEST_F(DocumentationLookupTest, NoIndexerNoDocumentation) {
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  lookup.setIndexerPath("/nonexistent/markhound");
  EXPECT_FALSE(lookup.lookupDocForSymbol("Widget", 2, project.get()));
  // A missing tool has a message of its own, different from the one for a tool that ran and
  // failed.
  EXPECT_TRUE(log.saw("Installation error - no markhound tool present!"));
}

TEST_F(DocumentationLookupTest, FrameworksAreFoundAlongTheSearchListThenTheLibraries) {
  // Both.framework exists in the two libraries and Zarvo.framework only in the second, so the
  // first shows which library wins and the second that the search goes on.
  for (const char* lib : {"LocalLibrary", "ZarvoLibrary"})
    HVFileManager::defaultManager().createDirectoryAtPath(dir + "/root/" + lib + "/Frameworks/Both.framework", true);
  HVFileManager::defaultManager().createDirectoryAtPath(dir + "/root/ZarvoLibrary/Frameworks/Zarvo.framework", true);
  EXPECT_EQ(lookup.fullPathForFramework("Both.framework", project.get()),
            dir + "/root/LocalLibrary/Frameworks/Both.framework");
  EXPECT_EQ(lookup.fullPathForFramework("Zarvo.framework", project.get()),
            dir + "/root/ZarvoLibrary/Frameworks/Zarvo.framework");
  // The search list names only the variable, which has no value yet. The same question succeeds
  // once it is set below, so the miss isn't remembered.
  EXPECT_EQ(lookup.fullPathForFramework("Demo.framework", project.get()), std::nullopt);
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  EXPECT_EQ(lookup.fullPathForFramework("Demo.framework", project.get()), framework);
}

TEST_F(DocumentationLookupTest, AnAggregateAsksItsSubprojects) {
  ScopedEnv search("DEMO_FRAMEWORKS", (dir + "/Frame Works").c_str());
  write(dir + "/agg/tool/BW.project",
        "{ PROJECTNAME = tool; PROJECTTYPE = Tool; FRAMEWORKSEARCH = (\"$(DEMO_FRAMEWORKS)\");"
        "  FILESTABLE = { FRAMEWORKS = (Demo.framework); }; }");
  // The aggregate lists no frameworks and has no search list, so both must come from the
  // subproject. The files have to exist before the parse below, which reads them from disk.
  write(dir + "/agg/BW.project",
        "{ PROJECTNAME = agg; PROJECTTYPE = Aggregate; FILESTABLE = { SUBPROJECTS = (tool); }; }");
  HVRef<BWProject> agg = BWProject::parse(dir + "/agg");
  ASSERT_TRUE(agg);
  HVRef<DocumentationReference> ref = lookup.lookupDocForSymbol("Widget", 2, agg.get());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->keyName(), "Classes/Widget.rtf");
}

TEST(DocumentationNames, PrefixesAndContextStrings) {
  // The types are single bits, and 3072 is 1024 + 2048, so both method bits together keep the
  // method prefix. The value 4, between the class and the category, has no prefix, and neither has
  // 0.
  const std::pair<int, const char*> prefixes[] = {{1, "typedef"},
                                                  {2, "objc_class"},
                                                  {8, "objc_category"},
                                                  {16, "objc_protocol"},
                                                  {32, "function"},
                                                  {64, "enum_constant"},
                                                  {128, "global"},
                                                  {256, "tag"},
                                                  {512, "macro"},
                                                  {1024, "objc_method"},
                                                  {2048, "objc_method"},
                                                  {3072, "objc_method"},
                                                  {4, ""},
                                                  {0, ""}};
  for (const auto& [type, prefix] : prefixes) EXPECT_EQ(DocumentationLookup::docPrefixForType(type), prefix) << type;
  // The colon, minus and brackets each become an underscore while the blank stays: ":-[" gives
  // three and ":]" gives two. The prefix is put in front, unless the tag already begins with it as
  // in the next check.
  EXPECT_EQ(DocumentationLookup::convertTagToWin32ContextString("objc_method:-[Foo bar:]"),
            "HV_DEV_DOCFOR_objc_method___Foo bar__");
  EXPECT_EQ(DocumentationLookup::convertTagToWin32ContextString("HV_DEV_DOCFOR_x"), "HV_DEV_DOCFOR_x");
}

TEST(DocumentationReferenceShow, OpensTheDocumentAndFindsTheMarker) {
  auto ref = DocumentationReference::documetationReferenceForFrameworkName("F", "/doc/Reference", "Classes/W.rtf",
                                                                           "objc_class:W");
  // Any object will do as the view, since it is only handed from the first callback to the second
  // and compared there.
  auto view = HVMake<HVObject>();
  std::string opened, found;
  EXPECT_TRUE(ref->showDocumentation(
      [&](const std::string& path) {
        opened = path;
        return view.get();
      },
      [&](HVObject* v, const std::string& m) {
        EXPECT_EQ(v, view.get());
        found = m;
        return true;
      }));
  EXPECT_EQ(opened, "/doc/Reference/Classes/W.rtf");
  // The marker has a colon after HV_DEV_DOCFOR, where the context string for Win32 has an
  // underscore.
  EXPECT_EQ(found, "HV_DEV_DOCFOR:objc_class:W");
  // If no view comes back the result is false and the second callback isn't called, which is why
  // it can be null here.
  EXPECT_FALSE(ref->showDocumentation([](const std::string&) { return nullptr; }, nullptr));
}

}  // namespace

namespace {

// BWDebugDocRef is read once per process: each setting runs in a process
// of its own (this test program, asked to run only the lookup below).
TEST(DocumentationDebug, EveryLookupIsLoggedOnlyWhenAsked) {
  // The test has two roles. With this variable set it is the child, which does one lookup and
  // returns before the loop below, so it starts no further processes.
  if (std::getenv("BW_DOC_DEBUG_CHILD")) {
    std::string error;
    auto p = BWProject::parseString(
        "{ PROJECTNAME = app; PROJECTTYPE = Application; FILESTABLE = { FRAMEWORKS = (None.framework); }; }", "/p",
        &error);
    ASSERT_TRUE(p) << error;
    DocumentationLookup lookup;
    lookup.setInstallationRoot("/nonexistent");
    EXPECT_FALSE(lookup.lookupDocForSymbol("Widget", 2, p.get()));
    return;
  }
  for (const char* setting : {"yes", "Y", "no", ""}) {
    // The parent's process id is written out because /proc/self would mean the shell that popen
    // starts. popen reads only standard output, so standard error is joined to it. The quotes let
    // the empty setting through.
    const std::string command = "BW_DOC_DEBUG_CHILD=1 BWDebugDocRef='" + std::string(setting) + "' /proc/" +
                                std::to_string(getpid()) +
                                "/exe --gtest_filter=DocumentationDebug.EveryLookupIsLoggedOnlyWhenAsked 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    // The output is read to its end before pclose, or a child with much to say could wait forever
    // on a full pipe.
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, child)) out.append(buf, n);
    EXPECT_EQ(pclose(child), 0) << out;
    // Only the first letter counts, in either case. For the empty setting it is the terminating
    // zero, which means off.
    const bool on = setting[0] == 'y' || setting[0] == 'Y';
    EXPECT_EQ(out.find("Looking up Doc for symbol tag: objc_class:Widget") != std::string::npos, on) << setting << out;
    EXPECT_EQ(out.find("->No doc found.") != std::string::npos, on) << setting << out;
  }
}

}  // namespace
