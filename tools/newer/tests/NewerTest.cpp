#include <gtest/gtest.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;
namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage:  newer [options] test-file file1 ...\n"
    "action:\n"
    "  Succeeds if test-file is more recent than all listed files.\n"
    "  If a file is a directory, succeeds only if test-file is\n"
    "  more recent than all files in the directory as well\n"
    "options:\n"
    "  -h  only compare with header files and makefiles\n"
    "      (if file1 matches \"*-headers\" then -h is assumed)\n"
    "  -v  verbose (report file which is newer)\n"
    "  -s  silent (don't report nonexistent files)\n";

class Newer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test files are at 2000 s; "old" files before, "new" ones after.
    const std::pair<const char*, long> files[] = {
        {"out.o", 2000},          {"stamp-headers", 2000}, {"a.c", 1000},
        {"b.h", 1500},            {"later.c", 3000},       {"later.h", 3000},
        {"same.c", 2000},         {"d/x.c", 1000},         {"d/sub/z.h", 1000},
        {"dnew/old.h", 1000},     {"dnew/n.h", 3000},      {"dhidden/.hidden", 3000},
        {"dhidden/ok.c", 1000},   {"Makefile.postamble", 3000}, {"mk/Makefile", 3000},
        {"mk/a.h", 1000},         {"mk2/other.c", 3000},   {"hdrdir.d/late", 3000},
    };
    for (auto [name, t] : files) {
      dir.write(name, "x");
      toolkit::setMtime(dir / name, t);
    }
    fs::create_directory(dir / "empty");
    fs::create_symlink(dir / "gone", dir / "dangling");
  }
  ScratchDir dir;
};

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST_F(Newer, Table) {
  const Case cases[] = {
      {{"-v", "out.o", "a.c", "b.h"}, 0, "out.o is newer than a.c\n", ""},
      {{"out.o", "a.c", "b.h"}, 0, "", ""},
      {{"out.o", "a.c", "later.c"}, 1, "", ""},
      {{"-v", "out.o", "later.c"}, 1, "", "out.o is not newer than later.c\n"},
      {{"out.o", "same.c"}, 1, "", ""},
      {{"out.o", "missing.c"}, 1, "", "missing.c does not exist\n"},
      {{"-s", "out.o", "missing.c"}, 1, "", ""},
      {{"nostamp", "a.c"}, 1, "", "nostamp does not exist\n"},
      {{"out.o", "dangling"}, 1, "", "dangling does not exist\n"},
      // The first file that is not older ends the run.
      {{"-v", "out.o", "later.c", "missing.c"}, 1, "", "out.o is not newer than later.c\n"},
      // Directories are walked; names beginning with "." are skipped.
      {{"out.o", "d"}, 0, "", ""},
      {{"-v", "out.o", "dnew"}, 1, "", "out.o is not newer than dnew/n.h\n"},
      {{"out.o", "dhidden"}, 0, "", ""},
      {{"out.o", "empty"}, 0, "", ""},
      // Only headers and makefiles count with -h.
      {{"-h", "out.o", "later.c", "b.h"}, 0, "", ""},
      {{"-h", "out.o", "later.h"}, 1, "", ""},
      {{"-h", "out.o", "Makefile.postamble"}, 1, "", ""},
      {{"-h", "out.o", "mk"}, 1, "", ""},
      {{"-h", "out.o", "mk2"}, 0, "", ""},
      {{"-h", "out.o", "hdrdir.d"}, 0, "", ""},
      {{"-h", "out.o", "missing.c"}, 1, "", "missing.c does not exist\n"},
      // A test file named "*-headers" implies -h.
      {{"stamp-headers", "later.c", "b.h"}, 0, "", ""},
      {{"stamp-headers", "later.c", "later.h"}, 1, "", ""},
      // An option is judged by its second character alone.
      {{"-sv", "out.o", "missing.c"}, 1, "", ""},
      {{"-vs", "out.o", "later.c"}, 1, "", "out.o is not newer than later.c\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (auto& a : c.args) label += a + " ";
    auto r = runTool("newer", c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST_F(Newer, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {}, {"out.o"}, {"-v", "out.o"}, {"-x", "out.o", "a.c"}, {"-", "out.o", "a.c"},
  };
  for (const auto& args : cases) {
    auto r = runTool("newer", args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

// Runs the tool as it is, or, for root (whom permissions do not stop), in a
// child that has become user 65534 first; the child sends back how the tool
// ended and what it wrote on standard error.
toolkit::RunResult runWithPermissions(const std::vector<std::string>& args, const fs::path& cwd) {
  if (geteuid() != 0) return runTool("newer", args, cwd);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    auto r = runTool("newer", args, cwd);
    std::string reply = std::to_string(r.status) + "\n" + r.err;
    _exit(write(pipeFds[1], reply.data(), reply.size()) == ssize_t(reply.size()) ? 0 : 4);
  }
  close(pipeFds[1]);
  std::string reply;
  char buf[512];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
  close(pipeFds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  toolkit::RunResult r;
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || reply.find('\n') == std::string::npos) return r;
  r.status = std::stoi(reply.substr(0, reply.find('\n')));
  r.err = reply.substr(reply.find('\n') + 1);
  return r;
}

TEST_F(Newer, UnreadableDirectory) {
  // The other user may enter the test's directory but not "locked" in it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir / "locked");
  chmod((dir / "locked").c_str(), 0);
  auto r = runWithPermissions({"out.o", "locked"}, dir.path());
  chmod((dir / "locked").c_str(), 0755);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "newer: error: cannot stat file \"locked\"\n");
}

TEST_F(Newer, ATreeDeeperThanAPathMayBeIsTroubleNotAnAnswer) {
  // Built one level at a time relative to the last, as no path reaches it.
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, "deep", 0755), 0);
  int at = openat(fd, "deep", O_RDONLY | O_DIRECTORY);
  close(fd);
  const std::string level(100, 'd');
  for (int i = 0; i < 50 && at >= 0; ++i) {
    ASSERT_EQ(mkdirat(at, level.c_str(), 0755), 0);
    int next = openat(at, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    at = next;
  }
  ASSERT_GE(at, 0);
  close(at);
  auto r = runTool("newer", {"out.o", "deep"}, dir.path());
  // GNU rm removes what the file-system library cannot reach by path.
  ASSERT_EQ(std::system(("rm -rf '" + (dir / "deep").string() + "'").c_str()), 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("newer: error: cannot stat file \"deep/" + level + "/")) << r.err.substr(0, 200);
  EXPECT_TRUE(r.err.ends_with("\" (File name too long)\n")) << r.err.substr(r.err.size() > 100 ? r.err.size() - 100 : 0);
}

}  // namespace
