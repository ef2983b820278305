// End to end with the installed gdb: a DebuggerGui starts gdb through the
// bridge on a program built here with -g from two files of the same name in
// different folders, keeps its breakpoint table in step with gdb's, runs,
// stops and steps, and reports the current file and line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "buildrun/DebuggerGui.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVRunLoop.h"
#include "testsupport/HVTestWait.h"

extern char** environ;

using ::testing::HasSubstr;

namespace {

const char kMain[] = R"(#include <stdio.h>
#include <string.h>
#include <unistd.h>
int twice(int);
int thrice(int);
volatile int spin = 1;
static int add(int a, int b) {
  return a + b; /* ADD */
}
int main(int argc, char **argv) {
  if (argc > 2 && strcmp(argv[1], "loop") == 0) {
    alarm(60);
    printf("looping %s\n", argv[2]);
    fflush(stdout);
    while (spin) { /* LOOP */
    }
  }
  int x = twice(2); /* FIRST */
  int y = thrice(x); /* SECOND */
  int z = add(x, y); /* THIRD */
  printf("z=%d\n", z); /* PRINT */
  return 0;
}
)";
const char kTwice[] = "int twice(int v) {\n  return v * 2; /* BODY */\n}\n";
const char kThrice[] = "int thrice(int v) {\n  int r = v * 3; /* BODY */\n  return r;\n}\n";

int lineOf(const char* text, const std::string& marker) {
  std::string t = text;
  int line = 1;
  for (std::size_t i = 0; i < t.find(marker); ++i) line += t[i] == '\n';
  return line;
}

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

struct Host : DebuggerHost {
  std::string console;
  std::vector<std::string> statuses, alerts;
  bool ended = false;
  void showStatus(const std::string& s) override { statuses.push_back(s); }
  void appendToConsole(std::string_view t) override { console.append(t); }
  void alert(const std::string& m) override { alerts.push_back(m); }
  bool answerQuery(const std::string&) override { return true; }
  void debuggerDidEnd() override { ended = true; }
};

struct BreakpointLog : BreakpointsObserver {
  std::vector<std::string> heard;
  void breakpointNumberWasCreated(int n) override { heard.push_back("created " + std::to_string(n)); }
  void breakpointNumberWasDeleted(int n) override { heard.push_back("deleted " + std::to_string(n)); }
  void breakpointNumberEnabled(int n, bool on) override {
    heard.push_back((on ? "enabled " : "disabled ") + std::to_string(n));
  }
  void breakpointNumberWasModified(int n) override { heard.push_back("modified " + std::to_string(n)); }
};

struct PCCount : InferiorPCObserver {
  int reports = 0;
  void inferiorPCChangedToFile(const std::string&, int, int) override { ++reports; }
};

class DebuggerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/bin/gdb", X_OK) != 0) GTEST_SKIP() << "no gdb at /bin/gdb";
    if (runQuietly({"/bin/gdb", "-nx", "--batch", "-ex", "python import gdb"}) != 0)
      GTEST_SKIP() << "the installed gdb has no Python";
    char tmpl[] = "/tmp/debugsession-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/one");
    std::filesystem::create_directories(dir_ + "/two");
    { std::ofstream(dir_ + "/main.c") << kMain; }
    { std::ofstream(dir_ + "/one/util.c") << kTwice; }
    { std::ofstream(dir_ + "/two/util.c") << kThrice; }
    if (runQuietly({"cc", "-g", "-O0", "-o", dir_ + "/prog", dir_ + "/main.c", dir_ + "/one/util.c",
                    dir_ + "/two/util.c"}) != 0)
      GTEST_SKIP() << "no C compiler to build the test program";
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::setenv("HOME", dir_.c_str(), 1);
    gui_ = HVMake<DebuggerGui>();
    gui_->setHost(&host_);
    gui_->setLauncherPath(std::string(BW_BIN_DIR) + "/gdb-bridge");
    gui_->setLaunch({dir_ + "/prog", dir_, {}, std::nullopt, {}});
    gui_->breakpointsManager().registerObserver(&log_);
    gui_->pcManager().registerObserver(&pc_);
  }

  void TearDown() override {
    if (gui_) {
      gui_->breakpointsManager().unregisterObserver(&log_);
      gui_->pcManager().unregisterObserver(&pc_);
      if (gui_->isActive()) {
        gui_->deactivate();
        waitFor([&] { return host_.ended; });
      }
      gui_ = nullptr;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  bool waitFor(const std::function<bool()>& condition) {
    return HVRunLoop::currentRunLoop()->runUntil(condition, 60);
  }

  void start() {
    ASSERT_TRUE(gui_->activate()) << (host_.alerts.empty() ? "" : host_.alerts.front());
    ASSERT_TRUE(waitFor([&] { return gui_->stateManager().inferiorState() == InferiorStateRM::Loaded; }))
        << host_.console;
  }

  // Waits for the program to stop at another line after a command that runs
  // it.
  bool stopsAfter(const std::function<void()>& command) {
    std::string before = pcLine();
    command();
    return waitFor([&] {
      return gui_->stateManager().inferiorState() == InferiorStateRM::Stopped && pcLine() != before;
    });
  }

  std::string pcLine() {
    return gui_->pcManager().file() + ":" + std::to_string(gui_->pcManager().startLine());
  }

  std::string dir_;
  Host host_;
  BreakpointLog log_;
  PCCount pc_;
  HVRef<DebuggerGui> gui_;
};

TEST_F(DebuggerSessionTest, BreakpointTableFollowsGdbWithFullPaths) {
  start();
  if (HasFatalFailure()) return;
  BreakpointsManager& bp = gui_->breakpointsManager();
  const int body1 = lineOf(kTwice, "BODY"), body2 = lineOf(kThrice, "BODY");
  bp.requestNewBreakpointInFile(dir_ + "/one/util.c", body1);
  bp.requestNewBreakpointInFile(dir_ + "/two/util.c", body2);
  ASSERT_TRUE(waitFor([&] { return bp.numberOfBreakpoints() == 2; })) << host_.console;
  EXPECT_EQ(bp.breakpointForNumber(1)->fileName(), dir_ + "/one/util.c");
  EXPECT_EQ(bp.breakpointForNumber(2)->fileName(), dir_ + "/two/util.c");
  EXPECT_EQ(bp.breakpointForNumber(2)->lineNumber(), body2);

  // gdb's own table, read back as annotation text, agrees.
  log_.heard.clear();
  bp.requestInfoForBreakpointNumber(2);
  ASSERT_TRUE(waitFor([&] { return !log_.heard.empty(); })) << host_.console;
  EXPECT_EQ(log_.heard.front(), "modified 2");
  EXPECT_EQ(bp.breakpointForNumber(2)->fileName(), dir_ + "/two/util.c");
  EXPECT_THAT(bp.breakpointForNumber(2)->whatString(), HasSubstr("in thrice at "));
  EXPECT_EQ(bp.breakpointForNumber(2)->typeString(), "breakpoint");

  bp.requestSetBreakpointNumberEnabled(1, false);
  ASSERT_TRUE(waitFor([&] { return !bp.breakpointForNumber(1)->isEnabled(); })) << host_.console;

  // Moving 2 deletes it and makes 3 at the new line of the same file.
  const int ret = lineOf(kThrice, "return r");
  bp.requestMoveBreakpointNumber(2, ret);
  ASSERT_TRUE(waitFor([&] { return bp.breakpointForNumber(3) && !bp.breakpointForNumber(2); })) << host_.console;
  EXPECT_EQ(bp.breakpointForNumber(3)->fileName(), dir_ + "/two/util.c");
  EXPECT_EQ(bp.breakpointForNumber(3)->lineNumber(), ret);

  log_.heard.clear();
  gui_->executeCommand("info break", false, true);
  ASSERT_TRUE(waitFor([&] { return log_.heard.size() >= 2; })) << host_.console;
  EXPECT_THAT(log_.heard, ::testing::ElementsAre("modified 1", "modified 3")) << "nothing gdb does not have";
  EXPECT_FALSE(bp.breakpointForNumber(1)->isEnabled());
  EXPECT_TRUE(bp.breakpointForNumber(3)->isEnabled());

  bp.requestDeleteBreakpointNumber(1);
  ASSERT_TRUE(waitFor([&] { return bp.numberOfBreakpoints() == 1; })) << host_.console;
  bp.requestDeleteAllBreakpoints();
  ASSERT_TRUE(waitFor([&] { return bp.numberOfBreakpoints() == 0; })) << host_.console;
}

TEST_F(DebuggerSessionTest, RunStopStepAndFinishReportTheCurrentLine) {
  start();
  if (HasFatalFailure()) return;
  const std::string mainFile = dir_ + "/main.c";
  gui_->breakpointsManager().requestNewBreakpointInFile(mainFile, lineOf(kMain, "FIRST"));
  ASSERT_TRUE(waitFor([&] { return gui_->breakpointsManager().numberOfBreakpoints() == 1; })) << host_.console;

  ASSERT_TRUE(stopsAfter([&] { gui_->restartInferior(); })) << host_.console;
  EXPECT_EQ(pcLine(), mainFile + ":" + std::to_string(lineOf(kMain, "FIRST")));
  EXPECT_THAT(host_.console, HasSubstr("run\n")) << "run is shown as typed";
  ASSERT_TRUE(waitFor([&] { return !gui_->stackManager().functionNames().empty(); })) << host_.console;
  EXPECT_EQ(gui_->stackManager().functionNames()[0].stringValue(), "main");

  ASSERT_TRUE(stopsAfter([&] { gui_->stepOver(); })) << host_.console;
  EXPECT_EQ(pcLine(), mainFile + ":" + std::to_string(lineOf(kMain, "SECOND")));

  // Into thrice, in the second util.c.
  ASSERT_TRUE(stopsAfter([&] { gui_->stepInto(); })) << host_.console;
  EXPECT_EQ(pcLine(), dir_ + "/two/util.c:" + std::to_string(lineOf(kThrice, "BODY")));
  ASSERT_TRUE(waitFor([&] {
    auto& f = gui_->stackManager().functionNames();
    return f.size() == 2 && f[0].stringValue() == "thrice";
  })) << host_.console;
  EXPECT_EQ(gui_->stackManager().functionArguments()[0].stringValue(), "(v=4)");

  // Back in main at the call; gdb stops where the call returns to.
  ASSERT_TRUE(stopsAfter([&] { gui_->pcManager().requestFinishCurrentFrame(); })) << host_.console;
  EXPECT_EQ(pcLine(), mainFile + ":" + std::to_string(lineOf(kMain, "SECOND")));

  ASSERT_TRUE(stopsAfter([&] { gui_->pcManager().requestContinueUntilLine(lineOf(kMain, "PRINT")); }))
      << host_.console;
  EXPECT_EQ(pcLine(), mainFile + ":" + std::to_string(lineOf(kMain, "PRINT")));

  // A selection of two lines prints each, each shown in the console.
  std::size_t before = host_.console.size();
  gui_->printSelection("print", "x\ny + 1\n");
  ASSERT_TRUE(waitFor([&] { return host_.console.find("= 13", before) != std::string::npos; })) << host_.console;
  std::string shown = host_.console.substr(before);
  EXPECT_THAT(shown, HasSubstr("print x\n"));
  EXPECT_THAT(shown, HasSubstr("= 4"));
  EXPECT_THAT(shown, HasSubstr("print y + 1\n"));
  EXPECT_EQ(gui_->commandHistory().back(), "print y + 1");

  gui_->continueInferior();
  ASSERT_TRUE(waitFor([&] { return gui_->stateManager().inferiorState() == InferiorStateRM::Exited; }))
      << host_.console;
  EXPECT_THAT(host_.console, HasSubstr("z=16"));
  EXPECT_EQ(host_.console.find('\x1a'), std::string::npos) << "no annotation text reached the console";

  gui_->deactivate();
  ASSERT_TRUE(waitFor([&] { return host_.ended; }));
  EXPECT_THAT(host_.console, HasSubstr("--gdb finished--"));
  EXPECT_EQ(gui_->stateManager().inferiorState(), InferiorStateRM::NoDebugger);
}

TEST_F(DebuggerSessionTest, ArgumentsReachTheProgramAndInterruptStopsIt) {
  gui_->setLaunch({dir_ + "/prog", dir_, {}, "loop forever", {}});
  start();
  if (HasFatalFailure()) return;
  gui_->restartInferior();
  // The line's newline may wait for gdb's next output: it could open a marker.
  ASSERT_TRUE(waitFor([&] { return host_.console.find("looping forever") != std::string::npos; })) << host_.console;
  EXPECT_TRUE(gui_->stateManager().inferiorLogicallyRunning());
  // The program may still be in its last write when stopped: it goes on
  // until a stop lands in the loop.
  const std::string loop = dir_ + "/main.c:" + std::to_string(lineOf(kMain, "LOOP"));
  for (int attempt = 0; attempt < 5 && pcLine() != loop; ++attempt) {
    if (attempt > 0) {
      gui_->continueInferior();
      ASSERT_TRUE(waitFor([&] { return gui_->stateManager().inferiorLogicallyRunning(); })) << host_.console;
    }
    int reports = pc_.reports;
    gui_->interruptInferior();
    ASSERT_TRUE(waitFor([&] {
      return gui_->stateManager().inferiorState() == InferiorStateRM::Stopped && pc_.reports > reports;
    })) << host_.console;
  }
  EXPECT_EQ(pcLine(), loop);
  gui_->executeCommand("kill", false, false);
}

// A process reaching the session's service, in a child: with `foreignUid`
// >= 0 it runs as that user for everything but the file system, so the
// socket is reached and only the peer check stands in its way. It asks for
// the root object and, when `hijack` is set and an answer comes, hands the
// session a controller of its own. Exit 0: answered; 1: the connection was
// closed without an answer; 2 and up: the socket could not be reached. The
// result comes as one byte on the pipe whose reading end is answered (the
// session's process reaps its children itself).
int reachService(const std::string& name, int foreignUid, bool hijack) {
  std::string path = HVNameDirectory::socketPath(name);
  auto frame = [](const std::string& json) {
    std::string f(4, '\0');
    for (int i = 0; i < 4; ++i) f[i] = static_cast<char>(json.size() >> (24 - 8 * i) & 0xff);
    return f + json;
  };
  std::string ask = frame(R"({"k":"c","o":0,"s":"rootObject","a":null,"q":1})");
  int result[2];
  if (::pipe(result) != 0) return -1;
  if (::fork() != 0) {
    ::close(result[1]);
    return result[0];
  }
  auto done = [&](char code) {
    ::write(result[1], &code, 1) == 1 ? ::_exit(0) : ::_exit(1);
  };
  if (foreignUid >= 0 && (::seteuid(static_cast<uid_t>(foreignUid)) != 0 || (::setfsuid(0), ::setfsuid(0)) != 0))
    done(2);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) done(3);
  if (::write(fd, ask.data(), ask.size()) != static_cast<ssize_t>(ask.size())) done(1);
  char reply[4096] = {};
  ssize_t n = ::read(fd, reply, sizeof reply - 1);
  if (n <= 4) done(1);
  const char* ref = std::strstr(reply + 4, "\"@r\":");
  if (hijack && ref) {
    std::string set = frame(R"({"k":"o","o":)" + std::to_string(std::atol(ref + 5)) +
                            R"(,"s":"setDebuggerController:","a":{"@r":7}})");
    if (::write(fd, set.data(), set.size()) != static_cast<ssize_t>(set.size())) done(1);
  }
  done(0);
  return -1;
}

