// The Build panel's engine with real builds: hvcc's alerts arrive over the
// make-message channel in order with their places, the sample projects build
// and clean, a stop ends the build, and the counting and status texts.
#include <gtest/gtest.h>

#include "plinthar/HVArchitecture.h"
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "buildrun/Maker.h"
#include "editor/EditClock.h"
#include "editor/TextDocument.h"
#include "testsupport/HVTestFiles.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestScoped.h"
#include "tests/ProcessGroup.h"

namespace {

namespace fs = std::filesystem;

// Runs a real Maker against private runtime, home and work directories. The sounds it would play
// and the build notifications it posts are recorded in sounds_ and notes_, so a test can check
// them once the build has ended.
class MakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("HOME", home_.path().c_str(), 1);
    // The environment is set before the defaults are reset and the Maker is made, so whatever they
    // take from HOME or XDG_RUNTIME_DIR belongs to this test. Made earlier, they could pick up the
    // user's own settings.
    HVUserDefaults::resetStandardUserDefaults();
    maker_ = HVMake<Maker>();
    auto& s = maker_->settings();
    s.buildTool = "/usr/bin/make";
    s.cc = std::string(BW_BIN_DIR) + "/hvcc";
    s.cxx = std::string(BW_BIN_DIR) + "/hvc++";
    maker_->setSoundPlayer([this](const std::string& f) { sounds_.push_back(f); });
    observer_ = HVNotificationCenter::defaultCenter()->addObserverForName(
        "", {}, [this](const HVNotification& n) {
          // rfind from position 0 can match only at the start, so this is a prefix test. Other
          // notifications are dropped, and notes_ keeps the build's own in the order they were
          // posted.
          if (n.name().rfind("BWProjectBuild", 0) == 0) notes_.push_back(n.name());
        });
  }
  void TearDown() override {
    // Members are destroyed in reverse order of declaration, so sounds_ would go before maker_.
    // Dropping the Maker here releases it while the vector its sound player writes to still
    // exists.
    maker_.reset();
    HVUserDefaults::resetStandardUserDefaults();
  }
  // Turns the run loop until the build is over. A timeout gives false, which the callers assert
  // on; with no build running it is true at once.
  bool waitForEnd(double seconds = 120) {
    return HVRunLoop::currentRunLoop()->runUntil([&] { return !maker_->isBuilding(); }, seconds);
  }
  // Builds write next to their sources, so they work on a copy. The name must be new within work_:
  // fs::copy without an overwrite option throws when a file already exists.
  std::string copy(const std::string& from, const std::string& name) {
    std::string dest = work_.path() + "/" + name;
    fs::copy(from, dest, fs::copy_options::recursive);
    return dest;
  }
  // Declared first and so destroyed last: the directories outlast the Maker and the observer.
  HVTestTemporaryDirectory runtime_{"maker-run"}, home_{"maker-home"}, work_{"maker-work"};
  HVRef<Maker> maker_;
  HVRef<HVObject> observer_;
  std::vector<std::string> sounds_, notes_;
};

