// End to end with the installed gdb: this test serves the session's service,
// starts gdb-bridge on a small program built here with -g, and drives it as
// the debugger session does (console input on gdb's standard input, commands
// through the controller gdb hands over), reading the annotated answers with
// the session's parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ParserTestSupport.h"
#include "buildrun/StackFrame.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"
#include "testsupport/HVTestWait.h"

// Two paths lead back from gdb, and a test reads both. Its printed text comes through a pipe to a
// reader thread, which gathers it under a lock. Its calls come over the connection while the run
// loop turns, and the display object records them. The waits turn that loop in slices and look at
// both records after each. A test calls start() before it sends any command through the
// controller, since only then is there one. Records are kept for the whole test, so most checks
// ask whether something has been reported, not what holds now.
extern char** environ;

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The second list holds every selector of the first except query:, the one whose method in
// BridgeDisplay returns a value.
const HVProtocol& displayProtocol() {
  return HVProtocol::declare(
      "GuiDisplayProvider2",
      {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:", "setDebuggerController:",
       "breakpointChanged:newState:inFile:atLine:", "frameChanged:", "stackChanged:limitReached:", "query:",
       "outputFromGDB:type:"},
      {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:", "setDebuggerController:",
       "breakpointChanged:newState:inFile:atLine:", "frameChanged:", "stackChanged:limitReached:",
       "outputFromGDB:type:"});
}
const HVProtocol& controllerProtocol() {
  return HVProtocol::declare("DebuggerController", {}, {"executeCmd:withTty:withAnnotation:", "interrupt"});
}

// One breakpointChanged call, fields in the order of its arguments. In these tests state 0 comes
// when a breakpoint is made, 2 when it is disabled and 4 when it is deleted.
struct BreakpointReport {
  int number, state;
  std::string file;
  int line;
};

}  // namespace

// What gdb reports through the service, kept for the test to look at.
class BridgeDisplay : public HVObject {
  HV_CLASS(BridgeDisplay, HVObject)
 public:
  // The arguments arrive as one array. Elements 0 and 3, the thread and the end line, are not
  // kept.
  void lineChanged(const HVArray& a) {
    file = a.at(1).stringValue();
    line = static_cast<int>(a.at(2).integerValue());
    ++lineReports;
  }
  void stateChanged(int s) { states.push_back(s); }
  // start() waits until this has set a controller, so the protocol is on the proxy before a test
  // performs anything through it.
  void setController(HVRef<HVObject> c) {
    controller = HVCast<HVDistantObject>(c);
    if (controller) controller->setProtocolForProxy(&controllerProtocol());
  }
  void breakpointChanged(const HVArray& a) {
    breakpoints.push_back({static_cast<int>(a.at(0).integerValue()), static_cast<int>(a.at(1).integerValue()),
                           a.at(2).stringValue(), static_cast<int>(a.at(3).integerValue())});
  }
  void frameChanged(int f) { frame = f; }
  void stackChanged(const HVArray& a) { depth = static_cast<int>(a.at(0).integerValue()); }
  // Answers 1 at once to whatever is asked, so no command waits for a person.
  int query(std::string) { return 1; }
  void output(const HVArray&) {}

  // Looks through all states reported so far: once a state has come this stays true, even after
  // others follow.
  bool sawState(int s) const { return std::find(states.begin(), states.end(), s) != states.end(); }

