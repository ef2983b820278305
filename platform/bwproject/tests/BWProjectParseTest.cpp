// Reading and writing BW.project: the sample projects read back exactly,
// malformed and unsafe files are refused with the file, line or entry
// named, and the written text is stable whatever the order of changes.

#include <thread>

#include "BWTestSupport.h"
#include "bwproject/BWProject.h"
#include "plinthar/HVPropertyList.h"

using namespace bwtest;

// Compares bytes, so the samples have to be kept in the exact layout and order the writer
// produces. A sample edited by hand in another layout fails here although it still parses.
TEST(BWProjectParse, SampleProjectsReadBackByteForByte) {
  for (const char* dir : {"HelloC", "CalcCxx", "CalcCxx/MathLib", "HelloObjC"}) {
    std::string file = HVPathByAppendingComponent(HVPathByAppendingComponent(BW_EXAMPLES_DIR, dir), "BW.project");
    std::string error;
    auto p = BWProject::parse(file, &error);
    ASSERT_TRUE(p) << dir << ": " << error;
    EXPECT_EQ(p->unparsedText(), HVTestReadFile(file)) << dir;
    // Parsing the written text again shows that nothing was dropped, which comparing text alone
    // would miss if reader and writer left out the same entry.
    auto again = BWProject::parseString(p->unparsedText(), p->projectDir(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(HVValue(again->dictionary()), HVValue(p->dictionary()));
  }
}

TEST(BWProjectParse, MalformedAndUnsafeFilesAreRefusedWithTheirPlace) {
  struct Case {
    const char* text;
    const char* expected;  // part of the message
  } cases[] = {
      {"{\n PROJECTNAME = a;\n PROJECTTYPE = Tool\n FILESTABLE = {};\n}", "line 4"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; ", "line 1"},
      {"", "line"},
      {"(a, b)", "not a dictionary"},
      {"{ PROJECTTYPE = Tool; }", "PROJECTNAME is missing"},
      {"{ PROJECTNAME = (a); PROJECTTYPE = Tool; }", "PROJECTNAME is not a string"},
      {"{ PROJECTNAME = \"a/b\"; PROJECTTYPE = Tool; }", "\"a/b\""},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = (x); }", "FILESTABLE is not a dictionary"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = x.c; }; }", "OTHER_SOURCES is not a list"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = ((x)); }; }", "not a string"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"../../etc/x.c\"); }; }",
       "\"../../etc/x.c\" under OTHER_SOURCES is refused"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"sub/x.c\"); }; }", "names a path"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"x.c; rm -rf ~\"); }; }",
       "which a shell or make reads specially"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"$(shell id).c\"); }; }", "'$'"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"-rf.c\"); }; }", "begins with '-'"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (\"x\\n.c\"); }; }", "control character"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { SUBPROJECTS = (\"..\"); }; }", "the subproject \"..\""},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { SUBPROJECTS = (\"x/y\"); }; }", "the subproject \"x/y\""},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { HEADERSEARCH = (\"$(ZARVO_ROOT\"); }; }", "'$'"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; TARGETS = (\"check;id\"); }", "the target \"check;id\""},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; HALVANE_BUILDTOOL = \"make; id\"; }",
       "the build tool \"make; id\" under HALVANE_BUILDTOOL"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; LINUX_BUILDTOOL = (make); }", "LINUX_BUILDTOOL is not a string"},
      {"{ PROJECTNAME = a; PROJECTTYPE = Tool; LOCALIZABLE_FILES = (\"../x\"); }", "\"../x\""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto p = BWProject::parseString(c.text, "/p", &error);
    EXPECT_FALSE(p) << c.text;
    // The text came from memory, yet the message must name a file: the path is made from the
    // directory passed in and BW.project.
    EXPECT_NE(error.find("/p/BW.project"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(BWProjectParse, ARefusedEntryIsReportedWithItsLine) {
  std::string error;
  EXPECT_FALSE(BWProject::parseString("{\n PROJECTNAME = a;\n PROJECTTYPE = Tool;\n FILESTABLE = {\n"
                                      "  OTHER_SOURCES = (main.c,\n   \"../x.c\");\n };\n}\n",
                                      "/p", &error));
  // rfind with position 0 can match only at the start, so the message has to begin with these
  // words and not merely contain them.
  EXPECT_EQ(error.rfind("/p/BW.project: line 6: the file name \"../x.c\" under OTHER_SOURCES is refused", 0), 0u) << error;
}

TEST(BWProjectParse, DamagedSampleTextNeverCrashesAndAlwaysSaysWhy) {
  std::string text = HVTestReadFile(HVPathByAppendingComponent(BW_EXAMPLES_DIR, "CalcCxx/BW.project"));
  ASSERT_FALSE(text.empty());
  int refused = 0;
  // At each position the text is cut short, has one byte replaced by a control character, or gets
  // "/.." put in. cut stays below size(), so cut + 1 is at most size() and substr does not throw.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    for (const std::string& damaged : {text.substr(0, cut), text.substr(0, cut) + "\x01" + text.substr(cut + 1),
                                       text.substr(0, cut) + "/.." + text.substr(cut)}) {
      std::string error;
      auto p = BWProject::parseString(damaged, "/p", &error);
      // Some damage still leaves a valid project, and that is accepted. What is required is that a
      // null result comes with a message naming the file.
      if (!p) {
        ++refused;
        EXPECT_NE(error.find("/p/BW.project"), std::string::npos) << error;
      }
    }
  }
  // For a text of n bytes there are 3n attempts, and more than n must fail. This keeps the test
  // from passing with a parser that accepts nearly everything.
  EXPECT_GT(refused, static_cast<int>(text.size()));
}

TEST(BWProjectParse, PathsAreAllowedWhereTheKeyTakesThem) {
  std::string error;
  auto p = BWProject::parseString(
      "{ PROJECTNAME = a; PROJECTTYPE = Tool; FILESTABLE = { OTHER_LIBS = (\"lib/libx.a\", m);"
      " HEADERSEARCH = (\"$(ZARVO_ROOT)/include\", /usr/local/include); NON_PROJECT_FILES = (/etc/hosts); }; }",
      "/p", &error);
  ASSERT_TRUE(p) << error;
  // The variable is kept as written and not expanded while parsing. A closed $(NAME) is allowed
  // under this key, while the unclosed one among the malformed cases is refused.
  EXPECT_EQ(p->filesForKey("HEADERSEARCH").front(), "$(ZARVO_ROOT)/include");
}

TEST(BWProjectParse, UnknownTypesStillParse) {
  auto p = BWProject::parseString("{ PROJECTNAME = a; PROJECTTYPE = Mystery; }", "/p");
  ASSERT_TRUE(p);
  // A project of an unknown type can be opened and keeps the type's name, but has no type object,
  // so callers must check projectType() before using it.
  EXPECT_FALSE(p->projectType());
  EXPECT_EQ(p->projectTypeName(), "Mystery");
}

TEST(BWProjectParse, ParseTakesTheFileOrItsDirectoryAndReportsUnreadableFiles) {
  ScratchDir tmp;
  writeFile(tmp / "p/BW.project", "{ PROJECTNAME = p; PROJECTTYPE = Tool; }\n");
  auto byDir = BWProject::parse(tmp / "p");
  auto byFile = BWProject::parse(tmp / "p/BW.project");
  ASSERT_TRUE(byDir && byFile);
  EXPECT_EQ(byDir->projectDir(), tmp / "p");
  // Equality goes by what was read, so a project opened through its directory equals one opened
  // through its file.
  EXPECT_TRUE(byDir->isEqual(byFile.get()));
  EXPECT_EQ(byFile->canonicalFile(), tmp / "p/BW.project");
  std::string error;
  EXPECT_FALSE(BWProject::parse(tmp / "none/BW.project", &error));
  EXPECT_NE(error.find("none/BW.project"), std::string::npos) << error;
}

TEST(BWProjectParse, WrittenTextIsSortedWhateverTheOrderOfChanges) {
  auto a = BWProject::parseString("{ PROJECTNAME = a; PROJECTTYPE = Tool; }", "/p");
  auto b = BWProject::parseString("{ PROJECTTYPE = Tool; PROJECTNAME = a; }", "/p");
  ASSERT_TRUE(a && b);
  // The same three changes are made to both projects in different orders, and the starting texts
  // differ in order as well, so equal output can come only from sorting while writing.
  a->addFile("z.c", BW_OtherSourcesKey);
  a->setObject("1", "ZED");
  a->addFile("x.h", BW_HeadersKey);
  b->addFile("x.h", BW_HeadersKey);
  b->setObject("1", "ZED");
  b->addFile("z.c", BW_OtherSourcesKey);
  EXPECT_EQ(a->unparsedText(), b->unparsedText());
  std::string t = a->unparsedText();
  EXPECT_LT(t.find("FILESTABLE"), t.find("PROJECTNAME"));
  EXPECT_LT(t.find("H_FILES"), t.find("OTHER_SOURCES"));
  EXPECT_LT(t.find("PROJECTTYPE"), t.find("ZED"));
}

TEST(BWProjectParse, UnparseReplacesTheFileWholeAndLeavesNothingBehind) {
  ScratchDir tmp;
  writeFile(tmp / "p/BW.project", "{ PROJECTNAME = p; PROJECTTYPE = Tool; }\n");
  // A mode other than the usual default, so that finding 0640 after the save shows the permissions
  // were carried over from the old file.
  HVFileManager::defaultManager().changePermissions(tmp / "p/BW.project", 0640);
  auto p = BWProject::parse(tmp / "p");
  ASSERT_TRUE(p);
  p->addFile("main.c", BW_OtherSourcesKey);
  ASSERT_TRUE(p->unparse()) << p->errorMessage();
  EXPECT_EQ(HVTestReadFile(tmp / "p/BW.project"), p->unparsedText());
  // The listing must hold the project file alone, so a temporary file used while writing has to be
  // gone by the time unparse returns.
  EXPECT_EQ(*HVFileManager::defaultManager().directoryContentsAtPath(tmp / "p"), std::vector<std::string>{"BW.project"});
  EXPECT_EQ(HVFileManager::defaultManager().attributesOfItemAtPath(tmp / "p/BW.project", true)->permissions, 0640u);
  // A successful save does not clear the flags. A caller that treats touched() as "unsaved" has to
  // call setTouched(0) itself.
  EXPECT_NE(p->touched(), 0) << "unparse leaves touched to the caller";
}

TEST(BWProjectParse, UnparseRefusesAnUnsafeListEditedInPlaceAndKeepsTheOldFile) {
  ScratchDir tmp;
  std::string old = "{ PROJECTNAME = p; PROJECTTYPE = Tool; }\n";
  writeFile(tmp / "p/BW.project", old);
  auto p = BWProject::parse(tmp / "p");
  ASSERT_TRUE(p);
  // Pushing into the list goes round the check in addFile, so unparse has to check the lists
  // again. It must do so before it touches the file, as the last line here confirms.
  p->fileListForKey(BW_OtherSourcesKey, true)->push_back("../x.c");
  EXPECT_FALSE(p->unparse());
  EXPECT_NE(p->errorMessage().find("../x.c"), std::string::npos);
  EXPECT_EQ(HVTestReadFile(tmp / "p/BW.project"), old);
}

TEST(BWProjectParse, UnparseFailureIsReported) {
  ScratchDir tmp;
  // A directory stands where the file should go, so the write fails whatever the permissions are.
  HVFileManager::defaultManager().createDirectoryAtPath(tmp / "p/BW.project", true);
  auto p = BWProject::parseString("{ PROJECTNAME = p; PROJECTTYPE = Tool; }", tmp / "p");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->unparse());
  EXPECT_NE(p->errorMessage().find("Cannot write"), std::string::npos) << p->errorMessage();
}
