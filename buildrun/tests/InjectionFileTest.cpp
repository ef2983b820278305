// Fix-and-go over a whole file: the marks that edits of an open file leave
// in its text, and the update of a running Objective-C program from the
// methods around them, typed into a real code view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "buildrun/InjectionMgr.h"
#include "buildrun/Maker.h"
#include "buildrun/tests/QueryViewerResultList.h"
#include "editor/CodeEditText.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/QueryViewer.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTask.h"
#include "projects/tests/DocumentTestSupport.h"
#include "projects/tests/ProjectTestSupport.h"

using ::testing::HasSubstr;

namespace {

// Types into a source file through an open view and reads back what InjectionMgr recorded: runs of
// marked characters in the text storage, and a set of edited paths kept apart from it. The two can
// differ, since a deletion at the very end leaves no character to mark but still counts as an
// edit. The fixture derived from this one adds a running program: an update turns the marked runs
// into whole methods, compiles them and has the program load them. Marks and path are cleared only
// when that succeeds. The last fixture sends the compiler's messages to a project's Build panel
// instead of an alert.
class InjectionMarksTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    InjectionMgr::startMarkingEdits();
    // Marking depends on this preference as well; edits made while it is false leave neither a run
    // nor a path.
    putDefaultBoolValue("FixAndGo", true);
  }
  std::vector<HVRange> runs(HVTextView* view) { return InjectionMgr::editedRuns(*view->textStorage()); }
  // The set is shared by the whole process, so paths from earlier edits stay in it until they are
  // cleared.
  bool edited(const std::string& path) { return InjectionMgr::editedFiles().count(path) != 0; }
};

TEST_F(InjectionMarksTest, EveryEditOfAFileIsMarkedAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(HVTextView*)> edit;
    // Ranges as they stand after the edit. Putting three characters in place of two at 4 gives {4,
    // 3}. A deletion adds no text, so the character that closes the gap is marked, {4, 1}. The
    // text is 18 long, so deleting {16, 2} leaves nothing behind the gap to mark.
    std::vector<HVRange> marked;
    bool edited;
  } cases[] = {
      {"insert", [](HVTextView* v) { v->replaceCharactersInRange({4, 0}, u"xy"); }, {{4, 2}}, true},
      {"replace", [](HVTextView* v) { v->replaceCharactersInRange({4, 2}, u"abc"); }, {{4, 3}}, true},
      {"delete", [](HVTextView* v) { v->replaceCharactersInRange({4, 3}, u""); }, {{4, 1}}, true},
      {"delete at the end", [](HVTextView* v) { v->replaceCharactersInRange({16, 2}, u""); }, {}, true},
      {"attributes only",
       [](HVTextView* v) { v->textStorage()->addAttribute(HVUnderlineStyleAttributeName, 1, {2, 5}); }, {}, false},
      {"FixAndGo off",
       [](HVTextView* v) {
         // Switched back on before the lambda ends, because the next case needs its edit to be
         // marked.
         putDefaultBoolValue("FixAndGo", false);
         v->replaceCharactersInRange({4, 0}, u"xy");
         putDefaultBoolValue("FixAndGo", true);
       },
       {}, false},
      {"revert",
       [this](HVTextView* v) {
         v->replaceCharactersInRange({0, 1}, u"I");
         // The mark and the path are cleared by hand, so anything found afterwards was left by the
         // revert itself.
         InjectionMgr::removeEditMarks(*v->textStorage());
         InjectionMgr::editedFiles().clear();
         // Revert reads the file into the text again: nothing is marked.
         alerts().script = {HVAlertDefaultReturn};
         // A failed ASSERT leaves only this lambda; the checks after c.edit still run.
         ASSERT_TRUE(FileEditor::documentOfView(v)->doRevert(v));
       },
       {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file name for each case, so none starts from the text or marks of the case before.
    std::string path = file("m" + std::to_string(n++) + ".m", "int a = 1;\nint b;\n");
    // Cleared before the file is opened, so that loading it is covered by the check on the path
    // too.
    InjectionMgr::editedFiles().clear();
    HVTextView* view = open(path);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(runs(view).empty()) << "loading marks nothing";
    c.edit(view);
    EXPECT_EQ(runs(view), c.marked);
    EXPECT_EQ(edited(path), c.edited);
  }
}

// A revert whose first character was marked: the text read in must not
// take the mark over with it.
TEST_F(InjectionMarksTest, ARevertedTextCarriesNoMark) {
  std::string path = file("r.m", "int a = 1;\n");
  HVTextView* view = open(path);
  // Three characters become four, giving the run {0, 4}. It starts at 0, where the reverted text
  // will be put in.
  view->replaceCharactersInRange({0, 3}, u"long");
  ASSERT_EQ(runs(view), (std::vector<HVRange>{{0, 4}}));
  alerts().script = {HVAlertDefaultReturn};
  ASSERT_TRUE(FileEditor::documentOfView(view)->doRevert(view));
  EXPECT_EQ(HVUTF8FromUTF16(view->string()), "int a = 1;\n");
  EXPECT_TRUE(runs(view).empty());
}

TEST_F(InjectionMarksTest, MarksFollowLaterEditsAndStayOutOfTheSavedFile) {
  std::string path = file("f.m", "one\ntwo\nthree\n");
  HVTextView* view = open(path);
  // Position 8 is the start of "three", after two lines of four characters each.
  view->replaceCharactersInRange({8, 0}, u"3");  // "one\ntwo\n3three\n"
  // Five characters in front move the first mark from 8 to 13. The runs come back in text order,
  // not in the order of typing.
  view->replaceCharactersInRange({0, 0}, u"zero\n");
  EXPECT_EQ(runs(view), (std::vector<HVRange>{{0, 5}, {13, 1}})) << "the first mark moved with the text";
  ASSERT_TRUE(FileEditor::documentOfView(view)->save(view));
  EXPECT_EQ(readFile(path), "zero\none\ntwo\n3three\n");
  EXPECT_EQ(runs(view).size(), 2u) << "saving keeps the marks until an update";
  // A text storage that is no file's is left alone.
  auto plain = HVMake<TextDocument>();
  // A source file's name is not enough: this document was not opened through the editor, so a
  // change to its storage leaves no mark and no path.
  plain->setFileName(dir_ + "/plain.m");
  plain->textStorage()->replaceCharactersInRange({0, 0}, u"abc");
  EXPECT_TRUE(InjectionMgr::editedRuns(*plain->textStorage()).empty());
  EXPECT_FALSE(edited(dir_ + "/plain.m"));
}

// Ticker is its own root class with its own alloc, so the program needs the Objective-C runtime
// library and no Foundation.
const char kTickerHeader[] = R"(#import <objc/runtime.h>

__attribute__((objc_root_class))
@interface Ticker {
    Class isa;
}
+ (id)alloc;
- (int)value;
- (int)offset;
@end
)";

