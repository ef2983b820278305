/*
 * Tests HVFileManager, its directory enumerator and its mapped files on real files. Each test gets
 * a fresh directory from FileManagerTest, and p() turns a relative name into a path inside it;
 * TemporaryTest also points TMPDIR there. Most helpers prepare and inspect files through plain
 * system calls, so that results do not rest on the code under test. The umask, the current
 * directory and the environment belong to the whole process, so tests that change them put them
 * back.
 */
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "plinthar/HVDirectoryEnumerator.h"
#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestFiles.h"

namespace {

HVFileManager& fm() { return HVFileManager::defaultManager(); }

// The umask filters the mode given to open(), and an existing file ignores it, so the chmod at the
// end sets the exact mode. A new file can be written even with mode 0444 or 0000, because its
// permissions do not bind the descriptor that created it.
void writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  chmod(path.c_str(), mode);
}

// Describes a link itself, not its target. The mask 07777 keeps the sticky and set-ID bits beside
// the permissions. A missing file answers 0, the same as a file with mode 0000.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True for a dangling link as well, since lstat looks at the entry and not at what it points to.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Sets access and modification time to the same whole second; a link is stamped itself, not its
// target.
void setMTime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// A directory that cannot be read gives an empty list, just like an empty one.
std::vector<std::string> names(const std::string& dir) { return fm().directoryContentsAtPath(dir).value_or(std::vector<std::string>{}); }

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fmtest.XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with a terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
  }
  void TearDown() override {
    // Read-only directories made by a test must not stop the clean-up.
    std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot clean " << dir;
  }
  std::string p(const std::string& rel) const { return dir + "/" + rel; }
  std::string dir;
};

// Runs body as an ordinary user: root may remove anything, so the clean-up
// of read-only directories is only tested without its rights. Answers the
// child's failure count.
int asOrdinaryUser(const std::string& dir, const std::function<void()>& body) {
  // Without root rights the body runs in this process. The answer is then 1 for any failure of the
  // current test, including one recorded before the call.
  if (geteuid() != 0) {
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  }
  // Hands the directory to the unprivileged user, who could not create files in it otherwise. Only
  // the top directory changes owner; what is already inside stays root's.
  if (chown(dir.c_str(), 65534, 65534) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. Status 3
    // means that the rights could not be dropped.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    body();
    // Failures recorded in the child do not reach the parent's test result, so they travel as the
    // exit status. _exit keeps the child from going on with the remaining tests.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal answers -1, so a crash counts as a failure too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileManagerTest, AttributesWithAndWithoutFollowingLinks) {
  writeText(p("file"), "hello", 0640);
  setMTime(p("file"), 1000000000);
  mkdir(p("dir").c_str(), 0750);
  symlink("file", p("link").c_str());
  symlink("missing", p("dangling").c_str());
  mkfifo(p("fifo").c_str(), 0600);

  struct Case {
    const char* name;
    bool follow;
    std::optional<HVFileType> type;
  };
  // No type means that the call must fail with ENOENT. The dangling link shows the difference: it
  // exists when looked at itself and is missing when followed.
  const Case cases[] = {
      {"file", false, HVFileType::Regular},       {"file", true, HVFileType::Regular},
      {"dir", false, HVFileType::Directory},      {"dir", true, HVFileType::Directory},
      {"link", false, HVFileType::SymbolicLink},  {"link", true, HVFileType::Regular},
      {"dangling", false, HVFileType::SymbolicLink}, {"dangling", true, std::nullopt},
      {"fifo", false, HVFileType::Other},         {"missing", false, std::nullopt},
  };
  for (const Case& c : cases) {
    HVFileError err;
    auto a = fm().attributesOfItemAtPath(p(c.name), c.follow, &err);
    ASSERT_EQ(a.has_value(), c.type.has_value()) << c.name << " follow " << c.follow;
    if (a)
      EXPECT_EQ(a->type, *c.type) << c.name << " follow " << c.follow;
    else
      EXPECT_EQ(err.code, ENOENT) << c.name;
  }

  auto file = fm().attributesOfItemAtPath(p("file"), false);
  auto viaLink = fm().attributesOfItemAtPath(p("link"), true);
  auto link = fm().attributesOfItemAtPath(p("link"), false);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->permissions, 0640u);
  EXPECT_EQ(file->ownerID, geteuid());
  EXPECT_DOUBLE_EQ(file->modificationDate.seconds, 1000000000.0);
  // Device and inode together identify a file, so equal values show that the link was followed and
  // a different inode that it was not.
  EXPECT_EQ(viaLink->inode, file->inode);
  EXPECT_EQ(viaLink->device, file->device);
  EXPECT_NE(link->inode, file->inode);
  EXPECT_EQ(link->size, 4u);  // the length of the link's text
  EXPECT_EQ(fm().attributesOfItemAtPath(p("dir"), false)->permissions, 0750u);
}

