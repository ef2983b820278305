/*
 * Runs whole finds against files in a temporary directory and texts opened in memory, then checks
 * results, callbacks and replacements. The fixture itself plays the documents, the project's file
 * source and the owner, so a test sets files_ or current_ before executing and reads the finished_
 * and failed_ counters afterwards. Most tests go through run, which waits for the workers and then
 * drains the run loop. Replacement tests also need an observer that answers the selected rows.
 */
#include "find/Find.h"

#include <sys/stat.h>

#include "editor/EditClock.h"
#include "find/FindTaskManager.h"
#include "find/QueryViewer.h"
#include "tests/FindTestSupport.h"

namespace {

class FindTest : public FindFixture {
 protected:
  // The pattern is compiled during initFromInfo, so compileError can be read without executing.
  // The fixture is passed three times, once for each role it plays.
  HVRef<Find> makeFind(const std::string& text, bool regex = false, bool ignoreCase = false) {
    FindInfo info;
    info.findText = text;
    info.regularExpression = regex;
    info.ignoreCase = ignoreCase;
    auto f = HVMake<Find>();
    f->initFromInfo(info, this, this, this);
    return f;
  }
  // A find need not have a task, hence the test. Waiting for the workers comes first, so that the
  // run loop is drained only after their work is complete.
  void run(Find& f) {
    f.execute();
    if (f.task()) f.task()->waitForWorkers();
    HVRunLoop::currentRunLoop()->runUntilIdle();
  }
  std::vector<std::string> places(const Find& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.numResults(); ++i) {
      auto* r = dynamic_cast<FindResult*>(f.resultAt(i));
      out.push_back(r->fileDisplayName() + ":" + std::to_string(r->line()) + ":" +
                    std::to_string(r->startPosition()));
    }
    return out;
  }
};

TEST_F(FindTest, SearchesOpenTextsFirstThenTheTreeEachFileOnceAndReportsUnreadableFiles) {
  std::string a = write("a.m", "alpha\nneedle\n");
  std::string b = write("b.h", "needle needle\n");
  std::string c = write("sub/c.c", "no match here\n");
  // b is open and edited: its unsaved text is what is searched.
  std::u16string edited = u"x\nx\nneedle\n";
  open(b, &edited);
  // The list names a.m twice, once through "/./", and ends with a missing file and a directory.
  // One result for a.m shows that both spellings count as one file.
  files_ = {a, b, dir_ + "/./a.m", c, dir_ + "/missing.c", dir_ + "/sub"};
  auto f = makeFind("needle");
  run(*f);
  EXPECT_EQ(finished_, 1);
  // b.h comes first because it is open. Its edited text has one match at offset 4; the file on
  // disk would have given two, at 0 and 7.
  EXPECT_EQ(places(*f), (std::vector<std::string>{"b.h:3:4", "a.m:2:6"}));
  EXPECT_EQ(f->unreadableFiles(), (std::vector<std::string>{dir_ + "/missing.c", dir_ + "/sub"}));
  EXPECT_FALSE(f->isRunning());
}

TEST_F(FindTest, NonAsciiFilesKeepTheEditorsCharacterOffsets) {
  std::string a = write("u.m", "caf\xc3\xa9 needle\n");  // "é" is one character
  files_ = {a};
  auto f = makeFind("needle");
  run(*f);
  ASSERT_EQ(f->numResults(), 1);
  // In bytes the match starts at 6, because the accented letter takes two in UTF-8; in characters
  // it starts at 5.
  EXPECT_EQ(dynamic_cast<FindResult*>(f->resultAt(0))->startPosition(), 5);
}

TEST_F(FindTest, ManyResultsArriveInFileOrderWithWorkers) {
  for (int i = 0; i < 40; ++i) {
    std::string body;
    for (int k = 0; k < 50; ++k) body += "word " + std::to_string(k) + "\n";
    // Numbering from 100 keeps the names equally long, so their alphabetical order is also the
    // order of the list.
    files_.push_back(write("f" + std::to_string(100 + i) + ".c", body));
  }
  FindTaskManager::setWorkerCount(4);
  auto f = makeFind("word");
  run(*f);
  // 40 files with 50 matches each.
  ASSERT_EQ(f->numResults(), 2000);
  for (int i = 1; i < f->numResults(); ++i) {
    auto* p = dynamic_cast<FindResult*>(f->resultAt(i - 1));
    auto* q = dynamic_cast<FindResult*>(f->resultAt(i));
    // The strict comparison also rules out the same match arriving twice.
    ASSERT_TRUE(p->file() < q->file() || (p->file() == q->file() && p->startPosition() < q->startPosition()));
  }
}

TEST_F(FindTest, StopMidWayEndsAtOnceAndDeliversNothingLater) {
  std::string big;
  for (int k = 0; k < 20000; ++k) big += "hit hit hit\n";
  for (int i = 0; i < 30; ++i) files_.push_back(write("big" + std::to_string(i) + ".c", big));
  auto f = makeFind("hit");
  f->execute();
  // Lets the find start delivering before it is stopped.
  HVRunLoop::currentRunLoop()->runUntilIdle();
  f->stopExecution();
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(f->wasStopped());
  int kept = f->numResults();
  // Anything still queued would be delivered here and raise the count above kept.
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(f->numResults(), kept);
  // Each file holds 20000 lines of 3 hits, so a complete search would give 30 times 60000 results.
  EXPECT_LT(kept, 30 * 60000);
  EXPECT_EQ(finished_, 1);
}

