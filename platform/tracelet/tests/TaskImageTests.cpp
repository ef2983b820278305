// Symbol lookup in a running program: a position-independent executable and
// its shared library, at the addresses they were loaded at.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tracelet/HVElfImage.h"
#include "tracelet/HVProcessList.h"
#include "tracelet/HVTaskImage.h"

namespace {

// The fixture, running until destroyed, and the addresses it printed.
struct Fixture {
  pid_t pid = -1;
  int input = -1;
  // inMain doubles as the success flag: 0 means the fixture did not start or did not print all its
  // addresses, and each test checks it first.
  unsigned long inMain = 0, inLib = 0, staticInLib = 0, insideMain = 0;

  Fixture() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must not hold the write end of its own input, or closing input in the parent
      // would never give it end of file.
      close(in[1]);
      close(out[0]);
      std::string path = std::string(BW_BIN_DIR) + "/tracelet_fixture";
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
      // the stdio buffers copied from the test process.
      _exit(127);
    }
    close(in[0]);
    // The parent's copy of the write end has to go before reading: if the child dies without
    // printing, fscanf then meets end of file instead of blocking.
    close(out[1]);
    input = in[1];
    FILE* f = fdopen(out[0], "r");
    // The read also synchronises: once four addresses have arrived, the fixture is running and its
    // mappings can be read.
    if (!f || std::fscanf(f, "%lx %lx %lx %lx", &inMain, &inLib, &staticInLib, &insideMain) != 4) inMain = 0;
    if (f) std::fclose(f);
  }
  ~Fixture() {
    // Input is closed before the wait, since the end of its input is the only signal the child
    // gets; waiting first could block for ever. The wait then reaps it.
    if (input >= 0) close(input);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST(TaskImage, NamesFunctionsOfAPositionIndependentProgramAndItsLibrary) {
  Fixture f;
  ASSERT_NE(f.inMain, 0u) << "the fixture did not start";
  HVTaskImage image(f.pid);
  ASSERT_TRUE(image.isValid());
  // insideMain is expected 4 bytes past the start of its function, which checks that an address in
  // the middle still finds the symbol and reports the distance.
  struct Case {
    unsigned long pc;
    const char* name;
    std::uint64_t offset;
  } cases[] = {
      {f.inMain, "tracelet_in_main", 0},
      {f.insideMain, "tracelet_in_main", 4},
      {f.inLib, "tracelet_in_lib", 0},
      {f.staticInLib, "tracelet_static_in_lib", 0},
  };
  for (const auto& c : cases) {
    auto found = image.lookup(c.pc);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->offset, c.offset) << c.name;
  }
  // The executable is position-independent: it was not loaded at its link
  // addresses, so a lookup without the bias would have failed.
  auto exe = image.lookup(f.inMain);
  ASSERT_TRUE(HVElfImage::open(exe->imagePath));
  EXPECT_TRUE(HVElfImage::open(exe->imagePath)->isPositionIndependent());
  EXPECT_EQ(image.describeAddress(f.insideMain), "tracelet_in_main+0x4");

  std::uint64_t start = 0, length = 0;
  ASSERT_TRUE(image.addressRangeOfSymbolWithName("tracelet_in_lib", &start, &length));
  // The search by name must add the same bias that lookup subtracts, so it has to land on the
  // address the fixture printed itself.
  EXPECT_EQ(start, f.inLib);
  EXPECT_GT(length, 0u);
  EXPECT_FALSE(image.addressRangeOfSymbolWithName("no_such_function_here", &start, &length));
}

TEST(TaskImage, AnAddressOutsideEveryImageHasNoName) {
  Fixture f;
  ASSERT_NE(f.inMain, 0u);
  HVTaskImage image(f.pid);
  // 0x10 lies below the first region, so the search ends at the beginning of the list and no image
  // is opened.
  EXPECT_FALSE(image.lookup(0x10));
  EXPECT_EQ(image.nameOfSymbolWithAddress(0x10), "");
  EXPECT_EQ(image.describeAddress(0x10), "0x10");
  // Gone processes have no mappings.
  close(f.input);
  // Both members are reset so that the destructor neither closes the descriptor twice nor waits
  // for a child already reaped. The wait must come before the new HVTaskImage, because /proc keeps
  // a directory for an ended child until it is reaped.
  f.input = -1;
  waitpid(f.pid, nullptr, 0);
  pid_t gone = f.pid;
  f.pid = -1;
  HVTaskImage after(gone);
  EXPECT_FALSE(after.isValid());
}

// Only the first and last lines become regions. The garbage fails the scan, the third line has no
// path, and [vdso] does not begin with a slash. The last path keeps its blanks because it is taken
// as the rest of the line, and loses its " (deleted)" ending.
TEST(TaskImage, MapsTextWithoutFilesOrWithOddLinesIsSkipped) {
  HVTaskImage image(1,
                    "00400000-00401000 r-xp 00000000 08:01 12 /no/such/file\n"
                    "garbage line\n"
                    "7ff000000000-7ff000001000 rw-p 00000000 00:00 0 \n"
                    "7ffd00000000-7ffd00001000 r-xp 00000000 00:00 0 [vdso]\n"
                    "7ffe00000000-7ffe00001000 r-xp 00000000 08:01 13 /a path/with blanks (deleted)\n");
  ASSERT_EQ(image.regions().size(), 2u);
  EXPECT_EQ(image.regions()[1].path, "/a path/with blanks");
  EXPECT_FALSE(image.lookup(0x400010));  // the file cannot be read
}

TEST(ProcessList, ListsTheFixtureWithItsNameButNotThisProcess) {
  Fixture f;
  ASSERT_NE(f.inMain, 0u);
  bool sawFixture = false, sawSelf = false;
  for (const auto& p : HVProcessesOfThisUser()) {
    if (p.pid == f.pid) {
      sawFixture = true;
      // The name has 16 characters, one more than comm holds, so this passes only when it is taken
      // from the executable's path.
      EXPECT_EQ(p.name, "tracelet_fixture");
      EXPECT_NE(p.path.find("/tracelet_fixture"), std::string::npos);
    }
    if (p.pid == getpid()) sawSelf = true;
  }
  EXPECT_TRUE(sawFixture);
  EXPECT_FALSE(sawSelf);
}

}  // namespace