TEST_F(FileManagerTest, ExistenceAndAccess) {
  writeText(p("plain"), "x", 0644);
  writeText(p("tool"), "#!/bin/sh\n", 0755);
  mkdir(p("dir").c_str(), 0755);
  symlink("dir", p("dirlink").c_str());
  symlink("missing", p("dangling").c_str());

  // Starts as true so that the first check proves the call writes false for a plain file.
  bool isDir = true;
  EXPECT_TRUE(fm().fileExistsAtPath(p("plain"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_TRUE(fm().fileExistsAtPath(p("dirlink"), &isDir));
  EXPECT_TRUE(isDir);
  // isDir still holds true from the call before, so this shows that it is cleared even when
  // nothing exists.
  EXPECT_FALSE(fm().fileExistsAtPath(p("dangling"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_FALSE(fm().fileExistsAtPath(""));

  EXPECT_TRUE(fm().isReadableFileAtPath(p("plain")));
  EXPECT_TRUE(fm().isWritableFileAtPath(p("plain")));
  EXPECT_FALSE(fm().isExecutableFileAtPath(p("plain")));  // no execute bit, even for root
  EXPECT_TRUE(fm().isExecutableFileAtPath(p("tool")));
  EXPECT_FALSE(fm().isReadableFileAtPath(p("missing")));
  EXPECT_FALSE(fm().isReadableFileAtPath(p("dangling")));

  EXPECT_TRUE(fm().isDeletableFileAtPath(p("plain")));
  EXPECT_TRUE(fm().isDeletableFileAtPath(p("dangling")));  // the link itself can go
  EXPECT_FALSE(fm().isDeletableFileAtPath(p("missing")));
  EXPECT_FALSE(fm().isDeletableFileAtPath("/"));
}

TEST_F(FileManagerTest, AccessOfAnOrdinaryUser) {
  // A sticky directory of another user (root, when the tests run as root).
  mkdir(p("sticky").c_str(), 0777);
  // mkdir's mode is cut by the umask, so the sticky bit and full access are set separately.
  chmod(p("sticky").c_str(), 01777);
  writeText(p("sticky/theirs"), "", 0666);
  const std::string d = dir;
  const bool root = geteuid() == 0;
  int failures = asOrdinaryUser(dir, [d, root] {
    writeText(d + "/closed", "x", 0000);
    EXPECT_FALSE(fm().isReadableFileAtPath(d + "/closed"));
    EXPECT_FALSE(fm().isWritableFileAtPath(d + "/closed"));
    writeText(d + "/readonly", "x", 0444);
    EXPECT_TRUE(fm().isReadableFileAtPath(d + "/readonly"));
    EXPECT_FALSE(fm().isWritableFileAtPath(d + "/readonly"));
    mkdir((d + "/rodir").c_str(), 0755);
    writeText(d + "/rodir/inner", "", 0644);
    // Deleting an entry needs write permission on its parent, not on the entry. With rodir at 0555
    // inner cannot go, while rodir itself sits in a writable directory and can.
    chmod((d + "/rodir").c_str(), 0555);
    EXPECT_FALSE(fm().isDeletableFileAtPath(d + "/rodir/inner"));
    EXPECT_TRUE(fm().isDeletableFileAtPath(d + "/rodir"));
    writeText(d + "/sticky/mine", "", 0644);
    EXPECT_TRUE(fm().isDeletableFileAtPath(d + "/sticky/mine"));
    // Only when the tests start as root does "theirs" belong to someone else. In a sticky
    // directory an ordinary user may remove a file only as owner of the file or of the directory.
    if (root) {
      EXPECT_FALSE(fm().isDeletableFileAtPath(d + "/sticky/theirs"));
      EXPECT_TRUE(fm().isWritableFileAtPath(d + "/sticky/theirs"));  // writable, yet not deletable
    }
  });
  EXPECT_EQ(failures, 0);
}

TEST_F(FileManagerTest, ChangePermissionsNeverFollowsALink) {
  writeText(p("target"), "x", 0644);
  symlink("target", p("link").c_str());
  EXPECT_TRUE(fm().changePermissions(p("target"), 0600));
  EXPECT_EQ(modeOf(p("target")), 0600u);
  HVFileError err;
  // A plain chmod would go through the link and open up the target. The call has to fail, name the
  // link in its error and leave the target at 0600.
  EXPECT_FALSE(fm().changePermissions(p("link"), 0777, &err));
  EXPECT_EQ(err.path, p("link"));
  EXPECT_EQ(modeOf(p("target")), 0600u);
  EXPECT_FALSE(fm().changePermissions(p("missing"), 0600, &err));
  EXPECT_EQ(err.code, ENOENT);
}

TEST_F(FileManagerTest, DirectoryContentsAreSortedWithoutDotEntries) {
  for (const char* n : {"b", "a", ".hidden", "C"}) writeText(p(n), "");
  mkdir(p("sub").c_str(), 0755);
  // The order goes by byte value: "." comes before capitals and capitals before small letters, so
  // "C" precedes "a".
  EXPECT_EQ(names(dir), (std::vector<std::string>{".hidden", "C", "a", "b", "sub"}));
  EXPECT_EQ(names(p("sub")), std::vector<std::string>{});

  HVFileError err;
  EXPECT_FALSE(fm().directoryContentsAtPath(p("missing"), &err));
  EXPECT_EQ(err.code, ENOENT);
  EXPECT_FALSE(fm().directoryContentsAtPath(p("a"), &err));
  // A plain file is told apart from a missing one by ENOTDIR.
  EXPECT_EQ(err.code, ENOTDIR);
  EXPECT_NE(err.message.find(p("a")), std::string::npos);
}

TEST_F(FileManagerTest, EnumeratorWalksDepthFirstAndSkips) {
  mkdir(p("a").c_str(), 0755);
  mkdir(p("a/deep").c_str(), 0755);
  writeText(p("a/deep/x"), "");
  writeText(p("a/y"), "");
  mkdir(p("b").c_str(), 0755);
  writeText(p("b/z"), "");
  writeText(p("c"), "");

  auto e = fm().enumeratorAtPath(dir);
  ASSERT_TRUE(e);
  std::vector<std::pair<std::string, std::size_t>> seen;
  while (auto rel = e->nextObject()) {
    // Levels count from 1 for entries directly in the root, so "a/deep/x" is at level 3.
    seen.emplace_back(*rel, e->level());
    if (*rel == "b") {
      EXPECT_EQ(e->fileAttributes().type, HVFileType::Directory);
      // Applies to the entry just returned: "b" itself has been seen, and "b/z" is left out.
      e->skipDescendents();
    }
  }
  const std::vector<std::pair<std::string, std::size_t>> want{
      {"a", 1}, {"a/deep", 2}, {"a/deep/x", 3}, {"a/y", 2}, {"b", 1}, {"c", 1}};
  EXPECT_EQ(seen, want);
  // Asking again after the end still gives nothing.
  EXPECT_FALSE(e->nextObject());

  EXPECT_EQ(fm().enumeratorAtPath(p("c")), nullptr);
  EXPECT_EQ(fm().enumeratorAtPath(p("missing")), nullptr);
}

TEST_F(FileManagerTest, EnumeratorEndsOnASymbolicLinkLoop) {
  mkdir(p("a").c_str(), 0755);
  mkdir(p("a/b").c_str(), 0755);
  symlink("..", p("a/b/up").c_str());        // back to a: a loop
  symlink(p("a").c_str(), p("a/root").c_str());  // back to the walk's root: a loop
  mkdir(p("other").c_str(), 0755);
  writeText(p("other/f"), "");
  symlink("../other", p("a/side").c_str());  // not a loop

  // Either way the links are listed, but the two that lead back to a directory being walked are
  // not entered. Following links adds only "side/f", because "other" is not above the link that
  // leads to it.
  for (bool follow : {false, true}) {
    auto e = fm().enumeratorAtPath(p("a"), follow);
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    while (auto rel = e->nextObject()) {
      seen.push_back(*rel);
      // Turns an endless walk into a failure.
      ASSERT_LT(seen.size(), 100u) << "the walk does not end";
    }
    std::vector<std::string> want{"b", "b/up", "root", "side"};
    if (follow) want.push_back("side/f");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want) << "follow " << follow;
  }
}

TEST_F(FileManagerTest, CreateDirectory) {
  // A fixed umask makes the modes predictable: the parents created on the way get 0777 without
  // 022, which is 0755, and only the last directory gets the requested 0750.
  const mode_t old = umask(022);
  HVFileError err;
  EXPECT_TRUE(fm().createDirectoryAtPath(p("x/y/z"), true, 0750, &err)) << err.message;
  EXPECT_EQ(modeOf(p("x/y/z")), 0750u);
  EXPECT_EQ(modeOf(p("x")), 0755u);
  EXPECT_TRUE(fm().createDirectoryAtPath(p("x/y/z/"), true));  // already there
  // An existing directory is a success only when parents may be created too; otherwise it is
  // EEXIST.
  EXPECT_FALSE(fm().createDirectoryAtPath(p("x/y/z"), false, 0777, &err));
  EXPECT_EQ(err.code, EEXIST);
  EXPECT_FALSE(fm().createDirectoryAtPath(p("q/r"), false, 0777, &err));
  EXPECT_EQ(err.code, ENOENT);
  writeText(p("file"), "");
  EXPECT_FALSE(fm().createDirectoryAtPath(p("file/sub"), true, 0777, &err));
  EXPECT_EQ(err.code, ENOTDIR);
  // Even then a plain file in the place of the directory is an error.
  EXPECT_FALSE(fm().createDirectoryAtPath(p("file"), true, 0777, &err));
  EXPECT_EQ(err.code, ENOTDIR);
  umask(old);
}

// A tree with a plain file, an executable, a read-only directory, a link
// inside the tree, a link out of it and a dangling link.
void makeTree(const std::string& root, const std::string& outside) {
  mkdir(root.c_str(), 0755);
  writeText(root + "/plain", "plain text", 0640);
  writeText(root + "/tool", "#!/bin/sh\n", 0751);
  // Comes after the writing, which would set the time anew.
  setMTime(root + "/plain", 1234567890);
  mkdir((root + "/ro").c_str(), 0755);
  writeText(root + "/ro/inner", "inner", 0444);
  // The directory is closed only after "inner" is in it, since an ordinary user could not add the
  // file afterwards.
  chmod((root + "/ro").c_str(), 0555);
  symlink("plain", (root + "/inlink").c_str());
  symlink(outside.c_str(), (root + "/outlink").c_str());
  symlink("nowhere", (root + "/dangling").c_str());
}

// Has to agree with the contents, modes and time that makeTree() sets. Link texts are compared as
// written, so a copy may not rewrite or resolve them. The attributes of "plain" are used without a
// check, so the tree must exist.
void expectTree(const std::string& root, const std::string& outside) {
  EXPECT_EQ(HVTestReadFile(root + "/plain"), "plain text");
  EXPECT_EQ(modeOf(root + "/plain"), 0640u);
  EXPECT_EQ(modeOf(root + "/tool"), 0751u);
  EXPECT_EQ(modeOf(root + "/ro"), 0555u);
  EXPECT_EQ(HVTestReadFile(root + "/ro/inner"), "inner");
  EXPECT_DOUBLE_EQ(fm().attributesOfItemAtPath(root + "/plain", false)->modificationDate.seconds, 1234567890.0);
  EXPECT_TRUE(isLink(root + "/inlink"));
  EXPECT_EQ(fm().destinationOfSymbolicLinkAtPath(root + "/inlink"), "plain");
  EXPECT_TRUE(isLink(root + "/outlink"));
  EXPECT_EQ(fm().destinationOfSymbolicLinkAtPath(root + "/outlink"), outside);
  EXPECT_TRUE(isLink(root + "/dangling"));
}

TEST_F(FileManagerTest, CopyTreeKeepsModesAndLinks) {
  mkdir(p("outside").c_str(), 0755);
  writeText(p("outside/keep"), "keep");
  makeTree(p("src"), p("outside"));
  HVFileError err;
  ASSERT_TRUE(fm().copyPath(p("src"), p("dst"), &err)) << err.message;
  expectTree(p("dst"), p("outside"));
  // The source is checked as well, because copying must not alter its modes, time or links.
  expectTree(p("src"), p("outside"));
  // The copy holds a link to this directory; nothing may have been written through it.
  EXPECT_EQ(names(p("outside")), std::vector<std::string>{"keep"});

  // A link at the top is copied as a link.
  ASSERT_TRUE(fm().copyPath(p("src/outlink"), p("linkcopy")));
  EXPECT_TRUE(isLink(p("linkcopy")));
}

TEST_F(FileManagerTest, CopyRefusesAnExistingDestinationOrItself) {
  makeTree(p("src"), "/nonexistent");
  writeText(p("there"), "old");
  HVFileError err;
  EXPECT_FALSE(fm().copyPath(p("src"), p("there"), &err));
  EXPECT_EQ(err.code, EEXIST);
  EXPECT_EQ(HVTestReadFile(p("there")), "old");

  // A copy into its own source would keep meeting what it has just created. EINVAL also shows that
  // this is checked before writing: an ordinary user would otherwise be stopped by the 0555 mode
  // of "ro" with a different code.
  EXPECT_FALSE(fm().copyPath(p("src"), p("src/ro/again"), &err));
  EXPECT_EQ(err.code, EINVAL);
  EXPECT_FALSE(exists(p("src/ro/again")));
  EXPECT_FALSE(fm().copyPath(p("missing"), p("new"), &err));
  EXPECT_EQ(err.code, ENOENT);
}

TEST_F(FileManagerTest, FailedCopyLeavesNothingBehind) {
  const std::string d = dir;
  // Undoing the copy means removing "ro/inner" from a directory with mode 0555, which an ordinary
  // user can do only after making that directory writable again.
  int failures = asOrdinaryUser(dir, [d] {
    const std::string src = d + "/src", dst = d + "/dst";
    makeTree(src, "/nonexistent");
    // A socket cannot be copied: the copy fails after the read-only
    // directory "ro" has been copied.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name sorts after "ro", as the failure has to come late in the tree.
    const std::string sock = src + "/zz-socket";
    // sun_path is a short fixed array and strcpy does not check its size, so a long TMPDIR ends
    // the test here.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor leaves the socket's entry in the directory.
    close(s);

    HVFileError err;
    EXPECT_FALSE(fm().copyPath(src, dst, &err));
    // The error names the entry that could not be copied, not the top of the tree.
    EXPECT_EQ(err.path, sock);
    EXPECT_FALSE(exists(dst));
    expectTree(src, "/nonexistent");
  });
  EXPECT_EQ(failures, 0);
}

TEST_F(FileManagerTest, MoveRenamesAndRefusesToReplace) {
  writeText(p("a"), "A");
  writeText(p("b"), "B");
  HVFileError err;
  // A plain rename would silently replace "b", so both contents are checked after the refusal.
  EXPECT_FALSE(fm().movePath(p("a"), p("b"), &err));
  EXPECT_EQ(err.code, EEXIST);
  EXPECT_EQ(HVTestReadFile(p("a")), "A");
  EXPECT_EQ(HVTestReadFile(p("b")), "B");
  ASSERT_TRUE(fm().movePath(p("a"), p("c"), &err)) << err.message;
  EXPECT_FALSE(exists(p("a")));
  EXPECT_EQ(HVTestReadFile(p("c")), "A");
  EXPECT_FALSE(fm().movePath(p("missing"), p("d"), &err));
  EXPECT_EQ(err.code, ENOENT);
}

TEST_F(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemoves) {
  struct stat here, shm;
  // On the same device the move would be a simple rename and the copying path would go untested.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char tmpl[] = "/dev/shm/fmtest.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string other = tmpl;
  mkdir(p("outside").c_str(), 0755);
  writeText(p("outside/keep"), "keep");
  makeTree(p("src"), p("outside"));

  HVFileError err;
  // A rename cannot cross file systems, so the tree has to be copied and the source removed,
  // including its read-only directory.
  const bool moved = fm().movePath(p("src"), other + "/moved", &err);
  EXPECT_TRUE(moved) << err.message;
  if (moved) {
    EXPECT_FALSE(exists(p("src")));
    expectTree(other + "/moved", p("outside"));
  }
  EXPECT_EQ(names(p("outside")), std::vector<std::string>{"keep"});
  // A plain file as well.
  writeText(p("single"), "one", 0600);
  EXPECT_TRUE(fm().movePath(p("single"), other + "/single", &err)) << err.message;
  EXPECT_EQ(HVTestReadFile(other + "/single"), "one");
  EXPECT_EQ(modeOf(other + "/single"), 0600u);
  EXPECT_FALSE(exists(p("single")));
  // This directory lies outside the one that TearDown() clears. The moved "ro" is still 0555, so
  // it is made writable before the removal.
  std::string cmd = "chmod -R u+rwx '" + other + "'; rm -rf '" + other + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST_F(FileManagerTest, RemoveNeverFollowsALinkOutOfTheTree) {
  mkdir(p("outside").c_str(), 0755);
  writeText(p("outside/keep"), "keep");
  writeText(p("outfile"), "file");
  mkdir(p("tree").c_str(), 0755);
  mkdir(p("tree/sub").c_str(), 0755);
  writeText(p("tree/sub/f"), "");
  // Three kinds of link are planted: an absolute one to a directory, an absolute one to a file and
  // a relative one.
  symlink(p("outside").c_str(), p("tree/sub/dirlink").c_str());
  symlink(p("outfile").c_str(), p("tree/filelink").c_str());
  symlink("../outside", p("tree/rellink").c_str());

  HVFileError err;
  ASSERT_TRUE(fm().removePath(p("tree"), &err)) << err.message;
  EXPECT_FALSE(exists(p("tree")));
  EXPECT_EQ(HVTestReadFile(p("outside/keep")), "keep");
  EXPECT_EQ(HVTestReadFile(p("outfile")), "file");

  // A link to a directory given directly: only the link goes.
  symlink(p("outside").c_str(), p("toplink").c_str());
  ASSERT_TRUE(fm().removePath(p("toplink"), &err)) << err.message;
  EXPECT_FALSE(exists(p("toplink")));
  EXPECT_EQ(HVTestReadFile(p("outside/keep")), "keep");
  symlink(p("outside").c_str(), p("slashlink").c_str());
  // With a trailing slash system calls resolve the link to its directory, so this spelling could
  // reach the contents of "outside"; they have to survive.
  ASSERT_TRUE(fm().removePath(p("slashlink/"), &err)) << err.message;
  EXPECT_EQ(HVTestReadFile(p("outside/keep")), "keep");

  EXPECT_FALSE(fm().removePath(p("missing"), &err));
  EXPECT_EQ(err.code, ENOENT);
  // This path names the test directory itself. Refusing it with EINVAL keeps a path ending in ".."
  // from taking the parent and everything in it.
  EXPECT_FALSE(fm().removePath(p("outside/.."), &err));
  EXPECT_EQ(err.code, EINVAL);
  EXPECT_TRUE(exists(p("outside")));
}

TEST_F(FileManagerTest, SymbolicLinksAndCurrentDirectory) {
  HVFileError err;
  // The text is stored as given; the target need not exist.
  EXPECT_TRUE(fm().createSymbolicLinkAtPath(p("l"), "some/where", &err));
  EXPECT_EQ(fm().destinationOfSymbolicLinkAtPath(p("l")), "some/where");
  EXPECT_FALSE(fm().createSymbolicLinkAtPath(p("l"), "else", &err));
  EXPECT_EQ(err.code, EEXIST);
  // A thousand characters show that a long target comes back whole and is not cut to a small
  // buffer.
  std::string longTarget(1000, 'x');
  EXPECT_TRUE(fm().createSymbolicLinkAtPath(p("long"), longTarget));
  EXPECT_EQ(fm().destinationOfSymbolicLinkAtPath(p("long")), longTarget);
  writeText(p("plain"), "");
  EXPECT_FALSE(fm().destinationOfSymbolicLinkAtPath(p("plain"), &err));
  EXPECT_EQ(err.code, EINVAL);

  // The directory is remembered because the test ends by going back to it, before TearDown()
  // removes "cwd".
  const std::string before = fm().currentDirectoryPath();
  mkdir(p("cwd").c_str(), 0755);
  ASSERT_TRUE(fm().changeCurrentDirectoryPath(p("cwd")));
  // The system reports the current directory with links resolved, while TMPDIR may contain some,
  // so the expected path is resolved too. realpath allocates the result with malloc, hence free as
  // the deleter.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(p("cwd").c_str(), nullptr), &std::free);
  ASSERT_TRUE(real);
  EXPECT_EQ(fm().currentDirectoryPath(), std::string(real.get()));
  EXPECT_FALSE(fm().changeCurrentDirectoryPath(p("missing"), &err));
  EXPECT_EQ(err.code, ENOENT);
  ASSERT_TRUE(fm().changeCurrentDirectoryPath(before));
}

TEST_F(FileManagerTest, ContentsAtPath) {
  // The length 4 keeps the embedded zero, and 0xff is not valid UTF-8, so the contents must come
  // back as raw bytes.
  std::string bytes("a\0b\xff", 4);
  writeText(p("bin"), bytes);
  auto data = fm().contentsAtPath(p("bin"));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->bytes.begin(), data->bytes.end()), bytes);
  HVFileError err;
  EXPECT_FALSE(fm().contentsAtPath(p("missing"), &err));
  EXPECT_EQ(err.code, ENOENT);
  EXPECT_FALSE(fm().contentsAtPath(dir, &err));
  EXPECT_EQ(err.code, EISDIR);
  // A file whose reported size is not its contents.
  auto status = fm().contentsAtPath("/proc/self/status");
  ASSERT_TRUE(status);
  // The kernel reports size 0 for this entry, so data can only come from reading on to the end.
  EXPECT_GT(status->size(), 0u);
}

// Lists names that are present but not expected, such as a forgotten temporary file. An expected
// name that is missing goes unreported.
std::vector<std::string> leftovers(const std::string& dir, const std::set<std::string>& expected) {
  std::vector<std::string> extra;
  for (const std::string& n : names(dir))
    if (!expected.count(n)) extra.push_back(n);
  return extra;
}

TEST_F(FileManagerTest, AtomicWriteCreatesAndReplaces) {
  const mode_t old = umask(022);
  HVFileError err;
  ASSERT_TRUE(fm().writeAtomically(p("new"), "first", std::nullopt, &err)) << err.message;
  EXPECT_EQ(HVTestReadFile(p("new")), "first");
  // A new file starts from 0666, and without 022 that is 0644.
  EXPECT_EQ(modeOf(p("new")), 0644u);

  chmod(p("new").c_str(), 0600);
  const auto inodeBefore = fm().attributesOfItemAtPath(p("new"), false)->inode;
  ASSERT_TRUE(fm().writeAtomically(p("new"), "second"));
  EXPECT_EQ(HVTestReadFile(p("new")), "second");
  EXPECT_EQ(modeOf(p("new")), 0600u);  // a replaced file keeps its mode
  // The old file still exists while its replacement is written, so a new inode number shows that a
  // finished file took its place and the old one was not overwritten.
  EXPECT_NE(fm().attributesOfItemAtPath(p("new"), false)->inode, inodeBefore);

  ASSERT_TRUE(fm().createFileAtPath(p("given"), HVData("xyz", 3), 0640));
  EXPECT_EQ(HVTestReadFile(p("given")), "xyz");
  EXPECT_EQ(modeOf(p("given")), 0640u);
  ASSERT_TRUE(fm().createFileAtPath(p("empty"), HVData()));
  EXPECT_EQ(HVTestReadFile(p("empty")), "");

  // Through a link: the target is replaced and the link stays.
  mkdir(p("real").c_str(), 0755);
  writeText(p("real/target"), "old");
  symlink("real/target", p("alias").c_str());
  ASSERT_TRUE(fm().writeAtomically(p("alias"), "via link"));
  EXPECT_TRUE(isLink(p("alias")));
  EXPECT_EQ(HVTestReadFile(p("real/target")), "via link");
  // The link's directory and the target's are both checked, since a temporary could be left in
  // either.
  EXPECT_EQ(leftovers(p("real"), {"target"}), std::vector<std::string>{});

  EXPECT_EQ(leftovers(dir, {"new", "given", "empty", "real", "alias"}), std::vector<std::string>{});
  // A new file follows the umask in force.
  umask(027);
  ASSERT_TRUE(fm().writeAtomically(p("masked"), "m"));
  // 0666 without 027 is 0640.
  EXPECT_EQ(modeOf(p("masked")), 0640u);
  umask(old);
}

TEST_F(FileManagerTest, FailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  // The destination is a directory: the final rename fails.
  mkdir(p("isdir").c_str(), 0755);
  writeText(p("isdir/inside"), "keep");
  HVFileError err;
  EXPECT_FALSE(fm().writeAtomically(p("isdir"), "data", std::nullopt, &err));
  // The error names the requested destination, not a temporary file.
  EXPECT_EQ(err.path, p("isdir"));
  EXPECT_FALSE(err.message.empty());
  EXPECT_EQ(HVTestReadFile(p("isdir/inside")), "keep");
  EXPECT_EQ(leftovers(dir, {"isdir"}), std::vector<std::string>{});

  // The directory does not exist: nothing is created.
  EXPECT_FALSE(fm().writeAtomically(p("nodir/file"), "data", std::nullopt, &err));
  EXPECT_EQ(err.code, ENOENT);

  // The write itself fails part way (file size limit): run it in a child so
  // that the limit does not touch the test program.
  writeText(p("victim"), "old contents", 0640);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The signal would kill the child by default. Ignored, it lets the write fail with EFBIG,
    // which the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    // Sixteen bytes against the 100000 written below, so the write is sure to stop part way.
    struct rlimit lim{16, 16};
    setrlimit(RLIMIT_FSIZE, &lim);
    HVFileError childErr;
    bool ok = HVFileManager::defaultManager().writeAtomically(p("victim"), std::string(100000, 'n'), std::nullopt,
                                                              &childErr);
    _exit(ok ? 1 : (childErr.code == EFBIG ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was reported as done; 2: another error";
  // The failure struck before anything was put in place of the victim, so its contents and mode
  // are unchanged.
  EXPECT_EQ(HVTestReadFile(p("victim")), "old contents");
  EXPECT_EQ(modeOf(p("victim")), 0640u);
  EXPECT_EQ(leftovers(dir, {"isdir", "victim"}), std::vector<std::string>{});
}

TEST_F(FileManagerTest, MappedFile) {
  writeText(p("data"), "mapped bytes");
  HVFileError err;
  auto m = fm().mappedContentsAtPath(p("data"), &err);
  ASSERT_TRUE(m) << err.message;
  EXPECT_EQ(m->size(), 12u);
  EXPECT_EQ(m->view(), "mapped bytes");
  EXPECT_EQ(m->bytes()[0], 'm');

  HVMappedFile moved = std::move(*m);
  EXPECT_EQ(moved.view(), "mapped bytes");
  // A moved-from mapping is empty but still has a usable pointer, so callers need no null check.
  EXPECT_EQ(m->size(), 0u);
  EXPECT_NE(m->bytes(), nullptr);

  writeText(p("empty"), "");
  // The system refuses to map zero bytes, so an empty file needs its own path to the same result:
  // size 0 and a pointer that is not null.
  auto e = HVMappedFile::map(p("empty"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->size(), 0u);
  EXPECT_NE(e->bytes(), nullptr);

  EXPECT_FALSE(HVMappedFile::map(dir, &err));
  EXPECT_EQ(err.code, EISDIR);
  EXPECT_FALSE(HVMappedFile::map(p("missing"), &err));
  EXPECT_EQ(err.code, ENOENT);
}

// Makes the test's own directory the place for temporary files. The base SetUp() runs first,
// because it creates that directory and still reads the original TMPDIR.
class TemporaryTest : public FileManagerTest {
 protected:
  void SetUp() override {
    FileManagerTest::SetUp();
    const char* old = getenv("TMPDIR");
    hadTmp = old != nullptr;
    if (old) oldTmp = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp)
      setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    FileManagerTest::TearDown();
  }
  // Kept apart from oldTmp because an unset TMPDIR and an empty one must be restored differently.
  bool hadTmp = false;
  std::string oldTmp;
};

TEST_F(TemporaryTest, PrivateDirectoryHonoursTMPDIR) {
  // The effective user ID in the name gives each user a separate directory.
  const std::string expected = dir + "/hvtmp-" + std::to_string(geteuid());
  EXPECT_EQ(fm().temporaryDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);
  chmod(expected.c_str(), 0777);  // opened up by someone: closed again
  EXPECT_EQ(fm().temporaryDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);

  int fd = -1;
  // Passing a pointer hands over the open descriptor, which the caller then has to close.
  auto a = fm().createTemporaryFile("Juxtal.", ".txt", &fd);
  auto b = fm().createTemporaryFile("Juxtal.", ".txt");
  ASSERT_TRUE(a && b);
  EXPECT_GE(fd, 0);
  close(fd);
  EXPECT_NE(*a, *b);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a->rfind(expected + "/Juxtal.", 0), 0u);
  EXPECT_EQ(a->substr(a->size() - 4), ".txt");
  EXPECT_EQ(modeOf(*a), 0600u);
  auto d = fm().createTemporaryDirectory("work.");
  ASSERT_TRUE(d);
  EXPECT_EQ(modeOf(*d), 0700u);

  HVFileError err;
  // A slash in the prefix could lead out of the private directory, so it is refused with EINVAL.
  EXPECT_FALSE(fm().createTemporaryFile("../escape", "", nullptr, &err));
  EXPECT_EQ(err.code, EINVAL);
}

TEST_F(TemporaryTest, RefusesADirectoryThatIsNotPrivate) {
  // A link planted under the private name is never used.
  mkdir(p("elsewhere").c_str(), 0700);
  // The target belongs to the same user and has mode 0700, so being a link is the only ground for
  // refusal.
  symlink(p("elsewhere").c_str(), (dir + "/hvtmp-" + std::to_string(geteuid())).c_str());
  HVFileError err;
  // An empty path is the sign of failure here.
  EXPECT_EQ(fm().temporaryDirectory(&err), "");
  EXPECT_FALSE(err.message.empty());
  EXPECT_FALSE(fm().createTemporaryFile("x"));
  // Nothing was created through the link.
  EXPECT_EQ(names(p("elsewhere")), std::vector<std::string>{});
}

}  // namespace
