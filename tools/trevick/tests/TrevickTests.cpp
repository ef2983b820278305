/*
 * Runs trevick as a child process on small trees in a temporary directory, then checks its exit
 * status and output and the contents, modes and inodes it leaves. The fixture gives files a fixed
 * time, so that equal text on both sides counts as in step. The test process is also the receiver
 * of the make alerts: its run loop turns while the child runs, and MAKEPORT in the environment
 * tells the child where to send them.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mach/HVMakeChannel.h"
#include "plinthar/HVRunLoop.h"
#include "tools/testkit/ToolRun.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

class TrevickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trevick-tests-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    src_ = root_ + "/src";
    dst_ = root_ + "/dst";
    ::mkdir(src_.c_str(), 0755);
    ::mkdir(dst_.c_str(), 0755);
  }
  // The inner braces close the stream, and so flush it, before the time is set; a later flush
  // would move the modification time. With the shared default of 1000000, two regular files match
  // as soon as their sizes do.
  void write(const std::string& path, const std::string& text, mode_t mode = 0644, time_t mtime = 1000000) {
    { std::ofstream(path) << text; }
    ::chmod(path.c_str(), mode);
    timeval tv[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(path.c_str(), tv);
  }
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The test serves the make alerts trevick sends while it runs.
  Result trevick(const std::vector<std::string>& args) {
    toolkit::RunOptions serving;
    // The condition is never true, so each turn of the loop ends by its limit of 0.02 seconds and
    // the wait for the child goes on.
    serving.whileWaiting = [] { HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.02); };
    const toolkit::RunResult r = toolkit::runTool("trevick", args, root_, serving);
    return {r.status, r.out, r.err};
  }
  mode_t mode(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // A file left alone or merely re-protected keeps its inode number; 0 stands for a path that is
  // not there.
  ino_t inode(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string root_, src_, dst_;
};

TEST_F(TrevickTest, DestinationStates) {
  // What the destination holds before, against the source tree:
  //   lib/same.h      up to date                    -> untouched
  //   lib/modes.h     differs only in its bits      -> re-protected, not copied
  //   lib/changed.h   other size                    -> copied
  //   lib/extra.h     not in the source             -> deleted
  //   lib/sub         a file where the source has a directory -> replaced
  //   lib/empty.h     missing, empty source         -> created
  //   tool            missing top-level file        -> copied and reported
  ::mkdir((src_ + "/lib").c_str(), 0755);
  ::mkdir((src_ + "/lib/sub").c_str(), 0750);
  write(src_ + "/lib/same.h", "same");
  write(src_ + "/lib/modes.h", "modes", 0600);
  write(src_ + "/lib/changed.h", "changed text");
  write(src_ + "/lib/empty.h", "");
  write(src_ + "/lib/sub/deep.h", "deep");
  write(src_ + "/tool", "#!/bin/sh\n", 0755);
  ::mkdir((dst_ + "/lib").c_str(), 0555);
  write(dst_ + "/lib/same.h", "same");
  write(dst_ + "/lib/modes.h", "modes", 0644);
  // Both times are 1000000, so the size alone, 12 bytes against 3, makes trevick copy this one.
  write(dst_ + "/lib/changed.h", "old");
  write(dst_ + "/lib/extra.h", "extra");
  write(dst_ + "/lib/sub", "a file");
  ino_t modesInode = inode(dst_ + "/lib/modes.h");
  ino_t sameInode = inode(dst_ + "/lib/same.h");

  auto channel = HVMake<HVMakeChannel>();
  std::vector<HVMakeEvent> events;
  channel->setHandler([&](const HVMakeEvent& e) { events.push_back(e); });
  ASSERT_TRUE(channel->open(3, HVRunLoop::currentRunLoop()));
  ::setenv("MAKEPORT", channel->listenerName().c_str(), 1);
  Result r = trevick({src_ + "/lib", src_ + "/tool", dst_});
  ::unsetenv("MAKEPORT");
  EXPECT_EQ(r.status, 0) << r.out;
  // lib is named once although several of its entries are copied, because reported_ stays set
  // until the next source.
  EXPECT_EQ(r.out, "Copied lib tool\n");
  EXPECT_EQ(read(dst_ + "/lib/same.h"), "same");
  EXPECT_EQ(inode(dst_ + "/lib/same.h"), sameInode);
  EXPECT_EQ(mode(dst_ + "/lib/modes.h"), 0600u);
  EXPECT_EQ(inode(dst_ + "/lib/modes.h"), modesInode);
  EXPECT_EQ(read(dst_ + "/lib/changed.h"), "changed text");
  EXPECT_NE(::access((dst_ + "/lib/extra.h").c_str(), F_OK), 0);
  EXPECT_EQ(read(dst_ + "/lib/sub/deep.h"), "deep");
  EXPECT_EQ(mode(dst_ + "/lib/sub"), 0750u);
  EXPECT_EQ(read(dst_ + "/lib/empty.h"), "");
  EXPECT_EQ(mode(dst_ + "/lib"), 0755u);  // the source's bits
  EXPECT_EQ(mode(dst_ + "/tool"), 0755u);
  struct stat st;
  ::stat((dst_ + "/tool").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000);

  // Alerts can still be on their way when the child has ended, so the loop runs until both are in,
  // for 30 seconds at most.
  HVRunLoop::currentRunLoop()->runUntil([&] { return events.size() >= 2; }, 30);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (HVMakeEvent{-1, "", "lib", "", true, 0, "Copying"}));
  EXPECT_EQ(events[1].file, "tool");

  // A second run finds everything in step: nothing reported, no line.
  events.clear();
  ::setenv("MAKEPORT", channel->listenerName().c_str(), 1);
  r = trevick({src_ + "/lib", src_ + "/tool", dst_});
  ::unsetenv("MAKEPORT");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Gives late alerts a chance to be handled; without it the list could be empty just because the
  // loop had not turned.
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_TRUE(events.empty());
}

TEST_F(TrevickTest, UsageAndDestinationErrors) {
  Result r = trevick({});
  // An exit status keeps only the low eight bits, so -1 is seen as 255 and the -3 further down as
  // 253.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage: "), std::string::npos);
  EXPECT_NE(r.err.find("<source>1 ... <source>n <dest>\n(recursively copies"), std::string::npos);
  write(root_ + "/plain", "x");
  r = trevick({src_, root_ + "/plain"});
  EXPECT_EQ(r.status, 253);
  EXPECT_EQ(r.out, "trevick: Destination '" + root_ + "/plain' is not a directory\n");
  r = trevick({src_, root_ + "/none"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "trevick: Destination '" + root_ + "/none' does not exist.\n");
  r = trevick({root_ + "/missing", dst_});
  EXPECT_EQ(r.out, "trevick: '" + root_ + "/missing' does not exist.\n");
  // Only a destination: nothing to do.
  EXPECT_EQ(trevick({dst_}).status, 0);
}

// pkg exists in the destination, so syncDirectories opens it up from 0555 to 0755 before the
// dangling link makes the copy fail. The end of the walk, which would set the source's mode, is
// not reached, and run puts 0555 back from opened_.
TEST_F(TrevickTest, DirectoryModesComeBackWhenItStopsEarly) {
  ::mkdir((src_ + "/pkg").c_str(), 0755);
  write(src_ + "/pkg/a.h", "a");
  // An entry that cannot be examined stops the run half-way.
  ASSERT_EQ(::symlink("/no/such/target", (src_ + "/pkg/broken").c_str()), 0);
  ::mkdir((dst_ + "/pkg").c_str(), 0555);
  Result r = trevick({src_ + "/pkg", dst_});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("does not exist"), std::string::npos) << r.out;
  EXPECT_EQ(mode(dst_ + "/pkg"), 0555u);
}

}  // namespace