TEST_F(DebuggerSessionTest, OnlyProcessesOfThisUserReachTheSession) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  start();
  if (HasFatalFailure()) return;
  auto exitOf = [&](int fd) {
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    char code = -1;
    for (int i = 0; i < 600 && ::read(fd, &code, 1) != 1; ++i)
      HVRunLoop::currentRunLoop()->runMode(HVDefaultRunLoopMode, HVRunLoop::currentRunLoop()->now() + 0.1);
    ::close(fd);
    return int(code);
  };
  EXPECT_EQ(exitOf(reachService(gui_->connectionName(), 65534, true)), 1) << "another user's process was answered";
  // Asking as this user is answered: the refusal above is the peer check's,
  // not a fault in the calls.
  EXPECT_EQ(exitOf(reachService(gui_->connectionName(), -1, false)), 0);
  // The controller gdb handed over is still the one commands go to.
  gui_->executeCommand("print 6 * 7", false, false);
  EXPECT_TRUE(waitFor([&] { return host_.console.find("= 42") != std::string::npos; })) << host_.console;
}

TEST_F(DebuggerSessionTest, ALauncherThatIsNotThereIsAnAlert) {
  gui_->setLauncherPath(dir_ + "/no-such-launcher");
  EXPECT_FALSE(gui_->activate());
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0], "Invalid path to debugger: " + dir_ + "/no-such-launcher");
  EXPECT_FALSE(gui_->isActive());
}

}  // namespace