  HVRef<HVDistantObject> controller;
  // In order of arrival. The tests expect 1 first, 2 when gdb is ready, 4 once the program runs, 6
  // at a stop and 3 after it has exited.
  std::vector<int> states;
  std::vector<BreakpointReport> breakpoints;
  std::string file;
  // The frame starts at -1 because 0 is a real report, the innermost frame. A depth of 0 means no
  // stack has been reported.
  int line = 0, lineReports = 0, frame = -1, depth = 0;
};
// These selectors must be spelled as in displayProtocol().
HV_CLASS_DEFINE(BridgeDisplay,
                {"lineChangedForThread:inFile:atStartLine:toEndLine:", HVMethodOf(&BridgeDisplay::lineChanged)},
                {"inferiorStateChanged:", HVMethodOf(&BridgeDisplay::stateChanged)},
                {"setDebuggerController:", HVMethodOf(&BridgeDisplay::setController)},
                {"breakpointChanged:newState:inFile:atLine:", HVMethodOf(&BridgeDisplay::breakpointChanged)},
                {"frameChanged:", HVMethodOf(&BridgeDisplay::frameChanged)},
                {"stackChanged:limitReached:", HVMethodOf(&BridgeDisplay::stackChanged)},
                {"query:", HVMethodOf(&BridgeDisplay::query)},
                {"outputFromGDB:type:", HVMethodOf(&BridgeDisplay::output)})

namespace {

// The marker comments let the tests find lines by name. The arguments of area() cover a string
// pointer, a nested struct and an array. Any program argument leads into the loop, where alarm(60)
// ends a process left behind. The fflush is needed because output to a pipe is held back until the
// buffer fills or the program exits.
const char kProgram[] = R"(#include <stdio.h>
#include <unistd.h>
struct point { int x; int y; };
struct shape { const char *name; struct point origin; int sides; int corner[2]; };
volatile int spin = 1;
int area(struct shape s, int scale) {
  int a = s.sides * scale; /* AREA */
  return a; /* RETURN */
}
void loop_forever(void) {
  while (spin) { /* LOOP */
  }
}
int main(int argc, char **argv) {
  struct shape sq = { "square", {3, 4}, 4, {5, 6} };
  int r = area(sq, 2); /* CALL */
  if (argc > 1) {
    alarm(60);
    printf("looping\n");
    fflush(stdout);
    loop_forever();
  }
  return r == 8 ? 0 : 1; /* END */
}
)";

int lineOf(const std::string& marker) {
  std::string text = kProgram;
  int line = 1;
  for (std::size_t i = 0; i < text.find(marker); ++i) line += text[i] == '\n';
  return line;
}

// Gives the exit status, or -1 when the program could not be started or was ended by a signal. The
// name is looked up in PATH, which is how plain "cc" is found.
int runQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The literal is split because a hex escape takes in every hex digit after it: joined, the "a" of
// "annotation" would become part of \x1a.
const char kBegin[] = "\n\x1a\x1a" "annotation-begin\n";
const char kEnd[] = "\n\x1a\x1a" "annotation-end\n";

class GdbBridgeTest : public ::testing::Test {
 protected:
  // Missing tools skip the test instead of failing it. TearDown runs after a skip too, with just
  // some of the members set.
  void SetUp() override {
    if (::access("/bin/gdb", X_OK) != 0) GTEST_SKIP() << "no gdb at /bin/gdb";
    if (runQuietly({"/bin/gdb", "-nx", "--batch", "-ex", "python import gdb"}) != 0)
      GTEST_SKIP() << "the installed gdb has no Python";
    // mkdtemp writes the final name into its argument, so this must be an array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/gdbbridge-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    { std::ofstream(dir_ + "/prog.c") << kProgram; }
    // -O0 keeps area() a real call with its own frame and its arguments readable, which the
    // backtrace checks need.
    if (runQuietly({"cc", "-g", "-O0", "-o", dir_ + "/prog", dir_ + "/prog.c"}) != 0)
      GTEST_SKIP() << "no C compiler to build the test program";
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    // No user's gdb or defaults settings get in the way.
    ::setenv("HOME", dir_.c_str(), 1);

    display_ = HVMake<BridgeDisplay>();
    conn_ = HVMake<HVConnection>();
    // The root object is in place before the name is registered, so a caller that finds the name
    // also finds the object.
    conn_->setRootObject(display_, &displayProtocol());
    name_ = "DebuggerGui-test-" + std::to_string(::getpid());
    ASSERT_TRUE(conn_->registerName(name_));
  }

