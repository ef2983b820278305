/*
 * Tests the compiler diagnostics at two levels. The first test feeds compiler text straight to the
 * parser and compares the records; the second runs the built drivers as child processes and checks
 * the events that arrive over a channel. This thread's run loop serves the channel, so the helper
 * that waits for a child keeps turning that loop. MAKEPORT carries the channel's name and is set
 * just around the driver runs.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cc/CompilerDiagnostics.h"
#include "mach/HVMakeChannel.h"
#include "plinthar/HVRunLoop.h"
#include "testsupport/HVTestFiles.h"
#include "testsupport/HVTestScoped.h"

extern char** environ;

namespace {

// A function named by an "In function" line carries over to the diagnostics after it, even one in
// dir/x.h, until "At top level" clears it. Errors and fatal errors are type 0; warnings and notes
// are type 1, and a note keeps "note: " in its text. The collect2 line and the plain text give no
// record.
TEST(CompilerDiagnostics, LinesOfGccOutput) {
  std::vector<CompilerDiagnostic> got;
  CompilerDiagnostics d([&](const CompilerDiagnostic& x) { got.push_back(x); });
  std::string out =
      "t.c: In function \xe2\x80\x98main\xe2\x80\x99:\n"
      "t.c:3:13: error: expected expression before \xe2\x80\x98;\xe2\x80\x99 token\n"
      "    3 |   return 1 +;\n"
      "      |             ^\n"
      "t.c:2:7: warning: unused variable 'unused' [-Wunused-variable]\n"
      "In file included from a.c:1:\n"
      "dir/x.h:10:1: note: declared here\n"
      "t.c: At top level:\n"
      "t.c:9: error: no column\n"
      "t.cpp: In member function 'void A::f()':\n"
      "C:odd:name.c:4:2: fatal error: x.h: No such file or directory\n"
      "\x1b[01m\x1b[Kt.c:5:1:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kcoloured\n"
      "collect2: error: ld returned 1 exit status\n"
      "plain text: not a diagnostic\n"
      "t.c:12:3: error: last line without its end";
  // Fed in awkward pieces, as a pipe may deliver it.
  for (std::size_t i = 0; i < out.size(); i += 7) d.feed(out.data() + i, std::min<std::size_t>(7, out.size() - i));
  // The text ends without a newline, so the seventh record is expected only once the end of input
  // is announced.
  d.finish();
  std::vector<CompilerDiagnostic> want = {
      {0, "main", "t.c", 3, "expected expression before \xe2\x80\x98;\xe2\x80\x99 token"},
      {1, "main", "t.c", 2, "unused variable 'unused' [-Wunused-variable]"},
      {1, "main", "dir/x.h", 10, "note: declared here"},
      {0, "", "t.c", 9, "no column"},
      {0, "void A::f()", "C:odd:name.c", 4, "x.h: No such file or directory"},
      {1, "void A::f()", "t.c", 5, "coloured"},
      {0, "void A::f()", "t.c", 12, "last line without its end"},
  };
  EXPECT_EQ(got, want);
}

// Runs a program with its stderr sent to errFile and returns its exit status, or -1 when it cannot
// be spawned or ends by a signal. posix_spawn does not search PATH, so argv[0] has to be a path.
int run(const std::vector<std::string>& argv, const std::string& errFile) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  // The alerts are read by this thread's loop meanwhile.
  while (::waitpid(pid, &status, WNOHANG) != pid) HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.02);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CompilerDriver, RealGccDiagnosticsBecomeAlerts) {
  HVTestTemporaryDirectory tmp("hvcc-test");
  const std::string dir = tmp.path();
  ASSERT_FALSE(dir.empty());
  HVTestScopedEnv runtime("XDG_RUNTIME_DIR", dir.c_str());
  // The sources are named relative to this directory, which is why the events are expected to
  // carry "t.c" and dir separately.
  HVTestScopedWorkingDirectory cwd(dir);
  ASSERT_TRUE(cwd.entered());
  std::ofstream(dir + "/t.c") << "int main(void) {\n  int unused;\n  return 1 +;\n}\n";

  auto channel = HVMake<HVMakeChannel>();
  std::vector<HVMakeEvent> events;
  channel->setHandler([&](const HVMakeEvent& e) { events.push_back(e); });
  ASSERT_TRUE(channel->open(1, HVRunLoop::currentRunLoop()));
  HVTestScopedEnv makePort("MAKEPORT", channel->listenerName().c_str());
  int rc = run({std::string(BW_BIN_DIR) + "/hvcc", "-Wall", "-c", "t.c", "-o", "t.o"}, dir + "/driver.err");
  makePort.set(nullptr);
  // The driver may exit before its events have been handled here, so wait up to 30 seconds for
  // both.
  HVRunLoop::currentRunLoop()->runUntil([&] { return events.size() >= 2; }, 30);
  EXPECT_EQ(rc, 1);
  // An assertion, not an expectation: the indexing below needs two elements.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, 0);
  EXPECT_EQ(events[0].file, "t.c");
  EXPECT_EQ(events[0].line, 3);
  EXPECT_EQ(events[0].function, "main");
  EXPECT_EQ(events[0].directory, dir);
  EXPECT_EQ(events[1].type, 1);
  EXPECT_EQ(events[1].file, "t.c");
  EXPECT_EQ(events[1].line, 2);
  EXPECT_NE(events[1].text.find("unused variable"), std::string::npos);

  // What the compiler wrote comes through unchanged.
  EXPECT_EQ(run({"/usr/bin/gcc", "-Wall", "-c", "t.c", "-o", "t.o"}, dir + "/gcc.err"), 1);
  EXPECT_EQ(HVTestReadFile(dir + "/driver.err"), HVTestReadFile(dir + "/gcc.err"));

  // A clean compile sends nothing and succeeds.
  std::ofstream(dir + "/ok.cpp") << "int f() { return 1; }\n";
  // Drops the two earlier events, so that an empty list speaks for this compile alone.
  events.clear();
  makePort.set(channel->listenerName().c_str());
  EXPECT_EQ(run({std::string(BW_BIN_DIR) + "/hvc++", "-c", "ok.cpp", "-o", "ok.o"}, dir + "/ok.err"), 0);
  makePort.set(nullptr);
  // Handles whatever is still pending; without it an unread event would look like none sent.
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(::access((dir + "/ok.o").c_str(), F_OK), 0);
}

}  // namespace
