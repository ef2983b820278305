/*
 * Checks the argument vector by itself, then runs real programs from /bin to see what the result
 * holds after a normal exit, output to a file, a time-out and a failed start.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bwscm/SCMCommandRunner.h"
#include "bwscm/SCMErrors.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"

namespace {

TEST(SCMCommandRunner, FileNamesNeverBecomeOptions) {
  using G = SCMFileNameGuard;
  // "-n.c" and even a file named "--" get "./" in front because they begin with "-", while "a.c"
  // stays. With no files no guard is added.
  const struct {
    std::vector<std::string> args, files;
    G guard;
    std::vector<std::string> want;
  } cases[] = {
      {{"add"}, {"-n.c", "a.c"}, G::DoubleDash, {"add", "--", "-n.c", "a.c"}},
      {{"tag", "T"}, {"-n.c", "a.c", "--"}, G::DotSlash, {"tag", "T", "./-n.c", "a.c", "./--"}},
      {{"status"}, {}, G::DoubleDash, {"status"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SCMCommandRunner::argumentVector(c.args, c.files, c.guard), c.want);
}

TEST(SCMCommandRunner, RunsWithoutAShellAndKeepsBothStreamsAndTheStatus) {
  // pwd proves the working directory, and 3 can be mistaken neither for success nor for the -1 of
  // a killed program.
  SCMCommandResult r = SCMCommandRunner::run("/bin/sh", {"-c", "echo out; echo err >&2; pwd; exit 3"}, {}, "/tmp");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "out\n/tmp\n");
  EXPECT_EQ(r.errorOutput, "err\n");
  // Arguments reach the program as they are.
  r = SCMCommandRunner::run("/bin/echo", {}, {"$(id)", "a;b", "*"}, "/");
  // The leading "--" comes from the default guard and is printed by echo. A shell would have
  // expanded $(id) and * and split at the semicolon.
  EXPECT_EQ(r.output, "-- $(id) a;b *\n");
}

TEST(SCMCommandRunner, OutputToAFile) {
  // The file has to exist before the run, since run() opens it without creating it.
  auto file = HVFileManager::defaultManager().createTemporaryFile("runner");
  ASSERT_TRUE(file);
  SCMCommandResult r = SCMCommandRunner::run("/bin/echo", {"hello"}, {}, "/", SCMFileNameGuard::DoubleDash, *file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  std::ifstream in(*file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "hello\n");
  HVFileManager::defaultManager().removePath(*file);
}

TEST(SCMCommandRunner, AProgramThatHangsIsStopped) {
  // The limit of 0.3 seconds runs out long before the sleep of 30, so the program is killed.
  SCMCommandResult r =
      SCMCommandRunner::run("/bin/sleep", {"30"}, {}, "/", SCMFileNameGuard::DoubleDash, std::nullopt, 0.3);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, -1);
}

TEST(SCMCommandRunner, AMissingProgramRaises) {
  try {
    SCMCommandRunner::run("/nonexistent/cvs", {"status"}, {}, "/");
    FAIL() << "no exception";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), SCMCommandErrorException);
  }
}

}  // namespace
