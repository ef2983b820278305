// The output parsers over cvs output that is hard to make on purpose.
#include <gtest/gtest.h>

#include "bwscm/SCMController.h"
#include "plugins/cvslink/CVSAdaptor.h"

namespace {

// Feeds fixed pieces of cvs output to CVSAdaptor's parsers and reads the outcome from the
// controller's status table, so no repository is needed. The parsers join a name found in the text
// to the directory they are given, here /w, and set the bits under that path. The table belongs to
// a shared controller, so SetUp resets it to keep entries from passing between tests.
class CVSParserTest : public ::testing::Test {
 protected:
  void SetUp() override { SCMController::sharedInstance().resetForTesting(); }
  std::uint32_t bits(const std::string& name) {
    const SCMFileStatus* s = table().statusForFile("/w/" + name);
    // 0xdead stands for a path with no entry; 0 would not do, since an up-to-date file has no bits
    // set.
    return s ? s->bits() : 0xdead;
  }
  SCMStatusTable& table() { return SCMController::sharedInstance().statusTable(); }
  HVRef<CVSAdaptor> adaptor = HVMake<CVSAdaptor>();
};

TEST_F(CVSParserTest, UpdateChangesOnlyTheFilesOnFileLines) {
  table().addFile("/w/a").setStatusBits(SCMStatusNeedsPatch);
  table().addFile("/w/b").setStatusBits(SCMStatusModified);
  adaptor->parseUpdate("U a\n? b\n", "/w", {});
  EXPECT_EQ(bits("a"), 0u);
  EXPECT_EQ(bits("b"), SCMStatusModified);
}

TEST_F(CVSParserTest, UpdateLineCodes) {
  const struct {
    const char* line;
    std::uint32_t before, after;
  } cases[] = {
      {"C f.c", SCMStatusNeedsPatch | SCMStatusModified, SCMStatusModified | SCMStatusConflict},
      {"P f.c", SCMStatusNeedsPatch, 0},
      {"U f.c", SCMStatusNeedsPatch, 0},
      {"A f.c", 0, SCMStatusAdded},
      {"R f.c", 0, SCMStatusRemoved},
      {"M f.c", SCMStatusNeedsPatch, SCMStatusModified},
      {"  M f.c\r", 0, SCMStatusModified},
      {"Merging differences between 1.1 and 1.2 into f.c", 0, 0},
  };
  // The last case begins with M as well, but a code counts only as a single letter before the
  // name, so "Merging" leaves 0. Blanks in front and a carriage return at the end do not hide a
  // code.
  for (const auto& c : cases) {
    table().clear();
    table().addFile("/w/f.c").setStatusBits(c.before);
    adaptor->parseUpdate(c.line, "/w", {});
    EXPECT_EQ(bits("f.c"), c.after) << c.line;
  }
}

TEST_F(CVSParserTest, UpdateClearsWhatTheRepositoryNoLongerOwesButKeepsLocalBits) {
  table().addFile("/w/p").setStatusBits(SCMStatusNeedsPatch | SCMStatusUnknown);
  table().addFile("/w/c").setStatusBits(0);
  // p was asked for but has no output line, which counts as up to date and clears both its bits;
  // for c the line decides.
  adaptor->parseUpdate("C c\n", "/w", {"p", "c"});
  EXPECT_EQ(bits("p"), 0u);
  EXPECT_EQ(bits("c"), SCMStatusConflict);
}

TEST_F(CVSParserTest, StatusWords) {
  const std::string out =
      "===\nFile: a.c              \tStatus: Needs Merge\n\n"
      "===\nFile: no file gone.c   \tStatus: Locally Removed\n"
      "===\nFile: odd.c            \tStatus: Unresolved Conflict\n"
      "===\nFile: with blank.c     \tStatus: Up-to-date   \n";
  table().addFile("/w/odd.c").setStatusBits(SCMStatusNeedsPatch);
  adaptor->parseStatus(out, "/w", {});
  EXPECT_EQ(bits("a.c"), 0x11u);
  // The words "no file" that cvs puts before the name of an absent file are not part of the path.
  EXPECT_EQ(bits("gone.c"), SCMStatusRemoved);
  // Status words without a mapping give Unknown, which replaces the earlier NeedsPatch and is not
  // added to it.
  EXPECT_EQ(bits("odd.c"), SCMStatusUnknown);
  EXPECT_EQ(bits("with blank.c"), 0u);
}

TEST_F(CVSParserTest, StatusOutputWithoutStatusEnds) {
  adaptor->parseStatus("File: a.c", "/w", {});
  adaptor->parseStatus("File:\nStatus: x\nFile: b.c Status: Locally Added", "/w", {});
  EXPECT_EQ(bits("b.c"), SCMStatusAdded);
  // Neither the text that ends before a status nor the empty file name makes an entry; b.c is the
  // only one.
  EXPECT_EQ(table().count(), 1u);
}

TEST_F(CVSParserTest, InvalidCharactersAreExtendedOnce) {
  EXPECT_EQ(adaptor->invalidChars(), "$,.; @");
  EXPECT_EQ(adaptor->invalidChars(), "$,.; @");
}

}  // namespace