// Prints every 50 ms for 1200 rounds, about a minute, so a program left behind ends by itself. The
// flush matters because output to a pipe is otherwise held back in a buffer. value has two
// separate 1s, so that a test can edit one method in two places.
const char kTicker[] = R"(#import "Ticker.h"
#include <stdio.h>
#include <unistd.h>

@implementation Ticker
+ (id)alloc {
    return class_createInstance(self, 0);
}

- (int)value {
    int n = 1;
    return n * 1;
}

- (int)offset {
    return 0;
}
@end

int main(void) {
    id t = [Ticker alloc];
    int i;
    for (i = 0; i < 1200; ++i) {
        printf("value %d offset %d\n", [t value], [t offset]);
        fflush(stdout);
        usleep(50000);
    }
    return 0;
}
)";

// The Ticker program running with the injection library, its source open in
// a code view.
class InjectionFileUpdateTest : public InjectionMarksTest {
 protected:
  void SetUp() override {
    InjectionMarksTest::SetUp();
    // A skip here also skips the test body, but TearDown still runs.
    if (::access("/usr/bin/gcc", X_OK) != 0) GTEST_SKIP() << "no gcc";
    file("Ticker.h", kTickerHeader);
    source_ = file("Ticker.m", kTicker);
    auto cc = HVMake<HVTask>();
    cc->setLaunchPath("/usr/bin/gcc");
    cc->setArguments({"-g", "-o", dir_ + "/Ticker", source_, "-lobjc"});
    cc->launch();
    cc->waitUntilExit();
    if (cc->terminationStatus() != 0) GTEST_SKIP() << "no Objective-C compiler and runtime (gobjc)";
    // Keeps the generated source on disk after the update, where overlaySource() reads it.
    putDefaultBoolValue("DoNotDeleteOverlaySource", true);
    // The generated source lies in overlay_obj, so the include option names the directory that
    // holds Ticker.h.
    target_ = {dir_, dir_ + "/Ticker", "/usr/bin/gcc", {"-I" + dir_}, "", {}, {}};
    view_ = dynamic_cast<CodeEditText*>(open(source_));
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // program_ is null when SetUp skipped or the test never started a program.
    if (program_ && program_->isRunning()) {
      program_->terminate();
      // Waited for, so the program has gone before the base class tears down.
      program_->waitUntilExit();
    }
    InjectionMarksTest::TearDown();
  }
  // The program loads from the project's overlay directory, or from the one given.
  void startProgram(std::string overlay = "") {
    std::map<std::string, std::string> vars;
    std::string error;
    if (overlay.empty()) overlay = InjectionMgr::overlayDirectory(dir_, "", &error);
    // Fills vars with what the program needs to start with the injection library and to know its
    // overlay directory.
    InjectionMgr::addInjectionEnvironment(vars, target_.program, overlay, std::string(BW_LIB_DIR) + "/libInjection.so");
    // Passed on so that the test and the program use the same runtime directory.
    HVDictionary env{{"XDG_RUNTIME_DIR", HVValue(std::string(std::getenv("XDG_RUNTIME_DIR")))}};
    for (auto& [k, v] : vars) env[k] = HVValue(v);
    out_ = HVPipe::pipe();
    program_ = HVMake<HVTask>();
    program_->setLaunchPath(target_.program);
    program_->setEnvironment(env);
    program_->setStandardOutput(out_);
    program_->launch();
    ::fcntl(out_->fileHandleForReading()->fileDescriptor(), F_SETFL, O_NONBLOCK);
  }
  // Reads the program's output until the line shows up (30 s at most).
  bool seen(const std::string& line) {
    for (int i = 0; i < 600; ++i) {
      char buf[4096];
      ssize_t n;
      // The descriptor does not block, so read returns -1 as soon as the pipe is empty and the
      // round ends. With a blocking read a silent program would hang the test instead of using up
      // the 600 rounds.
      while ((n = ::read(out_->fileHandleForReading()->fileDescriptor(), buf, sizeof buf)) > 0)
        output_.append(buf, static_cast<std::size_t>(n));
      // output_ grows across calls, so a line printed long ago still counts; after an update, wait
      // for values not printed before. The newline keeps "offset 1" from matching "offset 100".
      if (output_.find(line + "\n") != std::string::npos) return true;
      ::usleep(50000);
    }
    return false;
  }
  // Replaces the first `what` at or after `marker` in the view's text, as typing does.
  void change(const std::string& marker, const std::string& what, const std::u16string& with) {
    std::u16string text = view_->string();
    // A missing marker gives npos, and a search from npos finds nothing, so the one check below
    // catches both a missing marker and a missing `what`.
    std::size_t at = text.find(HVUTF16FromUTF8(what), text.find(HVUTF16FromUTF8(marker)));
    ASSERT_NE(at, std::u16string::npos) << what;
    // The length is the byte count of `what`, which equals its UTF-16 length only for ASCII text.
    view_->replaceCharactersInRange({static_cast<unsigned>(at), static_cast<unsigned>(what.size())}, with);
  }
  // The name carries the first edited method; the file holds the other methods of the same update
  // as well.
  std::string overlaySource() { return readFile(dir_ + "/overlay_obj/_Ticker_value_overlay.m"); }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  std::string source_, output_;
  InjectionMgr::Target target_;
  CodeEditText* view_ = nullptr;
  HVRef<HVTask> program_;
  HVRef<HVPipe> out_;
};

