/*
 * Tests argument parsing, the launch and retry sequence and the copy delegate without starting
 * Juxtal. Requests made through run pass through TestLink to a real DiffController in this
 * process, whose UI is a fake that records the file sets it is asked to open. TestLink counts
 * sends and pauses instead of sleeping, so the retry timing is checked at once. Real files in a
 * temporary directory back the path checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Juxtreq.h"
#include "juxtal/ComparisonUI.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "plinthar/HVLog.h"
#include "testsupport/HVTestLog.h"

namespace {

// A fresh directory for one test, removed with all its contents when the object goes out of scope,
// also when an ASSERT leaves the test early.
class Dir {
 public:
  Dir() {
    std::string t = (std::filesystem::temp_directory_path() / "juxtreq-XXXXXX").string();
    // mkdtemp replaces the six X in t itself, so it needs a writable buffer.
    path_ = mkdtemp(t.data());
  }
  ~Dir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& rel, const std::string& text = "x\n") const {
    const std::string p = path_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the caller gets the path.
    std::ofstream(p) << text;
    return p;
  }
  std::string path(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Records each file set instead of showing it. Directory and file comparisons land in the same
// list, so a test sees how many were opened but not of which kind.
class FakeUI : public juxtal::ComparisonUI {
 public:
  std::vector<HVValue> opened;
  OpenResult openDirectoryComparison(const HVValue& s) override { return open(s); }
  OpenResult openFileComparison(const HVValue& s) override { return open(s); }

 private:
  OpenResult open(const HVValue& s) {
    opened.push_back(s);
    return {true, HVMake<HVObject>()};
  }
};

// A comparison service in this process, which registers only after a
// number of tries (as Juxtal does while it starts).
class TestLink : public juxtreq::ServiceLink {
 public:
  TestLink() { controller.setUI(&ui); }
  bool sendRequest(const HVValue& set, const HVRef<CopyDelegate>& delegate) override {
    ++sends;
    // Until Juxtal is launched and enough pauses have gone by, the answer is just running and
    // nothing reaches the controller. With registerAfter 5 the sends after pauses 1 to 4 fail, and
    // the one after the fifth gets through because 5 > 5 is false.
    if (!launched || registerAfter > pauses) return running;
    controller.serviceObject()->doDiffForFileSet(set, delegate);
    return true;
  }
  bool launchJuxtal() override {
    // A failed launch leaves launched false, so later sends would not get through either.
    launched = launchWorks;
    return launchWorks;
  }
  void pause(double seconds) override {
    EXPECT_EQ(seconds, 1.0);
    ++pauses;
  }
  // Stands in for the wait: it ends the comparison itself and returns. The file set recorded last
  // leads back to this delegate, so a request must have been delivered before.
  void serve(CopyDelegate& delegate) override {
    served = true;
    EXPECT_FALSE(delegate.comparisonEnded());
    // The comparison window closes.
    juxtal::DiffControllerInterface::comparisonDidEnd(ui.opened.back());
    EXPECT_TRUE(delegate.comparisonEnded());
  }

  juxtal::DiffController controller;
  FakeUI ui;
  bool running = false, launchWorks = true, launched = false, served = false;
  int registerAfter = 0, sends = 0, pauses = 0;
};

// The lines logged, each ended by "|" instead of its line end.
std::string all(const HVTestLogCapture& log) {
  std::string s;
  for (auto l : log.lines) {
    // The empty test comes first because back() needs at least one character.
    if (!l.empty() && l.back() == '\n') l.pop_back();
    s += l + "|";
  }
  return s;
}

}  // namespace

TEST(Juxtreq, DeliversTheRequestToARunningService) {
  Dir d;
  TestLink link;
  // Both are needed to model a service that is already there: launched lets the first send
  // through, as registerAfter and pauses are both 0.
  link.running = link.launched = true;
  const auto a = d.file("a.c"), b = d.file("b.c");
  EXPECT_EQ(juxtreq::run({a, b, "-merge", d.path("out.c")}, link), 0);
  ASSERT_EQ(link.ui.opened.size(), 1u);
  const HVValue& set = link.ui.opened[0];
  EXPECT_EQ(juxtal::entryName(set, "fileA"), a);
  EXPECT_EQ(juxtal::entryName(set, "merge"), d.path("out.c"));  // need not exist
  EXPECT_EQ(set.get("flags").stringValue(), "");
  // Without -wait run passes a null delegate, and the set then has no such key.
  EXPECT_FALSE(juxtal::hasKey(set, "CopyDelegate"));
  EXPECT_EQ(juxtreq::requestFor({a, b, "", "", false}).get("ancestor"), HVValue::makeDictionary({{"name", ""}}));
}

// The directory on the right is replaced by the file of the same name inside it only if that file
// exists: dir becomes dir/a.c, while other, which holds just b.c, stays a directory.
TEST(Juxtreq, FileAgainstDirectory) {
  Dir d;
  const auto a = d.file("a.c");
  d.file("dir/a.c");
  d.file("other/b.c");
  juxtreq::Arguments args;
  ASSERT_EQ(juxtreq::parseArguments({a, d.path("dir")}, args), -1);
  EXPECT_EQ(args.right, d.path("dir/a.c"));
  juxtreq::Arguments none;
  ASSERT_EQ(juxtreq::parseArguments({a, d.path("other")}, none), -1);
  EXPECT_EQ(none.right, d.path("other"));
}

TEST(Juxtreq, RelativePathsBecomeAbsolute) {
  Dir d;
  d.file("rel/a"), d.file("rel/b");
  std::filesystem::create_directory_symlink(d.path("rel"), d.path("via"));
  const auto cwd = std::filesystem::current_path();
  // The current directory is entered through the symlink via, so the expected path under rel shows
  // that symlinks are resolved and not merely that the directory is put in front.
  std::filesystem::current_path(d.path("via"));
  juxtreq::Arguments args;
  const int status = juxtreq::parseArguments({"a", "-wait", "b"}, args);
  // Restored before any ASSERT can return, as the current directory is shared by the whole process
  // and Dir is about to delete this one.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(status, -1);
  EXPECT_EQ(args.left, std::filesystem::canonical(d.path("rel/a")).string());
  EXPECT_TRUE(args.wait);
}

TEST(Juxtreq, ArgumentErrors) {
  Dir d;
  const auto a = d.file("a"), b = d.file("b"), c = d.file("c");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string logged;
  };
  const Case cases[] = {
      {{a, b, c}, 3, "too many arguments|" + std::string(juxtreq::kUsage) + "|"},
      {{a}, 3, "too few arguments|" + std::string(juxtreq::kUsage) + "|"},
      {{}, 3, "too few arguments|" + std::string(juxtreq::kUsage) + "|"},
      {{a, d.path("nope")}, 1, d.path("nope") + " does not exist|"},
      {{a, b, "-ancestor", d.path("gone")}, 1, d.path("gone") + " does not exist|"},
      {{a, b, "-ancestor"}, 3, "-ancestor needs a file name|" + std::string(juxtreq::kUsage) + "|"},
  };
  // The link would deliver at once, so a send count of 0 shows that the arguments alone stopped
  // the run.
  for (const auto& c : cases) {
    TestLink link;
    link.running = link.launched = true;
    HVTestLogCapture log;
    EXPECT_EQ(juxtreq::run(c.args, link), c.status) << all(log);
    EXPECT_EQ(all(log), c.logged);
    EXPECT_EQ(link.sends, 0);  // nothing is sent
  }
}

TEST(Juxtreq, LaunchesJuxtalAndRetries) {
  Dir d;
  const auto a = d.file("a"), b = d.file("b");
  {
    TestLink link;
    link.registerAfter = 5;  // registers while the fifth second passes
    EXPECT_EQ(juxtreq::run({a, b}, link), 0);
    // Six sends in all: the one before the launch and one after each pause.
    EXPECT_EQ(link.pauses, 5);
    EXPECT_EQ(link.ui.opened.size(), 1u);
  }
  {
    TestLink link;
    // More than the 12 pauses run allows, so the service never registers in time.
    link.registerAfter = 100;
    HVTestLogCapture log;
    EXPECT_EQ(juxtreq::run({a, b}, link), 1);
    EXPECT_EQ(link.pauses, 12);
    EXPECT_EQ(all(log), "Couldn't connect to Juxtal|");
  }
  {
    TestLink link;
    link.launchWorks = false;
    HVTestLogCapture log;
    EXPECT_EQ(juxtreq::run({a, b}, link), 2);
    EXPECT_EQ(all(log), "Couldn't launch Juxtal|");
  }
}

TEST(Juxtreq, WaitPassesADelegateAndEndsWithTheComparison) {
  Dir d;
  const auto a = d.file("a"), b = d.file("b");
  TestLink link;
  link.running = link.launched = true;
  EXPECT_EQ(juxtreq::run({a, b, "-wait"}, link), 0);
  EXPECT_TRUE(link.served);
  ASSERT_EQ(link.ui.opened.size(), 1u);
  // The delegate is still reachable through the recorded set after run has returned and dropped
  // its own reference.
  HVRef<juxtal::JuxtalCopyProtocol> delegate = juxtal::DiffControllerInterface::copyDelegateOf(link.ui.opened[0]);
  ASSERT_TRUE(delegate);
  EXPECT_EQ(delegate->className(), "CopyDelegate");
}

TEST(CopyDelegate, WritesCopiesAndRemoves) {
  Dir d;
  CopyDelegate delegate;
  // Neither new nor new/dir exists yet, so writeData has to create the parents.
  ASSERT_TRUE(delegate.writeData(HVData("m\n", 2), d.path("new/dir/merged")));
  std::ifstream in(d.path("new/dir/merged"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "m\n");
  EXPECT_TRUE(delegate.copyPath(d.path("new"), d.path("copy/new")));
  EXPECT_TRUE(std::filesystem::exists(d.path("copy/new/dir/merged")));
  EXPECT_FALSE(delegate.copyPath(d.path("missing"), d.path("x")));
  // A destination that exists is refused rather than merged into or overwritten.
  EXPECT_FALSE(delegate.copyPath(d.path("new"), d.path("copy/new")));  // already there
  // copy still holds new/dir/merged, so the removal must take a whole tree.
  EXPECT_TRUE(delegate.removeFileAtPath(d.path("copy")));
  EXPECT_TRUE(delegate.createDirectoryAtPath(d.path("made")));
}
