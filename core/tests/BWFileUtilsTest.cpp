/*
 * Checks the BWFileUtils helpers against real files, links and directories on disk. The fixture
 * gives each of its tests a fresh temporary directory and removes it afterwards, so one test's
 * files can't affect the next. Tests lay out a small tree with write, mkdir and link, call a
 * helper, and compare both its returned value and what is then on disk. Alerts raised by the copy
 * helper are collected by an AlertAnswerer, and the last test runs without the fixture because it
 * touches no files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "AlertAnswerer.h"
#include "core/BWFileUtils.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"

namespace {
class BWFileUtilsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = *HVFileManager::defaultManager().createTemporaryDirectory("fileutils");
  }
  void TearDown() override { HVFileManager::defaultManager().removePath(dir); }
  std::string at(const std::string& name) const { return HVPathByAppendingComponent(dir, name); }
  // The stream is a temporary, so the file is flushed and closed before chmod runs. Setting the
  // mode separately makes it exact, whatever the umask took away at creation.
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(at(name), std::ios::binary) << bytes;
    chmod(at(name).c_str(), mode);
  }
  // lstat reports on a link itself rather than its target. The mask drops the file type bits, so
  // results compare directly with octal modes; a missing path gives 0 from the zeroed struct.
  static mode_t modeOf(const std::string& path) {
    struct stat st{};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  std::string dir;
};
}  // namespace

TEST_F(BWFileUtilsTest, PresenceCacheKeepsItsAnswerUntilReset) {
  ZRResetFilePresenceTable();
  EXPECT_FALSE(ZRDoesFileExistLazy(dir, "late"));
  write("late", "x");
  // The file exists by now, but the earlier negative answer is remembered. Only the reset lets the
  // next call see the disk again.
  EXPECT_FALSE(ZRDoesFileExistLazy(dir, "late"));
  ZRResetFilePresenceTable();
  EXPECT_TRUE(ZRDoesFileExistLazy(dir, "late"));
}

TEST_F(BWFileUtilsTest, StandardProtectionBelowADirectoryNotOnItNorThroughLinks) {
  mkdir(at("tree").c_str(), 0700);
  mkdir(at("tree/sub").c_str(), 0700);
  write("tree/tool", "#!", 0700);
  write("tree/sub/plain", "p", 0600);
  write("outside", "o", 0600);
  symlink(at("outside").c_str(), at("tree/link").c_str());
  // The umask can only be read by setting it, so it is set and put back at once. The modes below
  // depend on 022: 0777 becomes 0755 and 0666 becomes 0644.
  mode_t old = umask(022);
  umask(old);
  ASSERT_EQ(old, 022) << "the test expects the usual umask";
  EXPECT_TRUE(ZRSetStandardProtection(at("tree")));
  // The named directory keeps 0700 while its contents change. An execute bit decides the result
  // for files: tool had one and gets 0755, plain had none and gets 0644.
  EXPECT_EQ(modeOf(at("tree")), 0700u);
  EXPECT_EQ(modeOf(at("tree/sub")), 0755u);
  EXPECT_EQ(modeOf(at("tree/tool")), 0755u);
  EXPECT_EQ(modeOf(at("tree/sub/plain")), 0644u);
  EXPECT_EQ(modeOf(at("outside")), 0600u);  // not changed through the link
  EXPECT_FALSE(ZRSetStandardProtection(at("missing")));
}

TEST_F(BWFileUtilsTest, MovesGoLastFirstAndStopAtTheFirstFailure) {
  mkdir(at("src").c_str(), 0700);
  mkdir(at("dst").c_str(), 0700);
  write("src/a", "a");
  write("src/c", "c");  // b is missing, so it cannot be moved
  // Work starts at the end of the list: c moves, b fails, and a is never reached, so it stays in
  // src.
  EXPECT_FALSE(ZRMoveFiles(at("src"), at("dst"), {"a", "b", "c"}));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(at("dst/c")));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(at("src/a")));
  EXPECT_TRUE(ZRMoveFiles(at("src"), at("dst"), {}));
}

TEST_F(BWFileUtilsTest, CopiesGoOnAfterAFailure) {
  mkdir(at("src").c_str(), 0700);
  mkdir(at("dst").c_str(), 0700);
  write("src/a", "a");
  write("src/c", "c");
  // One failure makes the result false but does not stop the loop, so both a and c arrive. Removal
  // below follows the same rule.
  EXPECT_FALSE(ZRCopyFiles(at("src"), at("dst"), {"a", "b", "c"}));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(at("dst/a")));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(at("dst/c")));
  EXPECT_FALSE(ZRRemoveDirFiles(at("dst"), {"a", "b", "c"}));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(at("dst/a")));
}

TEST_F(BWFileUtilsTest, CopyOntoAnExistingTargetAlertsAndChangesNothing) {
  AlertAnswerer alerts;
  write("from", "new");
  write("to", "old");
  EXPECT_FALSE(BWCopyFiles(dir, "from", dir, "to"));
  ASSERT_EQ(alerts.asked.size(), 1u);
  EXPECT_EQ(alerts.asked[0].title, "Copy Files");
  EXPECT_EQ(alerts.asked[0].message, "Unable to copy files to " + at("to") + " - it already exists.");
  EXPECT_EQ(*alerts.asked[0].defaultButton, "OK");
  std::ifstream in(at("to"));
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "old");

  EXPECT_FALSE(BWCopyFiles(dir, "absent", dir, "copy"));
  ASSERT_EQ(alerts.asked.size(), 2u);
  EXPECT_EQ(alerts.asked[1].message, "Unable to copy " + at("absent") + " to " + at("copy") + ".");
  EXPECT_TRUE(BWCopyFiles(dir, "from", dir, "copy"));
}

TEST_F(BWFileUtilsTest, TextTests) {
  // The odd byte sits at index 8092 of 9000. AppearsToBeAscii does not look that far and accepts
  // the file, while ZRIsAsciiFile finds the byte and refuses it.
  std::string late(9000, 'a');
  late[8092] = '\xe9';
  write("late", late);
  write("early", "ab\xe9");
  write("empty", "");
  EXPECT_TRUE(AppearsToBeAscii(at("late")));
  EXPECT_FALSE(ZRIsAsciiFile(at("late")));
  EXPECT_FALSE(AppearsToBeAscii(at("early")));
  EXPECT_TRUE(AppearsToBeAscii(at("empty")));
  EXPECT_TRUE(ZRIsAsciiFile(at("empty")));
  EXPECT_FALSE(AppearsToBeAscii(at("missing")));
}

TEST_F(BWFileUtilsTest, InodesAndRenames) {
  write("a", "a");
  link(at("a").c_str(), at("hard").c_str());
  EXPECT_TRUE(ZRsameInodes(at("a"), at("hard")));
  EXPECT_FALSE(ZRsameInodes(at("a"), at("missing")));
  EXPECT_TRUE(ZRRenameFile(dir, "a", "b"));
  // A rename keeps the inode, so b still matches the hard link made under the old name.
  EXPECT_TRUE(ZRsameInodes(at("b"), at("hard")));
  EXPECT_TRUE(ZRMakeDirectory(at("d")));
  EXPECT_FALSE(ZRMakeDirectory(at("x/y")));  // no missing parents
  EXPECT_TRUE(ZRRemoveFile(at("d")));
}

TEST(BWFileUtils, WorkspaceWithoutALinkKeepsTheChangeFlag) {
  EXPECT_TRUE(ZRNotifyFileSystemChanged());
  // Reading the flag also clears it, which is why the same call answers true and then false.
  EXPECT_TRUE(ZRDidFileSystemChange());
  EXPECT_FALSE(ZRDidFileSystemChange());
  EXPECT_FALSE(ZRwmOpenDirFile("/tmp", "x"));
}