TEST_F(InjectionFileUpdateTest, TheEditedMethodsReachTheRunningProgramOnceEachAndTheMarksGo) {
  startProgram();
  // The program must be up and printing its old values before it can be updated.
  ASSERT_TRUE(seen("value 1 offset 0")) << output_;
  // Two edits in value, one in offset.
  change("- (int)value", "1", u"6");
  // value now computes 6 * 7, which is the 42 awaited below. This search starts at the return
  // statement, past the number already changed.
  change("return n", "1", u"7");
  change("- (int)offset", "0", u"100");
  ASSERT_EQ(InjectionMgr::editedRuns(*view_->textStorage()).size(), 3u);
  EXPECT_TRUE(edited(source_));
  ASSERT_TRUE(InjectionMgr::updateMethodForFile(*view_, target_)) << view_->messageText() << "\n"
                                                                  << ::testing::PrintToString(alerts().asked);
  EXPECT_TRUE(seen("value 42 offset 100")) << output_;
  EXPECT_TRUE(program_->isRunning()) << "updated without a restart";
  std::string overlay = overlaySource();
  // Two categories for three edits: one for value and one for offset.
  EXPECT_EQ(count(overlay, "@implementation Ticker("), 2u) << overlay;
  EXPECT_EQ(count(overlay, "- (int)value {"), 1u) << "a method with two edits is written once";
  EXPECT_THAT(overlay, HasSubstr("#10 \"" + source_ + "\"\n- (int)value {"));
  EXPECT_EQ(view_->messageText(), "Running program updated...");
  EXPECT_TRUE(InjectionMgr::editedRuns(*view_->textStorage()).empty());
  EXPECT_FALSE(edited(source_));

  // Nothing edited since: nothing to do.
  EXPECT_FALSE(InjectionMgr::updateMethodForFile(*view_, target_));
  // The result is false both for a failure and for nothing to do; the message tells them apart.
  EXPECT_EQ(view_->messageText(), "No changes were found in this file");
}

