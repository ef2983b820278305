// The view service: gdb's reported lines selected in the file's view, as
// the file was saved even after edits, and nothing for a file that is not
// there. End to end, a gdb started by the bridge and pointed at the service
// shows where its program stopped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buildrun/GdbView.h"
#include "core/EditManager.h"
#include "dps/HVFont.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"

// Points a GdbView at a real text view in a window and checks which lines end up selected. The
// fixture puts the same thirty numbered lines on disk and into the document, and the view provider
// it hands to GdbView logs each path asked for, so a test can tell a file that was refused from
// one that was opened. The earlier tests call the view object directly. The last one goes through
// a registered connection from a separate gdb process, so its report can arrive only while this
// process turns its run loop.
extern char** environ;

namespace {

std::string numberedLines(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return t;
}

class GdbViewTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    file_ = home_ + "/v.c";
    { std::ofstream(file_) << numberedLines(30); }
    // Created but not ordered in, so a window that is visible later was brought forward by showing
    // lines.
    window_ = HVMake<HVWindow>(HVMakeRect(0, 0, 320, 300), HVTitledWindowMask);
    view_ = HVMake<CodeEditText>(HVMakeRect(0, 0, 300, 300));
    doc_ = HVMake<TextDocument>();
    doc_->setFileName(file_);
    view_->setDocument(doc_.get());
    doc_->setText(HVUTF16FromUTF8(numberedLines(30)));
    loaded();
    view_->setFont(HVFont::userFixedPitchFontOfSize(12));
    window_->contentView()->addSubview(view_);
    // The path is logged before it is judged, so opened_ also holds the ones answered with null.
    // file_ is read at call time, which lets the last test point the fixture at another file.
    gdbView_ = HVMake<GdbView>([this](const std::string& path) -> HVTextView* {
      opened_.push_back(path);
      return path == file_ ? view_.get() : nullptr;
    });
  }
  // The document holds the file as it is on disk now.
  void loaded() {
    // Whole seconds, or 0 when the attributes cannot be read. Call it after setText, so that text
    // and time describe the same state of the file.
    auto attrs = HVFileManager::defaultManager().attributesOfItemAtPath(file_, true);
    doc_->noteFileLoaded(attrs ? static_cast<long>(attrs->modificationDate.seconds) : 0);
  }
  std::string selected() {
    // The range counts UTF-16 units, so the text is cut before it is converted to UTF-8.
    HVRange r = view_->selectedRange();
    return HVUTF8FromUTF16(view_->string().substr(r.location, r.length));
  }

  std::string file_;
  std::vector<std::string> opened_;
  HVRef<HVWindow> window_;
  HVRef<CodeEditText> view_;
  HVRef<TextDocument> doc_;
  HVRef<GdbView> gdbView_;
};

TEST_F(GdbViewTest, TheReportedLinesAreSelectedInEitherOrderAndTheWindowComesForwardWithoutBecomingKey) {
  struct Case {
    int start, end;
    std::string text;
  } cases[] = {
      {20, 18, "int v18 = 18;\nint v19 = 19;\nint v20 = 20;\n"},
      {18, 20, "int v18 = 18;\nint v19 = 19;\nint v20 = 20;\n"},
      {7, 7, "int v7 = 7;\n"},
      {1, 1, "int v1 = 1;\n"},
      {30, 30, "int v30 = 30;\n"},
  };
  for (const auto& c : cases) {
    // Hidden again for each case, or the window shown by the case before would satisfy the
    // visibility check.
    window_->orderOut();
    // Through the method the service calls, as gdb sends it.
    HVValue report(HVArray{HVValue(1), HVValue(file_), HVValue(c.start), HVValue(c.end)});
    // Looked up by selector, so the name under which the method is registered is tested as well.
    // The four values travel as one array, in the selector's order: thread, file, start, end.
    gdbView_->hvClass().methodFor(HVSelector("lineChangedForThread:inFile:atStartLine:toEndLine:"))->operator()(
        *gdbView_, report);
    EXPECT_EQ(selected(), c.text) << c.start << " to " << c.end;
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isKeyWindow());
  }
}

TEST_F(GdbViewTest, LinesCountedInTheSavedFileLandOnTheSameTextAfterUnsavedEdits) {
  // Only the view changes. The file on disk keeps its thirty lines, and loaded() is not called
  // again.
  view_->replaceCharactersInRange({static_cast<unsigned>(view_->positionFromLine(10)), 0},
                                  u"// one\n// two\n// three\n");
  ASSERT_EQ(HVUTF8FromUTF16(view_->string()).find("// one"), std::string(numberedLines(9)).size());
  gdbView_->showLines(file_, 20, 20);
  EXPECT_EQ(selected(), "int v20 = 20;\n");
  gdbView_->showLines(file_, 9, 10);
  EXPECT_EQ(selected(), "int v9 = 9;\n// one\n// two\n// three\nint v10 = 10;\n");
}

