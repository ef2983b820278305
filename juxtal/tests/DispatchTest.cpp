/*
 * Follows a comparison request from the set of paths to the opened window. pair() builds the set,
 * DiffController checks and completes it, directly or through its service object, and FakeUI
 * records each opened set for the test to inspect. Refused requests show up as a false result plus
 * an alert or a line on stdout. gtest builds a new fixture for each test, so no opened windows
 * carry over. The last test leaves the controller out and checks FileWriter against real files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "TestSupport.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "juxtal/FileWriter.h"

using namespace juxtal;
using jxtest::AlertRecorder;
using jxtest::FakeUI;
using jxtest::TempDir;

namespace {

// File operations report success without touching the disk, so the one thing a test can observe
// here is how often comparisonDidEnd arrived.
class RecordingDelegate : public JuxtalCopyProtocol {
 public:
  int ended = 0;
  bool createDirectoryAtPath(const std::string&) override { return true; }
  bool writeData(const HVData&, const std::string&) override { return true; }
  bool removeFileAtPath(const std::string&) override { return true; }
  bool copyPath(const std::string&, const std::string&) override { return true; }
  void comparisonDidEnd(const HVValue&) override { ++ended; }
};

class DispatchTest : public ::testing::Test {
 protected:
  // The body runs after all members are constructed, so ui already exists when its address is
  // handed over.
  DispatchTest() { controller.setUI(&ui); }
  DiffController controller;
  FakeUI ui;
  TempDir dir;
};

// Passes empty strings, not nullopt, for the optional arguments;
// EmptyAncestorAndMergeCountAsAbsent pins down that such a set has neither ancestor nor merge.
HVValue pair(const std::string& a, const std::string& b) {
  return DiffController::dictionaryForFileA(a, b, std::string(), std::string(), std::string());
}

}  // namespace

TEST_F(DispatchTest, BothSidesMustExist) {
  AlertRecorder alerts;
  const auto a = dir.write("a", "x\n");
  EXPECT_FALSE(controller.doDiffForFileSet(pair(a, dir.path("missing"))));
  // ASSERT stops the test here, because indexing alerts[0] in an empty vector would be undefined.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].title, "Juxtal");
  EXPECT_EQ(alerts.alerts[0].message, "In order to compare files both the left and right files must exist.");
  EXPECT_TRUE(ui.opened.empty());
  // A link whose target is missing does not exist either.
  ASSERT_EQ(symlink(dir.path("nowhere").c_str(), dir.path("dangling").c_str()), 0);
  HVValue set = pair(a, dir.path("dangling"));
  // Setting this key to "no" still turns link expansion off, as LinksAreResolvedUnlessAskedNotTo
  // shows, so the existence check gets the link's own path and must notice that its target is
  // missing.
  set.set(keys::kDoNotExpandSymbolicLinks, "no");
  EXPECT_FALSE(controller.doDiffForFileSet(set));
  // The recorder accumulates: one alert from each of the two refused requests.
  EXPECT_EQ(alerts.alerts.size(), 2u);
}

TEST_F(DispatchTest, KindOfComparison) {
  std::filesystem::create_directories(dir.path("d1"));
  std::filesystem::create_directories(dir.path("d2"));
  const auto f = dir.write("f", "x\n");
  struct Case {
    std::string a, b, kind;
  };
  // Only two directories give a directory comparison. A directory against a file falls back to a
  // file comparison, and comparing a file with itself is accepted.
  const Case cases[] = {{dir.path("d1"), dir.path("d2"), "directory"},
                        {dir.path("d1"), f, "file"},
                        {f, f, "file"}};
  for (const auto& c : cases) {
    // FakeUI appends to opened, so without clearing it the size check and index 0 would refer to
    // earlier cases.
    ui.opened.clear();
    EXPECT_TRUE(controller.doDiffForFileSet(pair(c.a, c.b)));
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(ui.opened[0].kind, c.kind);
    // Completed on the way: the directory window's toggles.
    EXPECT_EQ(ui.opened[0].set.get("InitialViewParameters").get("Added/Deleted").stringValue(), "NO");
  }
}

TEST_F(DispatchTest, LinksAreResolvedUnlessAskedNotTo) {
  const auto f = dir.write("real", "x\n"), g = dir.write("other", "y\n");
  ASSERT_EQ(symlink(f.c_str(), dir.path("link").c_str()), 0);
  controller.doDiffForFileSet(pair(dir.path("link"), g));
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(entryName(ui.opened[0].set, "fileA"), f);

  HVValue set = pair(dir.path("link"), g);
  set.set(keys::kDoNotExpandSymbolicLinks, "no");
  controller.doDiffForFileSet(set);
  // opened is not cleared between the two requests, so the second set sits at index 1.
  ASSERT_EQ(ui.opened.size(), 2u);
  EXPECT_EQ(entryName(ui.opened[1].set, "fileA"), dir.path("link"));
}

TEST_F(DispatchTest, InterfaceThatCannotLoadOpensNothing) {
  const auto f = dir.write("f", "x\n");
  ui.loads = false;
  // Capturing has to begin before the request, since the failure is reported on stdout and not
  // through an alert.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(controller.doDiffForFileSet(pair(f, f)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "diff.app: couldn't load gxf file\n");
}

TEST_F(DispatchTest, ServiceCopiesTheSetAndAddsTheDelegate) {
  const auto a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  auto service = controller.serviceObject();
  EXPECT_EQ(service.get(), controller.serviceObject().get());  // one per process
  const HVValue sent = pair(a, b);
  // Kept to prove that the service leaves the caller's set alone even though the opened set gains
  // a delegate.
  const HVValue before = sent;
  auto delegate = HVMake<RecordingDelegate>();
  service->doDiffForFileSet(sent, delegate);
  EXPECT_EQ(sent, before);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(DiffControllerInterface::copyDelegateOf(ui.opened[0].set).get(), delegate.get());
  // The delegate is found through the set itself, so the count rises on the very object that was
  // passed in.
  DiffControllerInterface::comparisonDidEnd(ui.opened[0].set);
  EXPECT_EQ(delegate->ended, 1);

  service->doDiffForFileSet(sent, nullptr);
  ASSERT_EQ(ui.opened.size(), 2u);
  // A null delegate leaves the key out altogether instead of storing an empty value under it.
  EXPECT_FALSE(hasKey(ui.opened[1].set, "CopyDelegate"));
}

TEST_F(DispatchTest, SetsFromOtherProcessesLoseInternalKeys) {
  const auto a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  HVValue sent = pair(a, b);
  sent.set("allowMerge", "no");
  sent.set("DoNotApplyFilters", "no");
  sent.set("FDV", HVValue(HVMake<HVObject>()));
  sent.set("DirectoryDiff", HVValue(HVMake<HVObject>()));
  sent.set("CopyDelegate", HVValue(HVRef<HVObject>(HVMake<RecordingDelegate>())));
  // Indexing reaches the nested dictionary in place, so these two calls change sent and not a
  // copy.
  sent["fileA"].set("contents", "not what is on disk");
  sent["fileA"].set("displayName", "autosave");
  controller.serviceObject()->doDiffForFileSet(sent, nullptr);
  ASSERT_EQ(ui.opened.size(), 1u);
  const HVValue& got = ui.opened[0].set;
  for (const char* key : {"allowMerge", "DoNotApplyFilters", "FDV", "DirectoryDiff", "CopyDelegate"})
    EXPECT_FALSE(hasKey(got, key)) << key;
  EXPECT_FALSE(got.get("fileA").find("contents"));
  // Stripping is selective: contents is dropped from the file entry while displayName in the same
  // entry survives.
  EXPECT_EQ(got.get("fileA").get("displayName").stringValue(), "autosave");
  EXPECT_EQ(entryName(got, "fileA"), a);  // the file itself is compared
}

TEST_F(DispatchTest, EmptyAncestorAndMergeCountAsAbsent) {
  const auto a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  const HVValue set = pair(a, b);
  EXPECT_FALSE(entryPresent(set, "ancestor"));
  EXPECT_FALSE(entryPresent(set, "merge"));
  EXPECT_TRUE(controller.doDiffForFileSet(set));
}

TEST(FileWriter, WritesAtomicallyAndMakesParents) {
  TempDir dir;
  auto w = FileWriter::shared();
  EXPECT_EQ(w.get(), FileWriter::shared().get());
  const std::string target = dir.path("deep/er/file");
  // The length 7 is six letters plus the newline, without the terminating null. Neither deep nor
  // deep/er exists yet, so the write has to create both.
  ASSERT_TRUE(w->writeData(HVData("merged\n", 7), target));
  EXPECT_EQ(jxtest::readAll(target), "merged\n");
  // The source is a directory, so the copy must be recursive and must also create the missing
  // parent copy/of.
  ASSERT_TRUE(w->copyPath(dir.path("deep"), dir.path("copy/of/deep")));
  EXPECT_EQ(jxtest::readAll(dir.path("copy/of/deep/er/file")), "merged\n");
  // Removal takes a directory that still has content, not just single files.
  EXPECT_TRUE(w->removeFileAtPath(dir.path("copy")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("copy")));
  EXPECT_FALSE(w->copyPath(dir.path("none"), dir.path("x")));
  EXPECT_TRUE(directoryExistsOrCreate(dir.path("a/b/c")));
  EXPECT_FALSE(directoryExistsOrCreate(target + "/sub"));  // a file is in the way
  // Nothing is left beside the file.
  int entries = 0;
  // The one entry is the target itself; a temporary left over from the write would make it two.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path("deep/er"))) ++entries;
  EXPECT_EQ(entries, 1);
}