TEST_F(FindTest, CurrentFileOnlyFindsAtOnce) {
  std::string a = write("a.m", "one two one\n");
  files_ = {a, write("b.m", "one\n")};
  current_ = a;
  FindInfo info;
  info.findText = "one";
  info.searchCurrentFile = true;
  auto f = HVMake<Find>();
  f->initFromInfo(info, this, this, this);
  // Neither workers nor run loop are waited for: the results must be there when execute returns.
  // The "one" in b.m must not be counted.
  f->execute();
  EXPECT_EQ(f->numResults(), 2);
  EXPECT_EQ(finished_, 1);
}

TEST_F(FindTest, EmptyOrInvalidPatternSearchesNothingAndSaysWhy) {
  files_ = {write("a.m", "x\n")};
  // The group is never closed, so the expression does not compile.
  auto f = makeFind("\\(x", true);
  EXPECT_FALSE(f->compileError().empty());
  run(*f);
  EXPECT_EQ(failed_, 1);
  EXPECT_EQ(f->numResults(), 0);
  EXPECT_EQ(makeFind("")->compileError(), "Nothing to find");
}

// An observer that answers every row for replace-all.
struct AllRows : QueryObserver {
  Query* q = nullptr;
  void queryResultWasAdded(Query&, QueryResult&) override {}
  void queryIsDone(Query&) override {}
  void queryWasCleared(Query&) override {}
  void setQuery(Query* query) override { q = query; }
  std::vector<QueryResult*> selectedResults() override {
    std::vector<QueryResult*> out;
    for (int i = 0; i < q->numResults(); ++i) out.push_back(q->resultAt(i));
    return out;
  }
};

TEST_F(FindTest, ReplaceAllFollowsEditsAndNeverOverwritesChangedText) {
  std::string a = write("a.m", "foo bar foo baz foo\n");
  files_ = {a};
  GenericText* t = open(a);
  auto f = makeFind("foo");
  AllRows rows;
  f->setObserver(&rows);
  run(*f);
  ASSERT_EQ(f->numResults(), 3);
  // Ten characters before the first match, and the last match edited away.
  t->replaceCharactersInRange(HVMakeRange(0, 0), u"0123456789");
  // Position 26 is the third match after the shift, so its text no longer equals what was found.
  t->replaceCharactersInRange(HVMakeRange(26, 3), u"fox");
  std::vector<std::string> alerts;
  HVSetAlertHandler([&](const HVAlertRequest& r) {
    alerts.push_back(r.message);
    return HVAlertDefaultReturn;
  });
  EXPECT_EQ(f->replaceAllWithText("X"), 2);
  EXPECT_EQ(textOf(a), "0123456789X bar X baz fox\n");
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0], "Files have been modified since the time this search was performed.");
  // The question counts all three rows; the changed one is discovered only while replacing.
  EXPECT_EQ(alerts[1], "Replace 3 matches?");
  EXPECT_EQ(alerts[2], "Found \"fox\", not \"foo\", skipping replacement.");
  EXPECT_EQ(f->skippedRows(), 1);
}

TEST_F(FindTest, RegexReplaceSwapsGroupsAndIsUndoneInOneStep) {
  std::string a = write("a.m", "hello world\nbig cat\n");
  files_ = {a};
  GenericText* t = open(a);
  auto f = makeFind("\\([a-z]+\\) \\([a-z]+\\)", true);
  AllRows rows;
  f->setObserver(&rows);
  run(*f);
  ASSERT_EQ(f->numResults(), 2);
  EXPECT_EQ(f->replaceAllWithText("\\2 \\1"), 2);
  EXPECT_EQ(textOf(a), "world hello\ncat big\n");
  // A single undo has to bring back both lines.
  doc(a)->undo(t);
  EXPECT_EQ(textOf(a), "hello world\nbig cat\n");
}

TEST_F(FindTest, IgnoreCaseReplacesAMatchWhoseCaseChanged) {
  std::string a = write("a.m", "Foo\n");
  files_ = {a};
  GenericText* t = open(a);
  auto f = makeFind("foo", false, true);
  AllRows rows;
  f->setObserver(&rows);
  run(*f);
  // The text still matches when case is ignored, so unlike a real change it does not cause a skip.
  t->replaceCharactersInRange(HVMakeRange(0, 3), u"FOO");
  EXPECT_EQ(f->replaceAllWithText("bar"), 1);
  EXPECT_EQ(textOf(a), "bar\n");
}

TEST(FindResultSubstitution, ExpandsGroupReferences) {
  // Over "dog cat", group 0 is the whole text, group 1 "dog" and group 2 "cat".
  std::vector<std::pair<long, long>> g{{0, 7}, {0, 3}, {4, 7}};
  struct S {
    std::u16string in, out;
  } cases[] = {
      {u"\\2 \\1", u"cat dog"}, {u"\\&\\&", u"dog catdog cat"}, {u"\\9x", u"x"},
      {u"a\\\\b\\n", u"a\\bn"}, {u"end\\", u"end\\"},
  };
  for (auto& c : cases) EXPECT_EQ(FindResult::substituteReplacementString(c.in, u"dog cat", g), c.out);
  // No fixed limit on the expanded length.
  std::u16string many;
  for (int i = 0; i < 400; ++i) many += u"\\&";
  // 400 copies of the 7 characters of "dog cat".
  EXPECT_EQ(FindResult::substituteReplacementString(many, u"dog cat", g).size(), 2800u);
}

TEST_F(FindTest, EqualityIgnoresScope) {
  auto a = makeFind("x");
  FindInfo info;
  info.findText = "x";
  info.searchSubprojects = false;
  auto b = HVMake<Find>();
  b->initFromInfo(info, this, this, this);
  // Only the subproject setting was changed for b; a difference in ignoreCase, checked next, does
  // make two finds unequal.
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_FALSE(a->isEqual(*makeFind("x", false, true)));
}

}  // namespace