  // The order matters: closing gdb's input makes it quit, its exit closes the output pipe, and
  // only then can the reader thread end and be joined. Each step checks its member first, since
  // SetUp may have stopped early.
  void TearDown() override {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      // gdb quits at the end of its input.
      int status;
      bool gone = HVTestWaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 20);
      if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    // Needed even after a failure: destroying a thread that is still joinable ends the whole test
    // process.
    if (reader_.joinable()) reader_.join();
    if (conn_) {
      // Done before the directory goes: withdrawing the name looks it up.
      conn_->registerName("");
      conn_->invalidate();
      conn_ = nullptr;
    }
    display_ = nullptr;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  HVRunLoop* loop() { return HVRunLoop::currentRunLoop(); }

  // A failed ASSERT leaves only this function, so each caller checks HasFatalFailure() before it
  // goes on.
  void start() {
    spawnBridge(name_);
    ASSERT_TRUE(waitFor([&] { return display_->controller && display_->sawState(2); }))
        << "gdb never called back; its output:\n"
        << output();
  }

  void spawnBridge(const std::string& service) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // Errors share the pipe with normal output, so output() has both in the order written.
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    // If the child kept the write end of its own input, it would never see the end of that input
    // when the test closes in_.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {std::string(BW_BIN_DIR) + "/gdb-bridge", dir_ + "/prog", "-connect", service};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // Only the write end of the input and the read end of the output stay open here. With out[1]
    // still open, the reader would never get its end of file.
    in_ = in[1];
    // The thread owns the descriptor and closes it. The lock is taken only to append, not during
    // read(), so output() never waits for gdb to print.
    reader_ = std::thread([this, fd = out[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> g(lock_);
        output_.append(buf, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }

  // gdb's output arrives on the reader thread, which does not wake the run
  // loop: the loop runs in short slices, the condition checked after each.
  bool waitFor(const std::function<bool()>& condition) {
    // 1200 slices of 0.05 add up to a limit of 60.
    for (int slice = 0; slice < 1200; ++slice)
      if (loop()->runUntil(condition, 0.05)) return true;
    return false;
  }

  // Returns a copy, so a caller can search it while the reader goes on appending.
  std::string output() {
    std::lock_guard<std::mutex> g(lock_);
    return output_;
  }

  // Console input, as the session types it.
  void type(const std::string& line) {
    std::string s = line + "\n";
    ASSERT_EQ(::write(in_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  // Needs the controller, so start() comes first. It brings back no result: callers wait for a
  // report or for output.
  void execute(const std::string& command, bool annotate) {
    display_->controller->perform("executeCmd:withTty:withAnnotation:",
                                  HVValue::makeArray({command, false, annotate}));
  }

  // The text of the next annotation, as the session hands it to the parser:
  // after the begin marker, up to and including the end marker.
  std::string annotated(const std::string& command) {
    // The search starts after the last annotation returned, so an older answer is not taken for
    // this one.
    std::size_t from = consumed_;
    execute(command, true);
    std::string text;
    bool got = waitFor([&] {
      std::string out = output();
      auto b = out.find(kBegin, from);
      if (b == std::string::npos) return false;
      auto e = out.find(kEnd, b);
      if (e == std::string::npos) return false;
      // sizeof counts the closing null, hence the - 1: the begin marker has 20 characters, the end
      // marker 18. With b = 100 and e = 150 the text starts at 120 and is 48 long, and the next
      // search starts at 168.
      text = out.substr(b + sizeof kBegin - 1, e + sizeof kEnd - 1 - (b + sizeof kBegin - 1));
      consumed_ = e + sizeof kEnd - 1;
      return true;
    });
    EXPECT_TRUE(got) << "no annotation for " << command << "; output:\n" << output();
    return text;
  }

  // Searches every report so far, not just the latest for that number.
  bool sawBreakpoint(int number, int state) {
    for (auto& b : display_->breakpoints)
      if (b.number == number && b.state == state) return true;
    return false;
  }

  // A missing key gives a text no row is expected to hold, so the check fails and shows it instead
  // of reading through null.
  static std::string row(const HVValue& r, const char* key) {
    const HVValue* v = r.find(key);
    return v ? v->stringValue() : std::string("<missing>");
  }

  std::string dir_, name_;
  HVRef<BridgeDisplay> display_;
  HVRef<HVConnection> conn_;
  pid_t pid_ = -1;
  int in_ = -1;
  std::thread reader_;
  // Guards output_, the one member the reader thread shares with the test.
  std::mutex lock_;
  std::string output_;
  std::size_t consumed_ = 0;
};

TEST_F(GdbBridgeTest, BreakpointsStopsBacktraceAndMoves) {
  start();
  if (HasFatalFailure()) return;
  EXPECT_EQ(display_->states.front(), 1);

  const int areaLine = lineOf("/* AREA */"), endLine = lineOf("/* END */");
  // The folder in this path does not exist; the breakpoint is still expected in prog.c at the
  // asked line.
  execute("fb /some/where/else/prog.c:" + std::to_string(areaLine), false);
  execute("fb prog.c:" + std::to_string(lineOf("/* RETURN */")), false);
  ASSERT_TRUE(waitFor([&] { return sawBreakpoint(1, 0) && sawBreakpoint(2, 0); })) << output();
  EXPECT_THAT(display_->breakpoints[0].file, HasSubstr("prog.c"));
  EXPECT_EQ(display_->breakpoints[0].line, areaLine);

  LoggingParser parser;
  parser.parseText(annotated("info break 1"));
  EXPECT_TRUE(parser.parsedBreakpoints());
  // front() is evaluated only when the check fails, that is, when the list has an element.
  EXPECT_TRUE(parser.lines.empty()) << parser.lines.front();
  ASSERT_EQ(parser.breakpointArray()->size(), 1u);
  const HVValue& first = parser.breakpointArray()->at(0);
  EXPECT_EQ(row(first, "Number"), "1");
  EXPECT_EQ(row(first, "Type"), "breakpoint");
  EXPECT_EQ(row(first, "Enabled"), "y");
  EXPECT_THAT(row(first, "Address"), StartsWith("0x"));
  EXPECT_EQ(row(first, "What"), "in area at " + dir_ + "/prog.c:" + std::to_string(areaLine));

  // Moving 2 makes 3 at the new line of the same file and deletes 2.
  execute("disable 2", false);
  // Breakpoint 2 was disabled just before, so the move must also carry that state over to 3.
  execute("bw_breakpoint_move 2 " + std::to_string(endLine), false);
  ASSERT_TRUE(waitFor([&] { return sawBreakpoint(3, 0) && sawBreakpoint(2, 4); })) << output();
  EXPECT_TRUE(sawBreakpoint(2, 2));
  EXPECT_TRUE(sawBreakpoint(3, 2)) << "the moved breakpoint stays disabled";
  for (auto& b : display_->breakpoints) {
    if (b.number == 3 && b.state == 0) {
      EXPECT_EQ(b.line, endLine);
    }
  }

  parser.parseText(annotated("info break"));
  EXPECT_TRUE(parser.parsedBreakpoints());
  EXPECT_TRUE(parser.lines.empty()) << parser.lines.front();
  ASSERT_EQ(parser.breakpointArray()->size(), 2u);
  EXPECT_EQ(row(parser.breakpointArray()->at(0), "Number"), "1");
  const HVValue& moved = parser.breakpointArray()->at(1);
  EXPECT_EQ(row(moved, "Number"), "3");
  EXPECT_EQ(row(moved, "Enabled"), "n");
  EXPECT_THAT(row(moved, "What"), HasSubstr("prog.c:" + std::to_string(endLine)));

  // Nothing runs yet: a backtrace is the error block with "No stack.".
  parser.parseText(annotated("backtrace"));
  // Having no stack still counts as a parsed backtrace, just one without frames.
  EXPECT_TRUE(parser.parsedStackFrames());
  EXPECT_TRUE(parser.frames().empty());

  type("run");
  // State and depth come in separate calls, so both are waited for. The depth of 2 expected below
  // is area() called from main().
  ASSERT_TRUE(waitFor([&] { return display_->sawState(6) && display_->depth > 0; })) << output();
  EXPECT_TRUE(display_->sawState(4));
  EXPECT_EQ(display_->file, dir_ + "/prog.c");
  EXPECT_EQ(display_->line, areaLine);
  EXPECT_EQ(display_->frame, 0);
  EXPECT_EQ(display_->depth, 2);

  parser.parseText(annotated("backtrace"));
  ASSERT_TRUE(parser.parsedStackFrames());
  EXPECT_TRUE(parser.lines.empty()) << parser.lines.front();
  HVArray numbers, functions, arguments;
  parser.fillInStackFrameNumbers(numbers, functions, arguments);
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(numbers[0].integerValue(), 0);
  EXPECT_EQ(functions[0].stringValue(), "area");
  EXPECT_THAT(arguments[0].stringValue(), StartsWith("(s={name=0x"));
  // The values are those main() puts into sq: {3, 4} becomes origin and {5, 6} becomes corner,
  // whose elements are shown with their indexes.
  EXPECT_THAT(arguments[0].stringValue(), HasSubstr("\"square\", origin={x=3, y=4}, sides=4, corner={[0]=5, [1]=6}}, scale=2)"));
  EXPECT_EQ(functions[1].stringValue(), "main");
  EXPECT_THAT(arguments[1].stringValue(), StartsWith("(argc=1, argv=0x"));
  auto frames = parser.frames();
  EXPECT_EQ(frames[0]->sourceFile(), dir_ + "/prog.c");
  EXPECT_EQ(frames[1]->sourceLine(), lineOf("/* CALL */"));

  // Selecting another frame reports it and its line.
  execute("frame 1", false);
  // The line is checked without a wait of its own, so its report must have come by the time the
  // frame's has.
  ASSERT_TRUE(waitFor([&] { return display_->frame == 1; })) << output();
  EXPECT_EQ(display_->line, lineOf("/* CALL */"));

  // Breakpoint 3 on the last line is disabled, so nothing stops the program before it exits.
  type("continue");
  ASSERT_TRUE(waitFor([&] { return display_->sawState(3); })) << output();
}

TEST_F(GdbBridgeTest, InterruptStopsARunningLoop) {
  start();
  if (HasFatalFailure()) return;
  // One argument makes argc 2, which sends main() into the loop.
  type("set args loop");
  type("run");
  ASSERT_TRUE(waitFor([&] { return output().find("looping\n") != std::string::npos; })) << output();
  ASSERT_TRUE(display_->sawState(4));
  // No breakpoint is set, so the stop waited for next can only come from the interrupt.
  EXPECT_FALSE(display_->sawState(6));

  display_->controller->perform("interrupt");
  ASSERT_TRUE(waitFor([&] { return display_->sawState(6) && display_->depth > 0; })) << output();
  EXPECT_EQ(display_->file, dir_ + "/prog.c");
  EXPECT_EQ(display_->line, lineOf("/* LOOP */"));

  LoggingParser parser;
  parser.parseText(annotated("bt"));
  HVArray numbers, functions, arguments;
  parser.fillInStackFrameNumbers(numbers, functions, arguments);
  // The program has only loop_forever() called from main(), so more frames would mean it stopped
  // elsewhere, such as inside a library call.
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].stringValue(), "loop_forever");
  EXPECT_EQ(arguments[0].stringValue(), "()");
  type("kill");
}

TEST_F(GdbBridgeTest, ANameNobodyServesEndsGdbWithAReason) {
  // start() is not used here, because it would wait for a controller that never comes.
  spawnBridge("DebuggerGui-nobody-serves-this");
  ::close(in_);
  // Marks the descriptor as closed so TearDown does not close it again; pid_ is reset below for
  // the same reason, once the process is reaped.
  in_ = -1;
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  // After the join all of gdb's output is in, so the text can be checked without waiting.
  reader_.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_THAT(output(), HasSubstr("gdb-bridge: cannot reach the debugger session"));
  // The test's own service is still registered, but no state may reach it, since gdb was given
  // another name.
  EXPECT_TRUE(display_->states.empty());
}

}  // namespace