TEST_F(InjectionFileUpdateTest, AFailedUpdateKeepsTheMarks) {
  startProgram();
  ASSERT_TRUE(seen("value 1 offset 0")) << output_;
  // Outside any method: the alert names it and can show where.
  struct Case {
    const char* marker;
    // Compared exactly: the text has a full stop before the first method and none after a method
    // has ended.
    const char* message;
  } cases[] = {
      {"#include <unistd.h>", "Change is not within a method."},  // before every method
      {"@end\n\nint main", "Change is not within a method"},      // after one has ended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    // Replaces the line break that ends the marker's first line, so the comment and both its line
    // breaks form a single run.
    change(c.marker, "\n", u"\n/* here */\n");
    std::vector<HVRange> marked = InjectionMgr::editedRuns(*view_->textStorage());
    ASSERT_EQ(marked.size(), 1u);
    std::vector<HVAlertRequest> requests;
    // A handler of its own, because the test looks at the title and buttons of the request and
    // answers with the alternate button.
    HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
      requests.push_back(r);
      return HVAlertAlternateReturn;
    });
    EXPECT_FALSE(InjectionMgr::updateMethodForFile(*view_, target_));
    // The handler refers to requests, so it is put back before an ASSERT can leave this scope.
    HVSetAlertHandler(old);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, c.message);
    EXPECT_EQ(requests[0].title, HVProcessInfo::processInfo().processName());
    EXPECT_EQ(requests[0].defaultButton.value_or(""), "Cancel");
    EXPECT_EQ(requests[0].alternateButton.value_or(""), "Position cursor at change, then cancel");
    EXPECT_EQ(view_->selectedRange(), marked[0]) << "the change is selected";
    EXPECT_EQ(InjectionMgr::editedRuns(*view_->textStorage()), marked);
    view_->replaceCharactersInRange(marked[0], u"");
    // Deleting the run has marked the character after it, as any deletion does. Without this the
    // next case would find two runs instead of one.
    InjectionMgr::removeEditMarks(*view_->textStorage());
  }

  // A method that does not compile: the marks stay for the next try.
  change("- (int)value", "return n * 1;", u"return n *;");
  alerts().asked.clear();
  EXPECT_FALSE(InjectionMgr::updateMethodForFile(*view_, target_));
  ASSERT_EQ(alerts().asked.size(), 1u);
  EXPECT_THAT(alerts().asked[0], HasSubstr("Compiler error"));
  EXPECT_EQ(view_->messageText(), "Compiler error");
  EXPECT_EQ(InjectionMgr::editedRuns(*view_->textStorage()).size(), 1u);
  EXPECT_TRUE(edited(source_));
  // Replaces the whole broken statement, marks included. With n still 1 the result is 5, and the
  // same view can be updated again without being reopened.
  change("- (int)value", "return n *;", u"return n * 5;");
  ASSERT_TRUE(InjectionMgr::updateMethodForFile(*view_, target_)) << ::testing::PrintToString(alerts().asked);
  EXPECT_TRUE(seen("value 5 offset 0")) << output_;
  EXPECT_TRUE(InjectionMgr::editedRuns(*view_->textStorage()).empty());
}

// The program answers that it cannot load what it was sent: the update
// failed, and the marks stay.
TEST_F(InjectionFileUpdateTest, AProgramThatRefusesTheMethodsKeepsTheMarks) {
  std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_TRUE(HVFileManager::defaultManager().createDirectoryAtPath(elsewhere, true));
  ::chmod(elsewhere.c_str(), 0700);
  // The program is told to load from this directory while the update writes to the project's own,
  // so the methods compile and only the loading is refused.
  startProgram(elsewhere);
  ASSERT_TRUE(seen("value 1 offset 0")) << output_;
  change("- (int)offset", "0", u"9");
  EXPECT_FALSE(InjectionMgr::updateMethodForFile(*view_, target_));
  ASSERT_EQ(alerts().asked.size(), 1u);
  // Only the beginning is compared; the reason after the colon is left open.
  EXPECT_THAT(alerts().asked[0], HasSubstr("Error loading override bundle: "));
  EXPECT_EQ(InjectionMgr::editedRuns(*view_->textStorage()).size(), 1u);
  EXPECT_TRUE(edited(source_));
}

// In a project window the compiler's messages list in its Build panel, at
// the method's own line of the real file, and the first is opened.
class InjectionBuildPanelTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    BWSetBuildResultListFactory([](QueryViewerDelegate& owner) -> std::unique_ptr<BuildResultList> {
      return std::make_unique<QueryViewerResultList>(owner);
    });
  }
  void TearDown() override {
    // The factory is set for the whole process, so it is taken out again for the tests that
    // follow.
    BWSetBuildResultListFactory(nullptr);
    ProjectTest::TearDown();
  }
};

TEST_F(InjectionBuildPanelTest, TheCompilersMessagesListInTheBuildPanelAtTheMethodsLine) {
  // The built tools come first on the path, so they are found before any of the same name on the
  // system. ScopedEnv limits the change to this test.
  std::string path = std::string(BW_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv env("PATH", path.c_str());
  // This fixture does not derive from InjectionMarksTest, so marking has to be started here.
  InjectionMgr::startMarkingEdits();
  putDefaultBoolValue("FixAndGo", true);
  std::string dir = sample("HelloObjC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* view = dynamic_cast<CodeEditText*>(e->openFileNamed(dir + "/Greeter.m"));
  ASSERT_NE(view, nullptr);
  std::u16string text = view->string();
  std::size_t at = text.find(u"printf(");
  ASSERT_NE(at, std::u16string::npos);
  // Seven is the length of "printf(", so an undeclared name becomes the first argument and the
  // method cannot compile.
  view->replaceCharactersInRange({static_cast<unsigned>(at) + 7, 0}, u"nosuch, ");
  InjectionMgr::Target target{dir, dir + "/HelloObjC", std::string(BW_BIN_DIR) + "/hvcc", {"-I" + dir}, "", {}, {}};
  // Fills in the target's makePort, which is empty until then; the update sends the compiler's
  // messages there.
  InjectionMgr::listMessagesInBuildPanel(e, target);
  ASSERT_FALSE(target.makePort.empty());
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->driverForTool(0));
  ASSERT_NE(maker, nullptr);
  EXPECT_FALSE(InjectionMgr::updateMethodForFile(*view, target));
  EXPECT_TRUE(alerts().asked.empty()) << "the messages are listed, not put in an alert";
  EXPECT_EQ(view->messageText(), "Compiler error");
  auto* loop = HVRunLoop::currentRunLoop();
  // The messages come in through the run loop, so they may still be on their way when the update
  // has returned.
  ASSERT_TRUE(loop->runUntil([&] { return !maker->messages().messages().empty(); }, 20));
  const MessageInfo& first = maker->messages().messages().front();
  EXPECT_EQ(first.file().value_or(""), dir + "/Greeter.m");
  // text was copied before the edit, but the insertion holds no line break, so the line number is
  // the same in both.
  EXPECT_EQ(first.line, FileEditor::lineFromPosition(text, static_cast<long>(at)));
  EXPECT_NE(first.message.find("nosuch"), std::string::npos) << first.message;
  // Half a second later the first message is opened: its line is selected.
  ASSERT_TRUE(loop->runUntil(
      [&] {
        // The file is open already, so asking for it again gives its view; a selection that is not
        // empty shows that the message was followed.
        auto* shown = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/Greeter.m"));
        return shown && shown->getSelectionEndPos() > shown->getSelectionStartPos();
      },
      10));
  auto* shown = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/Greeter.m"));
  // Read afresh, because the copy in text lacks the inserted name.
  std::u16string now = shown->string();
  long s = shown->getSelectionStartPos(), end = shown->getSelectionEndPos();
  EXPECT_NE(HVUTF8FromUTF16(now.substr(s, end - s)).find("printf(nosuch, "), std::string::npos);
  EXPECT_EQ(InjectionMgr::editedRuns(*view->textStorage()).size(), 1u) << "the marks stay";
}

}  // namespace
