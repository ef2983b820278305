// The adaptor against the real cvs on a repository made for each test.
#include <gtest/gtest.h>

#include "CVSTestSupport.h"
#include "bwscm/SCMErrors.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST_F(CVSRepositoryTest, StatusReadsEveryWordFromCvs) {
  // Up to date: a.c. Locally modified: b.c. Needs patch: c.c (changed
  // elsewhere). Needs merge: d.c (changed here and elsewhere). Locally
  // added: e.c. Locally removed: f.c.
  const std::string other = checkout("other");
  // The work area's own c.c stays untouched while the repository moves on, which is what makes cvs
  // say it needs a patch.
  writeFile(other + "/c.c", "changed elsewhere\n");
  // The edit here is on line three and the one in the work area on line one. Both sides have
  // changed, so cvs reports a merge rather than a patch.
  writeFile(other + "/d.c", "line one of d.c\nline two\nline three changed elsewhere\n");
  run({"-Q", "commit", "-m", "elsewhere"}, other);
  writeFile(at("b.c"), "modified here\n");
  writeFile(at("d.c"), "line one of d.c changed here\nline two\nline three\n");
  writeFile(at("e.c"), "new\n");
  run({"-Q", "add", "e.c"}, work_);
  // The file has to be gone from disk first: without its force option, cvs remove refuses a file
  // that still exists.
  std::remove(at("f.c").c_str());
  run({"-Q", "remove", "f.c"}, work_);

  const SCMFiles files = {at("a.c"), at("b.c"), at("c.c"), at("d.c"), at("e.c"), at("f.c")};
  ASSERT_TRUE(perform(SCMOperation::Status, files)) << SCMController::sharedInstance().lastError();
  // The bits combine. The 0x11 of d.c is the 0x1 of c.c (changed in the repository) together with
  // the 0x10 of b.c (changed here).
  const std::pair<const char*, std::uint32_t> expected[] = {{"a.c", 0},    {"b.c", 0x10}, {"c.c", 0x1},
                                                            {"d.c", 0x11}, {"e.c", 0x2},  {"f.c", 0x4}};
  for (const auto& [name, want] : expected) EXPECT_EQ(bits(at(name)), want) << name;
  ASSERT_FALSE(adaptor_->completions().empty());
  EXPECT_EQ(adaptor_->completions().back().operation, SCMOperation::Status);
}

TEST_F(CVSRepositoryTest, UpdateWithAConflictKeepsTheConflictBit) {
  const std::string other = checkout("other");
  writeFile(other + "/a.c", "line one of a.c from other\nline two\nline three\n");
  run({"-Q", "commit", "-m", "other"}, other);
  // Both sides rewrite line one, so cvs cannot merge them and has to leave a conflict.
  writeFile(at("a.c"), "line one of a.c from here\nline two\nline three\n");
  writeFile(at("e.c"), "new\n");
  // The add goes through the controller, not run(), so the status table already records e.c as
  // added when the update starts.
  ASSERT_TRUE(perform(SCMOperation::Add, {at("e.c")}));

  // cvs reports the conflict with a failing exit status: the statuses are
  // still read, and the failure is reported.
  perform(SCMOperation::Update, {at("a.c"), at("b.c"), at("e.c")});
  // Tests the one bit instead of the whole value, since other bits may be set beside the conflict.
  EXPECT_TRUE(bits(at("a.c")) & SCMStatusConflict) << std::hex << bits(at("a.c"));
  EXPECT_EQ(bits(at("b.c")), 0u);
  EXPECT_EQ(bits(at("e.c")), SCMStatusAdded) << "an added file stays added after an update";
  // The markers in the file show that cvs really met a conflict, so the bit above was not set by a
  // plain failure.
  EXPECT_NE(readFile(at("a.c")).find("<<<<<<<"), std::string::npos);
}

