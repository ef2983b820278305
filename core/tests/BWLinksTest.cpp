// The links to Juxtal and Glassan against stand-in services registered in
// the test's own name directory.
#include <gtest/gtest.h>

#include "AlertAnswerer.h"
#include "BrimworkTestSupport.h"
#include "core/BWGlassanLink.h"
#include "core/BWJuxtalLink.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalService.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

namespace {

// Juxtal's comparison service as the link sees it: it keeps each request.
class StandInJuxtal : public HVObject {
  HV_CLASS(StandInJuxtal, HVObject)
 public:
  // One request as it arrived: the file set, the proxy through which the link is told of the end,
  // and the text fileB held at that moment.
  struct Request {
    HVValue set;
    HVRef<HVDistantObject> delegate;
    std::string fileBContents;
  };
  std::vector<Request> requests;
  // The second argument may be something other than an object, in which case delegate stays null.
  // The contents are kept here because the link deletes its copy once the comparison ends, so a
  // later read would find nothing.
  void doDiff(const HVValue& args) {
    Request r;
    r.set = args.at(0);
    if (args.at(1).isObject()) r.delegate = HVCast<HVDistantObject>(args.at(1).object());
    // Juxtal reads the files when the request comes.
    if (auto data = HVFileManager::defaultManager().contentsAtPath(juxtal::entryName(r.set, "fileB")))
      r.fileBContents.assign(reinterpret_cast<const char*>(data->data()), data->size());
    requests.push_back(std::move(r));
  }
  // Sends back the same set that came with the request, which tells the link which comparison
  // ended. It is one-way, so the link acts only when the run loop next delivers the message.
  // Request i must have come with a delegate.
  void end(std::size_t i) { requests.at(i).delegate->sendOneWay(HVSelector("comparisonDidEnd:"), requests[i].set); }
};
HV_CLASS_DEFINE(StandInJuxtal, {"doDiffForFileSet:copyDelegate:", HVMethodOf(&StandInJuxtal::doDiff)})

class JuxtalLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.setPause([this](double) {
      ++pauses;
      if (pauses == registerAfter) startJuxtal();
    });
    link.setLauncher([this] {
      ++launches;
      return launchable;
    });
  }
  void TearDown() override {
    if (service) service->invalidate();
  }
  // The name must be registered before the link looks for it; tests call this first, or let a
  // pause do it. The ASSERT leaves only this helper, not the test that called it.
  void startJuxtal() {
    juxtal_ = HVMake<StandInJuxtal>();
    service = HVMake<HVConnection>();
    service->setRootObject(juxtal_, &juxtal::juxtalRequestProtocol());
    ASSERT_TRUE(service->registerName(juxtal::kServiceName));
  }
  bool receive(std::size_t n) {
    return HVRunLoop::currentRunLoop()->runUntil([&] { return juxtal_ && juxtal_->requests.size() >= n; }, 5);
  }
  static bool exists(const std::string& path) { return HVFileManager::defaultManager().fileExistsAtPath(path); }

  // Declared first so that the private name directory is in place before the link and services
  // exist, and is taken down only after they are destroyed.
  BrimworkFixture fixture;
  AlertAnswerer alerts;
  BWJuxtalLink link;
  HVRef<StandInJuxtal> juxtal_;
  HVRef<HVConnection> service;
  int pauses = 0, launches = 0, registerAfter = -1;
  bool launchable = true;
};