TEST_F(MakerTest, ErrorsAndWarningsArriveInOrderWithTheirPlaces) {
  // A directory name that csh would otherwise expand.
  std::string dir = copy(std::string(BW_TEST_DATA) + "/twoerrors", "two $errors 'and' !one");
  // Filled only while isBuilding() is true. Three entries at the end therefore show that the
  // messages came during the build and not in one batch after it.
  std::vector<std::string> seenWhileBuilding;
  maker_->setMessageObserver([&](const MessageInfo& m, bool) {
    if (maker_->isBuilding()) seenWhileBuilding.push_back(m.message);
  });
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("/sounds/fail.snd"), "FailureSound");
  maker_->settings().projectDirectory = dir;
  maker_->settings().targetDisplayName = "twoerrors";
  maker_->settings().target = "bad.o";
  ASSERT_TRUE(maker_->build()) << maker_->status();
  EXPECT_TRUE(maker_->isBuilding());
  ASSERT_TRUE(waitForEnd());

  const auto& list = maker_->messages().messages();
  ASSERT_EQ(list.size(), 3u) << HVUTF8FromUTF16(maker_->shellText()->text());
  // Type 1 is counted as a warning and type 0 as an error, so these rows give the 2 errors and 1
  // warning of the status text below.
  struct {
    int type;
    int line;
    const char* function;
    const char* says;
  } want[] = {{1, 2, "first", "unused"}, {0, 7, "second", "expected expression"}, {0, 11, "third", "expected expression"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].eventType, want[i].type) << i;
    EXPECT_EQ(list[i].line, want[i].line) << i;
    EXPECT_EQ(list[i].functionName, want[i].function) << i;
    EXPECT_NE(list[i].message.find(want[i].says), std::string::npos) << list[i].message;
    ASSERT_TRUE(list[i].file());
    // Both sides are made canonical, so a symbolic link or a different spelling of the same path
    // does not count as a difference.
    EXPECT_EQ(fs::canonical(*list[i].file()), fs::canonical(dir + "/bad.c"));
  }
  EXPECT_EQ(seenWhileBuilding.size(), 3u);
  EXPECT_EQ(maker_->messages().errorCount(), 2);
  EXPECT_EQ(maker_->messages().warningCount(), 1);
  EXPECT_EQ(maker_->status(), "twoerrors - Build failed (2 errors, 1 warning)");
  EXPECT_EQ(sounds_, std::vector<std::string>{"/sounds/fail.snd"});
  EXPECT_EQ(notes_, (std::vector<std::string>{BWProjectBuildWillBeginNotification, BWProjectBuildDidFailNotification}));
  // The file is open and edited above the messages: they still lead to
  // their lines.
  EditClock clock;
  auto doc = HVMake<TextDocument>(clock);
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 300));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setMostRecentView(view.get());
  doc->setText(HVUTF16FromUTF8(HVTestReadFile(dir + "/bad.c")));
  // The text is noted as loaded with the file time kept in the message, which ties it to the state
  // that was compiled. Only the edit that follows should shift the places.
  doc->noteFileLoaded(list[1].externalFileTime);
  view->setSel(0);
  view->insertText(std::u16string(u"/* two lines\n   added */\n"));
  for (std::size_t i : {1u, 2u}) {
    long at = BWMessagePosition(list[i], *doc);
    std::u16string text = doc->textStorage()->string();
    // The position is that of the line's first character, indentation included, and each expected
    // line is 11 characters long. A negative position would turn into a huge index and make substr
    // throw.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(at), 11), i == 1 ? u"  *p = 1 +;" : u"  *p = 2 *;") << i;
  }
  // The log has the compiler's own text too.
  EXPECT_NE(maker_->shellText()->text().find(u"*p = 2 *;"), std::u16string::npos);
}

TEST_F(MakerTest, TheSampleProjectsBuildAndClean) {
  for (const char* name : {"HelloC", "CalcCxx", "HelloObjC"}) {
    std::string dir = copy(std::string(BW_SOURCE_DIR) + "/examples/" + name, name);
    // The makefile is generated from the project file before make can run. The quotes keep each
    // path one word for the shell that system() starts.
    std::string writer = std::string(BW_BIN_DIR) + "/FileWriter -project '" + dir + "/BW.project' -makefile '" + dir +
                         "/Makefile'";
    ASSERT_EQ(::system(writer.c_str()), 0) << name;
    maker_->settings().projectDirectory = dir;
    maker_->settings().targetDisplayName = name;
    maker_->settings().target = "";
    ASSERT_TRUE(maker_->build()) << name << ": " << maker_->status();
    ASSERT_TRUE(waitForEnd()) << name;
    EXPECT_EQ(maker_->status(), std::string(name) + " - Build succeeded")
        << HVUTF8FromUTF16(maker_->shellText()->text());
    EXPECT_TRUE(maker_->messages().messages().empty());
    EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
    // The generated makefile names its compiler: none is passed.
    EXPECT_EQ(maker_->lastCommand().find("CC="), std::string::npos);

    ASSERT_TRUE(maker_->clean());
    ASSERT_TRUE(waitForEnd()) << name;
    // Cleaning ends with the same status text as building, so only the missing program below
    // proves that it cleaned.
    EXPECT_EQ(maker_->status(), std::string(name) + " - Build succeeded");
    EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
  }
}

TEST_F(MakerTest, StopEndsTheBuildAndItsChildren) {
  std::string dir = work_.path() + "/slow";
  fs::create_directories(dir);
  {
    FILE* f = ::fopen((dir + "/Makefile").c_str(), "w");
    ::fputs("all:\n\techo compiling; sleep 300 & sleep 301\n", f);
    ::fclose(f);
  }
  maker_->settings().projectDirectory = dir;
  ASSERT_TRUE(maker_->build());
  // make first echoes the recipe, where "compiling" is followed by a semicolon. Waiting for it
  // with a newline matches only the output of echo itself, when the recipe's shell is already
  // running.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return maker_->shellText()->text().find(u"compiling\n") != std::u16string::npos; }, 60));
  // Taken while the build runs, for the check after its end. The recipe leaves one sleep in the
  // background, so ending make alone would not empty the group.
  int group = maker_->shellText()->processGroup();
  ASSERT_TRUE(BWTestGroupRuns(group));
  maker_->stop();
  // stop() only begins the ending: the final status comes once the run loop has seen the build
  // finish.
  EXPECT_EQ(maker_->status(), "Stopping");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(maker_->status(), "Build stopped");
  EXPECT_TRUE(sounds_.empty());
  EXPECT_EQ(notes_.back(), BWProjectBuildDidStopNotification);
  EXPECT_TRUE(BWTestWaitForGroupEnd(group));
}

