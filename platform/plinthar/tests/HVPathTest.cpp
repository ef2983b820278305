/*
 * Checks path functions in two groups. Most work on the text alone: splitting, joining, extensions
 * and standardizing. Tilde expansion also needs the home directory or the user database, and link
 * resolution reads the file system, so those tests set HOME or build a scratch tree first and put
 * the process-wide state back afterwards.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "plinthar/HVPath.h"

namespace {
// Replaces HOME for one scope and restores it on exit, also when a test returns early from a
// failed assertion.
struct HomeSetter {
  std::string old;
  // Tells an unset HOME from an empty one, so that the destructor can unset it again.
  bool had;
  explicit HomeSetter(const char* home) {
    const char* h = getenv("HOME");
    had = h != nullptr;
    if (h) old = h;
    setenv("HOME", home, 1);
  }
  ~HomeSetter() {
    if (had)
      setenv("HOME", old.c_str(), 1);
    else
      unsetenv("HOME");
  }
};
}  // namespace

TEST(HVPath, ComponentOperations) {
  struct Case {
    std::string path, last, deletingLast, extension, deletingExtension;
  };
  // Trailing slashes are ignored, so "/tmp/" has the last component "tmp". A leading dot starts a
  // name and not an extension, as in ".profile", and a dot in a directory name does not count.
  // "x." has an empty extension, yet deleting it still takes the dot.
  const Case cases[] = {
      {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
      {"/tmp/lock/", "lock", "/tmp", "", "/tmp/lock"},
      {"/tmp/", "tmp", "/", "", "/tmp"},
      {"/tmp", "tmp", "/", "", "/tmp"},
      {"/", "/", "/", "", "/"},
      {"", "", "", "", ""},
      {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch"},
      {"a.tar.gz", "a.tar.gz", "", "gz", "a.tar"},
      {"/home/u/.profile", ".profile", "/home/u", "", "/home/u/.profile"},
      {"dir.d/file", "file", "dir.d", "", "dir.d/file"},
      {"Sketch.bundle/", "Sketch.bundle", "", "bundle", "Sketch"},
      {"a//b", "b", "a", "", "a//b"},
      {"x.", "x.", "", "", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HVLastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(HVPathByDeletingLastComponent(c.path), c.deletingLast) << c.path;
    EXPECT_EQ(HVPathExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(HVPathByDeletingExtension(c.path), c.deletingExtension) << c.path;
  }
}

TEST(HVPath, AppendingAndComponents) {
  struct Case {
    std::string path, component, want;
  };
  // Slashes on either side of the joint collapse to one, and an empty component leaves the path as
  // it was.
  const Case cases[] = {
      {"/tmp", "x", "/tmp/x"}, {"/tmp/", "/x/", "/tmp/x"}, {"", "x", "x"}, {"/", "x", "/x"},
      {"/tmp", "", "/tmp"},    {"a", "b/c", "a/b/c"},      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HVPathByAppendingComponent(c.path, c.component), c.want);
  EXPECT_EQ(HVPathByAppendingExtension("/tmp/a", "c"), "/tmp/a.c");
  EXPECT_EQ(HVPathByAppendingExtension("/tmp/a/", "c"), "/tmp/a.c");

  using V = std::vector<std::string>;
  EXPECT_EQ(HVPathComponents("/tmp/a/b"), (V{"/", "tmp", "a", "b"}));
  EXPECT_EQ(HVPathComponents("a//b/"), (V{"a", "b"}));
  EXPECT_EQ(HVPathComponents(""), V{});
  EXPECT_EQ(HVPathWithComponents({"/", "tmp", "a"}), "/tmp/a");
  EXPECT_EQ(HVPathWithComponents({"tmp", "a"}), "tmp/a");
  EXPECT_EQ(HVPathWithComponents({"/"}), "/");
}

TEST(HVPath, TildeAndStandardising) {
  HomeSetter home("/home/tester");
  struct Case {
    std::string path, expanded, standard;
  };
  // Expansion alone leaves "//" and "." in place; standardizing removes them. ".." cannot climb
  // above the root, but a relative path keeps those it cannot cancel: in "a/b/../../.." two cancel
  // b and a, and the third remains.
  const Case cases[] = {
      {"~", "/home/tester", "/home/tester"},
      {"~/src/", "/home/tester/src", "/home/tester/src"},
      {"~nosuchuser9/x", "~nosuchuser9/x", "~nosuchuser9/x"},
      {"/a//b/./c/", "/a//b/./c/", "/a/b/c"},
      {"/a/b/../c", "/a/b/../c", "/a/c"},
      {"/..", "/..", "/"},
      {"/../x", "/../x", "/x"},
      {"../x/./y", "../x/./y", "../x/y"},
      {"a/..", "a/..", "."},
      {"a/b/../../..", "a/b/../../..", ".."},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HVExpandingTildeInPath(c.path), c.expanded) << c.path;
    EXPECT_EQ(HVStandardizingPath(c.path), c.standard) << c.path;
  }
  // A named user's home comes from the user database and not from HOME. Skipped where the current
  // user has no entry.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) {
    EXPECT_EQ(HVExpandingTildeInPath(std::string("~") + pw->pw_name + "/x"), std::string(pw->pw_dir) + "/x");
  }
  EXPECT_TRUE(HVIsAbsolutePath("/x"));
  EXPECT_TRUE(HVIsAbsolutePath("~/x"));
  EXPECT_FALSE(HVIsAbsolutePath("x/y"));
}

TEST(HVPath, ResolvingSymbolicLinks) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/hvpathXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // The temporary directory may itself lie behind a link; without the canonical form the expected
  // paths below would not match.
  std::string root = fs::canonical(tmpl).string();
  fs::create_directories(root + "/real/sub");
  fs::create_symlink(root + "/real", root + "/abs");    // absolute target
  fs::create_symlink("real/sub", root + "/rel");         // relative target
  fs::create_symlink("../real", root + "/real/up");      // through ".."
  fs::create_symlink("loop", root + "/loop");            // a link to itself

  EXPECT_EQ(HVResolvingSymlinksInPath(root + "/abs/sub"), root + "/real/sub");
  EXPECT_EQ(HVResolvingSymlinksInPath(root + "/rel/"), root + "/real/sub");
  EXPECT_EQ(HVResolvingSymlinksInPath(root + "/real/up/sub"), root + "/real/sub");
  // The link is resolved even though the rest of the path does not exist, and that rest is kept
  // unchanged.
  EXPECT_EQ(HVResolvingSymlinksInPath(root + "/abs/missing/x"), root + "/real/missing/x");
  // The link is followed before ".." is applied: rel becomes real/sub, whose parent is real.
  // Cancelling the text first would give x directly under the root.
  EXPECT_EQ(HVResolvingSymlinksInPath(root + "/rel/../x"), root + "/real/x");
  EXPECT_FALSE(HVResolvingSymlinksInPath(root + "/loop").empty());  // ends, does not spin

  std::string cwd = fs::current_path().string();
  fs::current_path(root);
  EXPECT_EQ(HVResolvingSymlinksInPath("abs"), root + "/real");
  // The working directory belongs to the whole process, so it is put back before the tree is
  // removed.
  fs::current_path(cwd);
  fs::remove_all(root);
}