TEST_F(JuxtalLinkTest, AutosaveComparisonAsksARunningJuxtal) {
  startJuxtal();
  ASSERT_TRUE(link.doJuxtalForFile("/src/a.c", "/src/@a.c@"));
  ASSERT_TRUE(receive(1));
  const HVValue& set = juxtal_->requests[0].set;
  EXPECT_EQ(juxtal::entryName(set, "fileA"), "/src/a.c");
  EXPECT_EQ(juxtal::entryName(set, "fileB"), "/src/@a.c@");
  EXPECT_EQ(set.dictionary().at("fileB").dictionary().at("displayName").string(), "autosave");
  // The merge result is aimed at the real file, not at the autosave copy.
  EXPECT_EQ(juxtal::entryName(set, "merge"), "/src/a.c");
  EXPECT_EQ(launches, 0);
  EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(JuxtalLinkTest, AJuxtalThatStartsSlowlyIsAskedAgain) {
  registerAfter = 4;
  ASSERT_TRUE(link.doJuxtalForFile("/src/a.c", "/src/@a.c@"));
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(pauses, 4);
  EXPECT_TRUE(receive(1));
  EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(JuxtalLinkTest, NoJuxtalIsReported) {
  // When the launch itself fails there is nothing to wait for, so no pause is made. When it
  // succeeds but the name never appears, the link gives up after 12 pauses. Both cases end in a
  // single alert.
  const struct {
    bool launchable;
    int pauses;
  } cases[] = {{false, 0}, {true, 12}};
  for (const auto& c : cases) {
    launchable = c.launchable;
    pauses = 0;
    alerts.asked.clear();
    EXPECT_FALSE(link.doJuxtalForFile("/src/a.c", "/src/@a.c@"));
    EXPECT_EQ(pauses, c.pauses);
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message, "Unable to communicate with Juxtal.");
    EXPECT_EQ(alerts.asked[0].defaultButton, std::optional<std::string>("OK"));
  }
  EXPECT_EQ(link.pendingComparisons(), 0u);
}

TEST_F(JuxtalLinkTest, EachUnsavedTextComparisonHasItsOwnCopyUntilItEnds) {
  startJuxtal();
  // The inner lambda copies text, because the string passed in is a temporary that is gone by the
  // time the link calls the writer.
  auto writer = [](const std::string& text) {
    return [text](const std::string& path) {
      return HVFileManager::defaultManager().createFileAtPath(
          path, HVData(std::vector<std::uint8_t>(text.begin(), text.end())));
    };
  };
  ASSERT_TRUE(link.doJuxtalForEditBuffer("/src/one.c", writer("first")));
  ASSERT_TRUE(link.doJuxtalForEditBuffer("/src/two.c", writer("second")));
  ASSERT_TRUE(link.doJuxtalForEditBuffer("/src/Makefile", writer("third")));
  ASSERT_TRUE(receive(3));
  std::vector<std::string> copies;
  for (const auto& r : juxtal_->requests) copies.push_back(juxtal::entryName(r.set, "fileB"));
  EXPECT_NE(copies[0], copies[1]);
  const std::string privateDir = HVFileManager::defaultManager().temporaryDirectory();
  for (const std::string& c : copies) EXPECT_EQ(HVPathByDeletingLastComponent(c), privateDir) << c;
  // The name starts with the source's extension: one.c gives the prefix c, and Makefile, which has
  // none, gives unknown. Searching with rfind from position 0 matches only at the start.
  EXPECT_EQ(HVLastPathComponent(copies[0]).rfind("c_editBufferContents", 0), 0u) << copies[0];
  EXPECT_EQ(HVLastPathComponent(copies[2]).rfind("unknown_editBufferContents", 0), 0u) << copies[2];
  EXPECT_EQ(juxtal_->requests[0].fileBContents, "first");
  EXPECT_EQ(juxtal_->requests[1].fileBContents, "second");
  EXPECT_EQ(juxtal::entryName(juxtal_->requests[0].set, "merge"), "/src/one.c");
  // The first comparison ends: only its copy goes.
  juxtal_->end(0);
  // The copy goes when the end message is delivered, so the loop has to run first. Of three
  // comparisons two then remain pending.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !exists(copies[0]); }, 5));
  EXPECT_TRUE(exists(copies[1]));
  EXPECT_EQ(link.pendingComparisons(), 2u);
  // Juxtal goes away: the comparisons it held end with it.
  service->invalidate();
  // No end message is sent for these two; losing the connection is enough to delete their copies
  // and clear the pending count.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !exists(copies[1]) && !exists(copies[2]); }, 5));
  EXPECT_EQ(link.pendingComparisons(), 0u);
}

TEST_F(JuxtalLinkTest, ATextThatCannotBeWrittenIsNotCompared) {
  startJuxtal();
  std::string tried;
  // The writer notes the path it was offered and reports failure, so the test can check that no
  // file is left there.
  EXPECT_FALSE(link.doJuxtalForEditBuffer("/src/a.c", [&](const std::string& path) {
    tried = path;
    return false;
  }));
  ASSERT_EQ(alerts.asked.size(), 1u);
  EXPECT_EQ(alerts.asked[0].message, "Unable to compare file.");
  EXPECT_FALSE(exists(tried));
  // Nothing should arrive, so this waits out the full five seconds.
  EXPECT_FALSE(receive(1));
}

TEST_F(JuxtalLinkTest, ACopyForACompareThatCannotBeShownGoesAtOnce) {
  launchable = false;
  bool done = false;
  EXPECT_FALSE(link.compareFiles("/src/a.c", "/tmp/rev", [&] { done = true; }));
  // The callback has already run when compareFiles returns, although the comparison failed. A
  // caller can therefore rely on it to clean up its temporary file in this case too.
  EXPECT_TRUE(done);
}

// Glassan's service as the link sees it: it keeps what it is told.
class StandInGlassan : public HVObject {
  HV_CLASS(StandInGlassan, HVObject)
 public:
  std::vector<std::string> heard;
  void add(const HVValue& a) {
    heard.push_back("add " + a.at(0).string() + " " + a.at(1).string() + " " + a.at(2).string());
  }
  void remove(const HVValue& a) { heard.push_back("remove " + a.at(0).string()); }
  void make(const HVValue& a) {
    heard.push_back(std::string("make ") + a.at(0).string() + (a.at(3).boolValue() ? " yes" : " no"));
  }
  // Argument 2 is the new name; argument 1, the directory, is left out of the record.
  void rename(const HVValue& a) { heard.push_back("rename " + a.at(0).string() + " " + a.at(2).string()); }
};
HV_CLASS_DEFINE(StandInGlassan, {"brimworkDidAddFile:toProjectDirectory:forKey:", HVMethodOf(&StandInGlassan::add)},
                {"brimworkDidRemoveFile:fromProjectDirectory:forKey:", HVMethodOf(&StandInGlassan::remove)},
                {"brimworkDidMakeFile:inProjectDirectory:forKey:localizable:", HVMethodOf(&StandInGlassan::make)},
                {"brimworkDidRenameFile:inProjectDirectory:toName:forKey:", HVMethodOf(&StandInGlassan::rename)})

TEST(GlassanLink, ReportsReachARunningGlassanAndStopWhenItQuits) {
  BrimworkFixture fixture;
  BWGlassanLink link;
  EXPECT_EQ(link.glassan(), nullptr);
  EXPECT_FALSE(link.brimworkDidAddFile("a.c", "/src", "CLASSES")) << "nothing is sent while Glassan is away";

  auto glassan = HVMake<StandInGlassan>();
  auto service = HVMake<HVConnection>();
  service->setRootObject(glassan, &GlassanBWServicesProtocol());
  ASSERT_TRUE(service->registerName("GlassanDOServices"));
  // The earlier failed lookup is not remembered: the link searches again and finds the service now
  // that it is registered.
  ASSERT_NE(link.glassan(), nullptr);
  EXPECT_TRUE(link.connectionToGlassanExists());
  EXPECT_TRUE(link.brimworkDidAddFile("a.c", "/src", "CLASSES"));
  EXPECT_TRUE(link.brimworkDidRemoveFile("b.c", "/src", "CLASSES"));
  EXPECT_TRUE(link.brimworkDidMakeFile("Main.gxf", "/src", "INTERFACES", true));
  EXPECT_TRUE(link.brimworkDidRenameFile("c.c", "/src", "d.c", "CLASSES"));
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return glassan->heard.size() == 4; }, 5));
  EXPECT_EQ(glassan->heard,
            (std::vector<std::string>{"add a.c /src CLASSES", "remove b.c", "make Main.gxf yes", "rename c.c d.c"}));
  // Glassan quits: the link forgets it and looks again next time.
  service->invalidate();
  // The link learns of the lost connection through the run loop, so the old connection may still
  // seem to exist until it has turned.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !link.connectionToGlassanExists(); }, 5));
  EXPECT_EQ(link.glassan(), nullptr);
}

}  // namespace