TEST_F(GdbViewTest, OnlyFilesThatExistAreOpened) {
  view_->setSelectedRange({3, 0});
  std::filesystem::create_directory(home_ + "/folder");
  // A missing file, a directory, the real file's name without its directory, and an empty path.
  for (const std::string& path : {home_ + "/missing.c", home_ + "/folder", std::string("v.c"), std::string()}) {
    EXPECT_EQ(gdbView_->showLines(path, 2, 2), nullptr) << path;
  }
  // The message is evaluated only on failure, when opened_ has an element for front() to return.
  EXPECT_TRUE(opened_.empty()) << opened_.front();
  EXPECT_EQ(view_->selectedRange().location, 3u);
  EXPECT_FALSE(window_->isVisible());
  // Malformed reports change nothing either.
  gdbView_->lineChangedReport(HVArray{HVValue(1), HVValue(7)});
  // The path is good here but the line numbers are absent, so the provider must not even be asked.
  gdbView_->lineChangedReport(HVArray{HVValue(1), HVValue(file_)});
  EXPECT_TRUE(opened_.empty());
}

TEST(GdbViewPath, NetworkPathsUnderPrivateLoseThatPrefix) {
  struct Case {
    // The prefix goes only when the path starts with /private/Net/; /private/tmp stays whole, and
    // so does a "private" further inside a path.
    const char *in, *out;
  } cases[] = {
      {"/private/Net/host/src/a.c", "/Net/host/src/a.c"},
      {"/private/tmp/a.c", "/private/tmp/a.c"},
      {"/Net/host/a.c", "/Net/host/a.c"},
      {"/home/private/Net/a.c", "/home/private/Net/a.c"},
  };
  for (const auto& c : cases) EXPECT_EQ(GdbView::localPath(c.in), c.out) << c.in;
}

// Returns the exit code, or -1 if the program could not be started or was ended by a signal. The
// pointers in argv point into args, which therefore has to outlive the spawn.
int runQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// gdb started by the bridge with the service's name, as a user would start
// it by hand; the application's controller is the root object, as it is
// served at start-up.
TEST_F(GdbViewTest, AGdbStartedByTheBridgeShowsWhereItsProgramStopped) {
  if (::access("/bin/gdb", X_OK) != 0) GTEST_SKIP() << "no gdb at /bin/gdb";
  HVRunLoop::currentRunLoop()->setClock(nullptr);
  std::string prog = home_ + "/prog";
  { std::ofstream(home_ + "/main.c") << "int twice(int v) {\n  return v * 2;\n}\nint main(void) {\n  int x = twice(4);\n  return x - 8;\n}\n"; }
  // -g gives gdb the line table, and -O0 keeps twice as a real function with a line of its own to
  // stop at.
  if (runQuietly({"cc", "-g", "-O0", "-o", prog, home_ + "/main.c"}) != 0) GTEST_SKIP() << "no C compiler";
  file_ = home_ + "/main.c";
  doc_ = HVMake<TextDocument>();
  doc_->setFileName(file_);
  view_->setDocument(doc_.get());
  { std::ifstream in(file_); doc_->setText(HVUTF16FromUTF8(std::string(std::istreambuf_iterator<char>(in), {}))); }
  loaded();
  ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);

  auto manager = HVMake<EditManager>();
  // A report travels from gdb over the connection to the manager, and from there to the fixture's
  // gdbView_.
  manager->setGdbLineDisplay([this](const HVArray& report) { gdbView_->lineChangedReport(report); });
  auto service = HVMake<HVConnection>();
  service->setRootObject(HVRef<HVObject>(manager), &BWViewDisplayProviderProtocol());
  std::string name = "ViewForGdb-" + HVProcessInfo::processInfo().globallyUniqueString();
  // Registered before the spawn, because the new process is told to connect to this name.
  ASSERT_TRUE(service->registerName(name));

  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, input[0], 0);
  // The child must not keep the write end, or it would hold its own input open and never read an
  // end of file.
  posix_spawn_file_actions_addclose(&fa, input[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {std::string(BW_BIN_DIR) + "/gdb-bridge", prog, "-connect", name};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t gdb = -1;
  ASSERT_EQ(::posix_spawn(&gdb, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(input[0]);
  std::string commands = "break twice\nrun\n";
  ASSERT_EQ(::write(input[1], commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  // The service is answered in this process, so the wait has to run the loop; a plain blocking
  // wait would leave the report unserved.
  bool shown = HVRunLoop::currentRunLoop()->runUntil([&] { return selected() == "  return v * 2;\n"; }, 60);
  std::string quit = "kill\nquit\n";
  (void)!::write(input[1], quit.data(), quit.size());
  ::close(input[1]);
  // Polled with WNOHANG so that the loop keeps turning while gdb shuts down.
  HVRunLoop::currentRunLoop()->runUntil([&] { return ::waitpid(gdb, nullptr, WNOHANG) == gdb; }, 10);
  ::kill(gdb, SIGKILL);
  service->invalidate();
  EXPECT_TRUE(shown) << "selected: " << selected();
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace
