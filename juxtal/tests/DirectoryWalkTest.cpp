/*
 * Builds small directory trees on disk, walks them with DirectoryDiffContents and checks the state
 * of each node in the result. L and R are the compared sides, X the ancestor and M the merge
 * directory. Files must be written before walk is called, which reads the trees to the end and
 * returns the contents; at then looks nodes up by their path within the trees. The later tests
 * cover filters, logging, cancelling from a delegate and the file set made for a single pair.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffSet.h"
#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/FileSet.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"

using namespace juxtal;
using jxtest::TempDir;

namespace {

class DirectoryWalkTest : public ::testing::Test {
 protected:
  // Runs on the calling thread with a null delegate, so nothing can cancel it. An unused ancestor
  // or merge directory is passed as an empty string.
  HVRef<DirectoryDiffContents> walk(bool withAncestor = false, const std::string& merge = "",
                                    WalkSettings settings = {}) {
    auto contents = HVMake<DirectoryDiffContents>(controller);
    const HVValue set = DiffController::dictionaryForFileA(dir.path("L"), dir.path("R"),
                                                           withAncestor ? dir.path("X") : std::string(), merge, "");
    contents->initFromFileSet(set, nullptr, settings);
    return contents;
  }
  // The node at a semi-path of the result tree.
  static FileDiffValue* at(const HVRef<DirectoryDiffContents>& c, const std::string& semi) {
    // Goes down one name per pass: for "d/same" it looks up "d", moves start to 2, looks up "same"
    // and sets start to the end. An empty path gives the root; a missing name, or a node without a
    // file table, gives null. The pointer belongs to the tree, so the caller must keep the
    // contents alive.
    FileDiffValue* node = c->fdv().get();
    std::size_t start = 0;
    while (node && start < semi.size()) {
      const std::size_t slash = semi.find('/', start);
      const std::string name = semi.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!node->files()) return nullptr;
      auto it = node->files()->find(name);
      node = it == node->files()->end() ? nullptr : it->second.get();
      start = slash == std::string::npos ? semi.size() : slash + 1;
    }
    return node;
  }
  void mkdir(const std::string& rel) { std::filesystem::create_directories(dir.path(rel)); }

  DiffController controller;
  TempDir dir;
};

}  // namespace

TEST_F(DirectoryWalkTest, StatesWithoutAncestor) {
  dir.write("L/a/x", "same\n");
  dir.write("R/a/x", "same\n");
  dir.write("R/b", "new\n");
  dir.write("L/c", "left\n");
  dir.write("L/d", "one\n");
  dir.write("R/d", "two\n");
  auto c = walk();
  ASSERT_TRUE(c->isInitialized());
  EXPECT_EQ(at(c, "b")->fileState(), kAddedOnRight);
  EXPECT_EQ(at(c, "a")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "a/x")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "c")->fileState(), kAddedOnLeft);
  EXPECT_EQ(at(c, "d")->fileState(), kModified);
  // A directory is modified as soon as something below it differs, even though "a" is identical.
  EXPECT_EQ(c->fdv()->fileState(), kModified);
  // The moved right entry hangs under the left tree now.
  EXPECT_EQ(at(c, "b")->semiPath(), "b");
  EXPECT_EQ(at(c, "a/x")->semiPath(), "a/x");
  EXPECT_EQ(at(c, "a/x")->directoryName(), "a");
  EXPECT_EQ(c->fdv()->fileName(), "");
}

TEST_F(DirectoryWalkTest, StatesAgainstAnAncestor) {
  dir.write("X/kept", "k\n");
  dir.write("L/kept", "k\n");       // removed on the right
  dir.write("R/back", "b\n");
  dir.write("X/back", "b\n");       // removed on the left
  dir.write("L/fresh", "f\n");      // added on the left
  dir.write("R/newer", "n\n");      // added on the right
  dir.write("X/m", "base\n");
  dir.write("L/m", "base\n");
  dir.write("R/m", "changed\n");    // modified on the right only
  // With an ancestor, a file found on one side only counts as removed from the other if the
  // ancestor has it and as added if not. So "kept" was removed on the right, while "fresh" was
  // added on the left.
  auto c = walk(true);
  EXPECT_EQ(at(c, "kept")->fileState(), kRemovedOnRight);
  EXPECT_EQ(at(c, "back")->fileState(), kRemovedOnLeft);
  EXPECT_EQ(at(c, "fresh")->fileState(), kAddedOnLeft);
  EXPECT_EQ(at(c, "newer")->fileState(), kAddedOnRight);
  FileDiffValue* m = at(c, "m");
  EXPECT_EQ(m->fileState(), kModified);
  EXPECT_TRUE(m->leftSameAsAncestor());
  EXPECT_FALSE(m->riteSameAsAncestor());
  // The argument matters: m equals the ancestor on the left and differs on the right, yet counts
  // only when true is passed. A removal on the right counts as well, an addition on the left does
  // not.
  EXPECT_TRUE(m->changesOnlyOnRight(true));
  EXPECT_FALSE(m->changesOnlyOnRight(false));
  EXPECT_TRUE(at(c, "kept")->changesOnlyOnRight(true));
  EXPECT_FALSE(at(c, "fresh")->changesOnlyOnRight(true));
}

TEST_F(DirectoryWalkTest, DirectoryAgainstFileAndIgnoredNames) {
  dir.write("L/both/inner", "i\n");
  dir.write("R/both", "a file\n");
  // Each pair differs in content, so a name that was not ignored would have a node. The test looks
  // for missing nodes, not for a state.
  for (const char* name : {"x.o", "x~", "a.out", ".nfs0001", "tags", "keep.c"}) {
    dir.write(std::string("L/") + name, "1\n");
    dir.write(std::string("R/") + name, "2\n");
  }
  auto c = walk();
  EXPECT_EQ(at(c, "both")->fileState(), kModified);
  EXPECT_TRUE(at(c, "keep.c"));
  for (const char* name : {"x.o", "x~", "a.out", ".nfs0001", "tags"}) EXPECT_FALSE(at(c, name)) << name;
  // The patterns are those handed to the walk.
  auto none = walk(false, "", WalkSettings{"", false});
  EXPECT_TRUE(at(none, "x.o"));
}

TEST_F(DirectoryWalkTest, LinksAndHardLinks) {
  mkdir("L");
  mkdir("R");
  // These targets do not exist, so such links can only be compared by the path they hold.
  ASSERT_EQ(symlink("/no/such/target", dir.path("L/ln").c_str()), 0);
  ASSERT_EQ(symlink("/no/such/target", dir.path("R/ln").c_str()), 0);
  ASSERT_EQ(symlink("/other/target", dir.path("R/ln2").c_str()), 0);
  ASSERT_EQ(symlink("/no/such/target", dir.path("L/ln2").c_str()), 0);
  dir.write("target", "contents\n");
  // A link on one side and a plain file on the other, with equal contents: by default the link is
  // followed and the two are identical.
  ASSERT_EQ(symlink(dir.path("target").c_str(), dir.path("L/tofile").c_str()), 0);
  dir.write("R/tofile", "contents\n");
  // A pipe hard-linked into both trees cannot be read: only its identity tells.
  ASSERT_EQ(mkfifo(dir.path("L/fifo").c_str(), 0600), 0);
  ASSERT_EQ(link(dir.path("L/fifo").c_str(), dir.path("R/fifo").c_str()), 0);

  auto c = walk();
  EXPECT_TRUE(at(c, "ln")->isSymlink());
  EXPECT_EQ(at(c, "ln")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "ln2")->fileState(), kModified);
  EXPECT_EQ(at(c, "tofile")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "fifo")->fileState(), kIdentical);

  // The second setting stops a link from matching a plain file, whatever it leads to.
  auto strict = walk(false, "", WalkSettings{"", true});
  EXPECT_EQ(at(strict, "tofile")->fileState(), kModified);
}

TEST_F(DirectoryWalkTest, UnreadableEntriesCompareAsDifferentAndAreLogged) {
  mkdir("L");
  dir.write("R/gone", "here\n");
  // The link leads nowhere, so the left entry is listed but has no contents to read.
  ASSERT_EQ(symlink(dir.path("missing").c_str(), dir.path("L/gone").c_str()), 0);
  std::vector<std::string> lines;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { lines.push_back(l); });
  auto c = walk();
  // The old sink goes back before the first ASSERT, which could return from the test while the log
  // still pointed to the local vector.
  HVSetLogSink(old);
  EXPECT_EQ(at(c, "gone")->fileState(), kModified);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("File '" + dir.path("L/gone") + "' is unreadable or was deleted."), std::string::npos);
}

TEST_F(DirectoryWalkTest, FilterWithApplyHidesDifferences) {
  // The filter turns lower case into capitals, so both a.up files read HELLO and compare as equal.
  // It is tied to the extension "up", so the same texts in b.txt still differ.
  const std::string upper = dir.script("bin/upper", "tr '[:lower:]' '[:upper:]' < \"$1\"\n");
  controller.setConversionPrograms(HVValue::makeArray({HVValue::makeDictionary(
      {{"Extension", "up"}, {"Filter", upper + " $(FILE)"}, {"Display", "1"}, {"Apply", "1"}})}));
  dir.write("L/a.up", "hello\n");
  dir.write("R/a.up", "HELLO\n");
  dir.write("L/b.txt", "hello\n");
  dir.write("R/b.txt", "HELLO\n");
  HVRef<DirectoryDiffContents> c;
  std::thread worker([&] { c = walk(); });  // filters run on the walk's thread
  // The worker assigns c, so it must have finished before c is read.
  worker.join();
  EXPECT_EQ(at(c, "a.up")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "b.txt")->fileState(), kModified);
  EXPECT_TRUE(c->temporaryFiles().paths().empty());  // the outputs are gone after the walk
}

TEST_F(DirectoryWalkTest, WhatIsAlreadyMerged) {
  dir.write("L/d/same", "s\n");
  dir.write("R/d/same", "s\n");
  dir.write("M/d/same", "s\n");
  dir.write("L/e/same", "s\n");
  dir.write("R/e/same", "s\n");
  dir.write("L/e/diff", "1\n");
  dir.write("R/e/diff", "2\n");
  dir.write("M/e/same", "s\n");
  dir.write("L/f", "f\n");
  dir.write("R/f", "f\n");  // no counterpart in M
  mkdir("L/empty");
  mkdir("R/empty");
  mkdir("M/empty");
  // A directory counts as merged only if all it holds is merged: "e" fails through e/diff, while
  // "empty" holds nothing that could fail. "f" is the same on both sides but has no counterpart in
  // M.
  auto c = walk(false, dir.path("M"));
  EXPECT_TRUE(at(c, "d/same")->isMerged());
  EXPECT_TRUE(at(c, "d")->isMerged());
  EXPECT_TRUE(at(c, "e/same")->isMerged());
  EXPECT_FALSE(at(c, "e/diff")->isMerged());
  EXPECT_FALSE(at(c, "e")->isMerged());
  EXPECT_FALSE(at(c, "f")->isMerged());
  EXPECT_TRUE(at(c, "empty")->isMerged());
}

TEST_F(DirectoryWalkTest, FileSetOfAPairAndWhoWrites) {
  dir.write("L/sub/f", "1\n");
  dir.write("R/sub/f", "2\n");
  auto contents = HVMake<DirectoryDiffContents>(controller);
  HVValue set = DiffController::dictionaryForFileA(dir.path("L"), dir.path("R"), dir.path("X"), std::string(), " -i ");
  mkdir("X");
  contents->initFromFileSet(set, nullptr, {});
  FileDiffValue* f = at(contents, "sub/f");
  const HVValue pair = contents->fileSetWithFDV(*f);
  EXPECT_EQ(entryName(pair, "fileA"), dir.path("L/sub/f"));
  // The ancestor's path comes from the node's place in the tree, not from the disk: X exists but
  // holds no sub/f, which is why opening the pair asks about it below.
  EXPECT_EQ(entryName(pair, "ancestor"), dir.path("X/sub/f"));
  // With no merge directory the entry is there but is an empty dictionary.
  EXPECT_EQ(pair.get("merge"), HVValue::makeDictionary());
  EXPECT_EQ(pair.get("flags").stringValue(), " -i ");
  // The pair refers to its node weakly, so a file set does not keep the tree alive.
  EXPECT_EQ(pair.get("FDV").objectAs<WeakReference>()->target().get(), f);
  EXPECT_EQ(f->directoryDiffContents().get(), contents.get());
  EXPECT_FALSE(f->isDirectory());
  EXPECT_TRUE(at(contents, "sub")->isDirectory());
  EXPECT_EQ(contents->fileManager()->className(), "FileWriter");
  jxtest::AlertRecorder alerts;  // the ancestor has no such file: compare anyway
  auto pairDiff = f->diffSet();
  ASSERT_TRUE(pairDiff);
  EXPECT_EQ(alerts.alerts.at(0).message, "Unable to find ancestor file: " + dir.path("X/sub/f"));
  EXPECT_EQ(pairDiff->count(), 1u);
}

TEST_F(DirectoryWalkTest, CancelStopsAtTheNextNode) {
  // Fifty files in five directories on each side need far more than 20 checks, so the cancel falls
  // in the middle of the walk.
  for (int i = 0; i < 50; ++i) {
    dir.write("L/d" + std::to_string(i % 5) + "/f" + std::to_string(i), "x\n");
    dir.write("R/d" + std::to_string(i % 5) + "/f" + std::to_string(i), "x\n");
  }
  // Cancels after a fixed number of checks, as a Cancel press would between two nodes.
  class CancelAfter : public DirectoryWalkDelegate {
   public:
    explicit CancelAfter(int n) : left_(n) {}
    // Counts down and answers true once the count is below zero: from 20, the first 20 checks pass
    // and the 21st cancels.
    bool currentOperationCanceled() const override { return --left_ < 0; }
    // Mutable because the check is const, atomic because two readers may call it at once.
    mutable std::atomic<int> left_;
  } delegate(20);
  auto contents = HVMake<DirectoryDiffContents>(controller);
  const HVValue set = DiffController::dictionaryForFileA(dir.path("L"), dir.path("R"), std::string(), std::string(), "");
  std::string caught;
  std::thread worker([&] {
    // The exception must be caught on the worker itself; one that left the thread's function would
    // end the process.
    try {
      contents->initFromFileSet(set, &delegate, {});
    } catch (const HVException& e) {
      caught = e.name() + ": " + e.reason();
    }
  });
  worker.join();
  EXPECT_EQ(caught, "CancelInitialization: Cancel button was pressed.");
  EXPECT_FALSE(contents->isInitialized());
  // The two trees are read side by side: each reader stops at its next
  // check, not one check more.
  EXPECT_GE(delegate.left_.load(), -2);
  EXPECT_LE(delegate.left_.load(), -1);

  CancelFlag flag;
  flag.cancel();
  // A flag raised beforehand cancels at once and stays raised until reset. The same contents
  // object then completes a walk, so a cancelled one leaves it usable.
  EXPECT_THROW(contents->initFromFileSet(set, &flag, {}), HVException);
  flag.reset();
  contents->initFromFileSet(set, &flag, {});
  EXPECT_TRUE(contents->isInitialized());
}

TEST(FileDiffValue, NodeMissingFromItsParentIsAnInternalError) {
  auto parent = HVMake<FileDiffValue>();
  auto stray = HVMake<FileDiffValue>();
  // Gives stray a parent whose file table does not list it. A node's name comes from that table,
  // so the lookup has no answer and raises, while a node without a parent is a root with an empty
  // name.
  stray->installDirectoryPointer(parent.get());
  EXPECT_THROW(stray->fileName(), HVException);
  EXPECT_EQ(parent->fileName(), "");
  EXPECT_TRUE(stray->isAtomic());
  EXPECT_FALSE(stray->changesOnlyOnRight(true));  // state 0
}

TEST_F(DirectoryWalkTest, SizesDecideOnlyWhereNoFilterDecidesWhatIsCompared) {
  // Different sizes: different, without a filter; a filter that keeps the
  // first character of each line makes these two equal.
  dir.write("L/plain.txt", "ab\n");
  dir.write("R/plain.txt", "abc\n");
  dir.write("L/filtered.t", "ab\n");
  dir.write("R/filtered.t", "abc\n");
  dir.write("L/same.txt", "abc\n");
  dir.write("R/same.txt", "abc\n");
  HVValue table = DiffController::defaultFilters();
  // Cut to one character, "ab" and "abc" both become "a", so a walk that trusted the sizes of 3
  // and 4 bytes would be wrong here. Display is off, which shows that Apply alone makes the filter
  // count in the comparison.
  table.append(HVValue::makeDictionary({{"Extension", "t"}, {"Filter", "/usr/bin/cut -c1 $(FILE)"}, {"Display", "0"}, {"Apply", "1"}}));
  controller.setConversionPrograms(table);
  auto c = walk();
  ASSERT_TRUE(c->isInitialized());
  EXPECT_EQ(at(c, "plain.txt")->fileState(), kModified);
  EXPECT_EQ(at(c, "filtered.t")->fileState(), kIdentical);
  EXPECT_EQ(at(c, "same.txt")->fileState(), kIdentical);
}