TEST_F(MakerTest, WithoutABuildToolNothingStarts) {
  maker_->settings().buildTool = "";
  EXPECT_FALSE(maker_->build());
  EXPECT_EQ(maker_->status(), "No Build Tool set for this platform.  Please set one in the Build Attributes Inspector.");
  EXPECT_FALSE(maker_->isBuilding());
}

// add() keeps each message but returns true only for the first at its file and line, and that
// first one decides the type counted. Five messages here give 2 errors and 1 warning.
TEST(BuildMessages, CountingIsByFileAndLine) {
  auto msg = [](const char* file, int line, int type) {
    MessageInfo m;
    m.fileName = file;
    // The directory completes relative names: b.c becomes /p/b.c, the same place as the absolute
    // name.
    m.directory = "/p";
    m.line = line;
    m.eventType = type;
    return m;
  };
  BuildMessages list;
  EXPECT_TRUE(list.add(msg("a.c", 10, 0)));
  EXPECT_FALSE(list.add(msg("a.c", 10, 1)));   // the same place: a note on the error
  EXPECT_TRUE(list.add(msg("b.c", 10, 0)));    // the same line of another file counts
  EXPECT_TRUE(list.add(msg("/p/b.c", 11, 1)));
  EXPECT_FALSE(list.add(msg("b.c", 11, 1)));   // relative and absolute name the same file
  EXPECT_EQ(list.messages().size(), 5u);
  EXPECT_EQ(list.errorCount(), 2);
  EXPECT_EQ(list.warningCount(), 1);
  EXPECT_EQ(list.expandMessageWithWarnings("Build failed"), "Build failed (2 errors, 1 warning)");
  // A message without a place still counts as an error by its type, 2, so isError() covers more
  // than type 0.
  MessageInfo noPlace = msg("", 0, 2);
  EXPECT_FALSE(noPlace.file());
  EXPECT_TRUE(noPlace.isError());
  EXPECT_EQ(noPlace.fileDisplayName(), "See output text for details");
  list.clear();
  EXPECT_EQ(list.expandMessageWithWarnings("Build succeeded"), "Build succeeded");
}

// The first %s or %@ is replaced by the file name; without one, the name is added after a space.
// Other percent signs stay as they are, in the message and in the name. Used as a printf format, a
// %n would make it write through an argument that was never passed.
TEST(BuildMessages, ProgressTextTakesTheFileAsText) {
  struct {
    const char* message;
    const char* file;
    const char* shown;
  } cases[] = {
      {"Compiling %s", "main.c", "Compiling main.c"},
      {"Linking %@ now", "a.out", "Linking a.out now"},
      {"Compiling", "x%d%n%s.c", "Compiling x%d%n%s.c"},
      {"100% %s %n", "f.c", "100% f.c %n"},
      {"Done %n %x", "", "Done %n %x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Maker::doingText(c.message, c.file), c.shown) << c.message;
}

}  // namespace

TEST(BuildArchitectures, StoredValuesChooseNamesInListOrder) {
  const HVArchInfo* local = HVArchInfo::local();
  ASSERT_NE(local, nullptr);
  // Worked out from the running machine, so the "0" case holds on whatever processor the test
  // runs.
  std::string here = Maker::nameForCpuType(local->cputype);
  // A stored value is a row of CPU type numbers in decimal, each followed by a space here, so two
  // can simply be joined.
  std::string i386 = std::to_string(HVCPUTypeX86) + " ", sparc = std::to_string(HVCPUTypeSPARC) + " ";
  struct Case {
    std::string stored;
    std::vector<std::string> names;
  };
  // The last case stores i386 twice and gets it once: a stored number selects a name and does not
  // append one.
  const Case cases[] = {
      {"0", {here}},                          // this machine
      {"", {}},                               // none chosen: no architecture words at all
      {sparc + i386, {"i386", "sparc"}},      // the list's order, not the stored one
      {"999 " + i386, {"i386"}},              // an unknown CPU type is left out
      {"abc -3 " + sparc, {"sparc"}},         // so is what is not a number
      {i386 + i386, {"i386"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Maker::archNamesFor(c.stored), c.names) << "'" << c.stored << "'";
  // Asked directly, an unknown type gets a placeholder name, while archNamesFor() leaves such a
  // type out.
  EXPECT_EQ(Maker::nameForCpuType(12345), "<UNKNOWN>");
}