TEST_F(CVSRepositoryTest, UpdateBringsInAPatchAndClearsNeedsPatch) {
  const std::string other = checkout("other");
  writeFile(other + "/c.c", "changed elsewhere\n");
  run({"-Q", "commit", "-m", "elsewhere"}, other);
  // The status run puts the needs-patch bit into the table first. Without it, the 0 expected after
  // the update could simply be the value from before.
  ASSERT_TRUE(perform(SCMOperation::Status, {at("c.c")}));
  ASSERT_EQ(bits(at("c.c")), SCMStatusNeedsPatch);
  ASSERT_TRUE(perform(SCMOperation::Update, {at("c.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(bits(at("c.c")), 0u);
  EXPECT_EQ(readFile(at("c.c")), "changed elsewhere\n");
}

TEST_F(CVSRepositoryTest, AddThenCommitPutsTheFileInTheRepository) {
  writeFile(at("new.c"), "new file\n");
  ASSERT_TRUE(perform(SCMOperation::Add, {at("new.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(bits(at("new.c")), SCMStatusAdded);
  ASSERT_TRUE(perform(SCMOperation::CheckIn, {at("new.c")}, {{SCMOptionComment, "first"}}))
      << SCMController::sharedInstance().lastError();
  EXPECT_EQ(bits(at("new.c")), 0u);
  HVFileManager& fm = HVFileManager::defaultManager();
  // cvs keeps a file's history in the repository under its name with ",v" added, inside the
  // module's directory.
  EXPECT_TRUE(fm.fileExistsAtPath(repository_ + "/mod/new.c,v"));
  // A fresh checkout has it.
  EXPECT_EQ(readFile(checkout("fresh") + "/new.c"), "new file\n");
}

TEST_F(CVSRepositoryTest, AFailingCommitIsReportedAndChangesNoStatus) {
  // Someone else committed first: cvs refuses ("Up-to-date check failed").
  const std::string other = checkout("other");
  writeFile(other + "/a.c", "theirs\n");
  run({"-Q", "commit", "-m", "theirs"}, other);
  writeFile(at("a.c"), "mine\n");
  ASSERT_TRUE(perform(SCMOperation::Status, {at("a.c")}));
  const std::uint32_t before = bits(at("a.c"));
  // A non-zero value is needed here: a successful commit clears the bits to 0, so only then does
  // the later comparison with before tell a failed commit from a successful one.
  ASSERT_NE(before, 0u);
  EXPECT_FALSE(perform(SCMOperation::CheckIn, {at("a.c")}, {{SCMOptionComment, "mine"}}));
  EXPECT_NE(SCMController::sharedInstance().lastError().find("commit failed"), std::string::npos)
      << SCMController::sharedInstance().lastError();
  EXPECT_EQ(bits(at("a.c")), before);
  // A commit that failed must not leave a completion behind. The status run's own completion may
  // still be in the list.
  for (const SCMCompletion& c : adaptor_->completions()) EXPECT_NE(c.operation, SCMOperation::CheckIn);
}

TEST_F(CVSRepositoryTest, CommitWithoutACommentIsRefusedBeforeCvsRuns) {
  writeFile(at("a.c"), "mine\n");
  // Covers both a missing comment and one that is present but empty; the two have to be refused
  // with the same message.
  for (const HVDictionary& options : {HVDictionary{}, HVDictionary{{SCMOptionComment, ""}}}) {
    EXPECT_FALSE(perform(SCMOperation::CheckIn, {at("a.c")}, options));
    EXPECT_EQ(SCMController::sharedInstance().lastError(), "A comment must be supplied.");
  }
  // Nothing reached the repository.
  EXPECT_EQ(readFile(checkout("fresh") + "/a.c"), "line one of a.c\nline two\nline three\n");
}

TEST_F(CVSRepositoryTest, TagsAreCheckedThenWritten) {
  // Each tag breaks one rule. The last three start with a letter, so they get past the
  // first-character check and fail on the character inside.
  const std::pair<const char*, const char*> refused[] = {
      {"", "A tag is required when tagging files."},
      {"1st", "The first character of a tag must be a letter."},
      {"a.b", "The tag holds a character that tags may not hold."},
      {"a b", "The tag holds a character that tags may not hold."},
      {"a$b", "The tag holds a character that tags may not hold."},
  };
  for (const auto& [tag, why] : refused) {
    EXPECT_FALSE(perform(SCMOperation::Tag, {at("a.c")}, {{SCMOptionTag, tag}})) << tag;
    EXPECT_EQ(SCMController::sharedInstance().lastError(), why) << tag;
  }
  ASSERT_TRUE(perform(SCMOperation::Tag, {at("a.c")}, {{SCMOptionTag, "release_1-0"}}))
      << SCMController::sharedInstance().lastError();
  // cvs log lists each tag as "name: revision". Nothing has been committed to a.c since the start,
  // so the tag sits on 1.1. The accepted name also shows that digits, "_" and "-" are allowed
  // after the first letter.
  EXPECT_NE(run({"log", "a.c"}, work_).output.find("release_1-0: 1.1"), std::string::npos);
}

TEST_F(CVSRepositoryTest, CommitWithATagTagsTheNewRevision) {
  writeFile(at("b.c"), "second revision\n");
  ASSERT_TRUE(perform(SCMOperation::CheckIn, {at("b.c")}, {{SCMOptionComment, "two"}, {SCMOptionTag, "Two"}}))
      << SCMController::sharedInstance().lastError();
  // The commit takes b.c from 1.1 to 1.2. A tag written before the commit would show as "Two:
  // 1.1", so this checks the order of the two steps.
  EXPECT_NE(run({"log", "b.c"}, work_).output.find("Two: 1.2"), std::string::npos);
}

TEST_F(CVSRepositoryTest, HistoryShowsTheLog) {
  ASSERT_TRUE(perform(SCMOperation::History, {at("a.c")}));
  const std::string& log = adaptor_->completions().back().output;
  EXPECT_NE(log.find("Working file: a.c"), std::string::npos) << log;
  EXPECT_NE(log.find("revision 1.1"), std::string::npos) << log;
}

TEST_F(CVSRepositoryTest, RemoveKeepsTheFileOnDiskAndAvoidsTakenNames) {
  // "f.c.0" is taken: the file waits under "f.c.1" while cvs runs.
  writeFile(at("f.c.0"), "someone's file\n");
  const std::string before = readFile(at("f.c"));
  ASSERT_TRUE(perform(SCMOperation::Remove, {at("f.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(bits(at("f.c")), SCMStatusRemoved);
  // cvs wants the file gone before it schedules a removal, so the adaptor moves it aside and then
  // back. The user's copy has to come through unchanged.
  EXPECT_EQ(readFile(at("f.c")), before);
  EXPECT_EQ(readFile(at("f.c.0")), "someone's file\n");
  // Neither the temporary name nor the journal may outlast a removal that succeeded. A journal
  // left behind would be acted on at the next start.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(at("f.c.1")));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(CVSAdaptor::removalJournalPath()));
  // cvs has it scheduled for removal.
  EXPECT_NE(run({"status", "f.c"}, work_).output.find("Locally Removed"), std::string::npos);
  // Once the user deletes it too, a commit forgets its record.
  std::remove(at("f.c").c_str());
  ASSERT_TRUE(perform(SCMOperation::CheckIn, {at("f.c")}, {{SCMOptionComment, "gone"}}))
      << SCMController::sharedInstance().lastError();
  // The record itself is gone, not just its bits: the table answers null for f.c.
  EXPECT_EQ(SCMController::sharedInstance().statusTable().statusForFile(at("f.c")), nullptr);
}

TEST_F(CVSRepositoryTest, AFailedRemovalPutsTheFilesBack) {
  // A cvs that fails.
  HVUserDefaults::standardUserDefaults()->registerDefaults(
      {{"CVSDefaults", HVValue(HVDictionary{{"path", HVValue("/bin/false")}})}});
  CVSAdaptor::resetForTesting();
  EXPECT_FALSE(perform(SCMOperation::Remove, {at("a.c"), at("b.c")}));
  EXPECT_NE(SCMController::sharedInstance().lastError().find("remove failed"), std::string::npos);
  EXPECT_EQ(readFile(at("b.c")), "line one of b.c\nline two\nline three\n");
  EXPECT_NE(bits(at("a.c")), SCMStatusRemoved);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(at("a.c")));
  // The file must be back under its own name with no second copy left under the first name a
  // removal tries, and the journal must be gone as well.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(at("a.c.0")));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(CVSAdaptor::removalJournalPath()));
}

TEST_F(CVSRepositoryTest, FilesLeftAsideByACrashAreRestoredAtStart) {
  // What a removal that died while cvs ran leaves behind: the file aside
  // and the journal.
  HVFileManager& fm = HVFileManager::defaultManager();
  ASSERT_TRUE(fm.movePath(at("a.c"), at("a.c.0")));
  fm.createDirectoryAtPath(HVPathByDeletingLastComponent(CVSAdaptor::removalJournalPath()), true);
  // The journal holds pairs of paths, the name the file was moved to and then its own name, each
  // ended by a zero byte. A path can hold blanks or newlines but never a zero byte, so no name can
  // break the format.
  writeFile(CVSAdaptor::removalJournalPath(), at("a.c.0") + std::string(1, '\0') + at("a.c") + std::string(1, '\0'));
  CVSAdaptor::restorePendingRemovals();
  EXPECT_TRUE(fm.fileExistsAtPath(at("a.c")));
  EXPECT_FALSE(fm.fileExistsAtPath(at("a.c.0")));
  EXPECT_FALSE(fm.fileExistsAtPath(CVSAdaptor::removalJournalPath()));
}

TEST_F(CVSRepositoryTest, HostileFileNamesStayFileNames) {
  // Names cvs would read as options, with blanks, with shell characters.
  const char* names[] = {"-n.c", "--help.c", "a b.c", "x;echo hi.c", "$(id).c"};
  SCMFiles files;
  for (const char* n : names) {
    // Each file's content holds its own name, so a mix-up between two files would show in the
    // comparisons further down.
    writeFile(at(n), std::string("content of ") + n + "\n");
    files.push_back(at(n));
  }
  ASSERT_TRUE(perform(SCMOperation::Add, files)) << SCMController::sharedInstance().lastError();
  ASSERT_TRUE(perform(SCMOperation::CheckIn, files, {{SCMOptionComment, "odd names"}}))
      << SCMController::sharedInstance().lastError();
  ASSERT_TRUE(perform(SCMOperation::Tag, files, {{SCMOptionTag, "Odd"}}))
      << SCMController::sharedInstance().lastError();
  writeFile(at("-n.c"), "changed\n");
  ASSERT_TRUE(perform(SCMOperation::Status, files)) << SCMController::sharedInstance().lastError();
  // Only -n.c was edited after the commit, so it alone has the modified bit; the other four must
  // be 0.
  for (const char* n : names) EXPECT_EQ(bits(at(n)), std::string(n) == "-n.c" ? 0x10u : 0u) << n;
  const std::string fresh = checkout("fresh");
  for (const char* n : names) EXPECT_EQ(readFile(fresh + "/" + n), std::string("content of ") + n + "\n") << n;
  // The repository's revision of a name that looks like an option.
  std::string revision;
  // The copy is read before done() is called, because the controller deletes it once the
  // comparison says it has finished.
  SCMController::sharedInstance().setComparisonOpener(
      [&](const std::string&, const std::string& b, std::function<void()> done) {
        revision = readFile(b);
        done();
        return true;
      });
  ASSERT_TRUE(perform(SCMOperation::Diff, {at("-n.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(revision, "content of -n.c\n");
  ASSERT_TRUE(perform(SCMOperation::History, {at("-n.c")}));
  // The tag was written before the later edit of -n.c, and that edit was never committed, so it
  // sits on the first revision.
  EXPECT_NE(adaptor_->completions().back().output.find("Odd: 1.1"), std::string::npos);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(work_ + "/hi.c"));
}

TEST_F(CVSRepositoryTest, CompareHandsTheRepositoryRevisionToTheComparison) {
  writeFile(at("a.c"), "edited\n");
  std::string seenA, seenB, contents;
  std::function<void()> done;
  SCMController::sharedInstance().setComparisonOpener(
      [&](const std::string& a, const std::string& b, std::function<void()> whenDone) {
        seenA = a;
        seenB = b;
        contents = readFile(b);
        // The callback is kept instead of called, so the test can look at the copy while the
        // comparison still counts as open.
        done = std::move(whenDone);
        return true;
      });
  ASSERT_TRUE(perform(SCMOperation::Diff, {at("a.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(seenA, at("a.c"));
  EXPECT_EQ(contents, "line one of a.c\nline two\nline three\n");
  const std::string privateDir = HVFileManager::defaultManager().temporaryDirectory();
  // rfind with position 0 can match only at the start, so this tests that the copy's path begins
  // with the private temporary directory.
  EXPECT_EQ(seenB.rfind(privateDir + "/", 0), 0u) << seenB;
  // The copy lasts as long as its comparison.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(seenB));
  ASSERT_TRUE(done);
  done();
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(seenB));
}

TEST_F(CVSRepositoryTest, CompareThatCannotBeShownIsAnErrorAndLeavesNoCopy) {
  std::string copy;
  SCMController::sharedInstance().setComparisonOpener(
      [&](const std::string&, const std::string& b, std::function<void()>) {
        copy = b;
        // Answering false tells the controller that nothing was opened. No callback will follow,
        // so the copy has to be removed right away.
        return false;
      });
  EXPECT_FALSE(perform(SCMOperation::Diff, {at("a.c")}));
  EXPECT_EQ(SCMController::sharedInstance().lastError(), "Failed to open a.c in Juxtal");
  // Shows that a copy was made and handed over; with an empty path the check below would prove
  // nothing.
  EXPECT_FALSE(copy.empty());
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(copy));
}

TEST_F(CVSRepositoryTest, CheckoutMakesAWorkArea) {
  const std::string dir = root_ + "/made";
  // Called on the adaptor itself, since this makes a directory from a module name and is not an
  // operation on files that perform could route.
  adaptor_->createWorkDirectory(dir, "mod", {});
  EXPECT_TRUE(adaptor_->managesDirectory(dir));
  ASSERT_TRUE(perform(SCMOperation::CheckOut, {dir + "/a.c"})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(readFile(dir + "/a.c"), "line one of a.c\nline two\nline three\n");
  EXPECT_EQ(bits(dir + "/a.c"), 0u);
}

// Sets PATH for one test and puts the old one back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    if (const char* p = std::getenv("PATH")) old_ = p;
    setenv("PATH", path.c_str(), 1);
  }
  // Runs even when an ASSERT leaves the test early, so a changed PATH does not reach the tests
  // that follow.
  ~ScopedPath() {
    if (old_)
      setenv("PATH", old_->c_str(), 1);
    else
      unsetenv("PATH");
  }

 private:
  // None when PATH was not set at all, which the destructor restores by unsetting it; a PATH that
  // was set but empty is put back as empty.
  std::optional<std::string> old_;
};

TEST_F(CVSRepositoryTest, WithoutTheCvsDefaultOrACvsOnThePathNothingRuns) {
  HVUserDefaults::resetStandardUserDefaults();
  CVSAdaptor::resetForTesting();
  // The directory exists but holds no cvs, so the search fails for want of a program and not for
  // want of a directory.
  HVFileManager::defaultManager().createDirectoryAtPath(root_ + "/empty-bin", true);
  ScopedPath path(root_ + "/empty-bin");
  EXPECT_FALSE(perform(SCMOperation::Status, {at("a.c")}));
  EXPECT_EQ(SCMController::sharedInstance().lastError(),
            "Unabled to find path to CVS executable.  Check CVSDefaults/path default variable.");
}

TEST_F(CVSRepositoryTest, WithoutTheCvsDefaultTheCvsOnThePathRuns) {
  HVUserDefaults::resetStandardUserDefaults();
  CVSAdaptor::resetForTesting();
  // A decoy in a relative entry of PATH (taken against the work area, where
  // cvs runs) is passed over for the real program in an absolute one.
  HVFileManager::defaultManager().createDirectoryAtPath(work_ + "/bin", true);
  writeFile(work_ + "/bin/cvs", "#!/bin/sh\necho decoy >&2\nexit 1\n");
  chmod((work_ + "/bin/cvs").c_str(), 0755);
  HVFileManager::defaultManager().createDirectoryAtPath(root_ + "/bin", true);
  ASSERT_EQ(symlink(cvs_.c_str(), (root_ + "/bin/cvs").c_str()), 0);
  // Three entries: the relative "bin" with the decoy, an empty one, which by Unix custom means the
  // current directory, and the absolute directory with the link. Only the last may be used.
  ScopedPath path("bin::" + root_ + "/bin");
  writeFile(at("a.c"), "changed\n");
  // The decoy exits with 1, so choosing it would make this status run fail.
  ASSERT_TRUE(perform(SCMOperation::Status, {at("a.c")})) << SCMController::sharedInstance().lastError();
  EXPECT_EQ(CVSAdaptor::cvsCommand(), root_ + "/bin/cvs");
  EXPECT_EQ(bits(at("a.c")), unsigned(SCMStatusModified)) << "the edit shows as a local change";
}

TEST(CVSProgramOnPath, OnlyExecutableFilesInAbsoluteDirectoriesCount) {
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("cvspath");
  ASSERT_TRUE(dir);
  const std::string d = *dir;
  // "/isdir/cvs" is a directory named cvs. Directories usually carry execute permission too, so a
  // check of that permission alone would take it for a program.
  for (const char* sub : {"/plain", "/exec", "/isdir/cvs", "/later"})
    HVFileManager::defaultManager().createDirectoryAtPath(d + sub, true);
  writeFile(d + "/plain/cvs", "not a program\n");
  chmod((d + "/plain/cvs").c_str(), 0644);
  for (const char* sub : {"/exec/cvs", "/later/cvs"}) {
    writeFile(d + sub, "#!/bin/sh\n");
    chmod((d + sub).c_str(), 0755);
  }
  // The first match in list order wins, as the case with both exec and later shows. In the case
  // starting with "::.:exec:", the empty entries, "." and the relative "exec" are all passed over,
  // and the colon at the end adds one more empty entry.
  const struct {
    std::string path;
    std::string found;
  } cases[] = {
      {"", ""},
      {d + "/plain", ""},
      {d + "/isdir", ""},
      {d + "/plain:" + d + "/isdir:" + d + "/exec", d + "/exec/cvs"},
      {d + "/exec:" + d + "/later", d + "/exec/cvs"},
      {"::.:exec:" + d + "/later:", d + "/later/cvs"},
      {d + "/missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CVSAdaptor::programOnPath("cvs", c.path), c.found) << c.path;
  HVFileManager::defaultManager().removePath(d);
}

TEST_F(CVSRepositoryTest, AFileOutsideAWorkAreaHasNoAdaptor) {
  // The file sits beside the work area, not in it, so no adaptor claims its directory and the
  // operation is refused before cvs is involved.
  writeFile(root_ + "/loose.c", "x\n");
  EXPECT_FALSE(perform(SCMOperation::Status, {root_ + "/loose.c"}));
  EXPECT_EQ(SCMController::sharedInstance().lastError(), "The file is not under source control.");
}

}  // namespace
