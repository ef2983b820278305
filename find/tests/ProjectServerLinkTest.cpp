// The controller's link to a real index server, with project windows and
// the controller stood in for by recorders.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "find/ProjectServerLink.h"
#include "plinthar/HVUserDefaults.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a project window. The tests put the object returned by openProject: into project,
// and the link reads it back through getQvProject to decide which window a report belongs to.
// Reports go into events in order of arrival, so a test can check their order as well as their
// number.
struct Window : BWIndexLinkWindow {
  HVRef<HVObject> project;
  std::vector<std::string> events;
  HVObject* getQvProject() override { return project.get(); }
  // The reference is dropped here because its object lives in a server that is gone. The event is
  // recorded even when project was already null, which lets a test see that a window without a
  // project is told too.
  void senderIsInvalid(HVObject*) override {
    project = nullptr;
    events.push_back("invalid");
  }
  void revert() override { events.push_back("revert"); }
  void sourceWillLoad(HVObject*) override { events.push_back("will"); }
  // The number of paths becomes part of the event, so a report of two sources is recorded as "did
  // 2". count compares whole strings, and asking it for "did" alone would give 0.
  void sourcesDidLoad(const HVArray& paths, const HVArray&) override {
    events.push_back("did " + std::to_string(paths.size()));
  }
  void projectDidLoad(HVObject*, const HVArray&) override { events.push_back("project"); }
  int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
};

// The link asks this object for the windows and the application's state, and tells it of losses.
// The window pointers are not owned; they point at members of the fixture. Tests change quitting
// and remote while a link exists to steer what it does next.
struct Host : BWIndexLinkHost {
  std::vector<BWIndexLinkWindow*> windows;
  bool quitting = false;
  std::vector<std::string> alerts;
  int died = 0;
  std::string remote;
  std::vector<BWIndexLinkWindow*> editorList() override { return windows; }
  bool terminating() override { return quitting; }
  bool debugging() override { return false; }
  std::string remoteHostname() override { return remote; }
  void alert(const std::string& m) override { alerts.push_back(m); }
  void projectServerDied() override { ++died; }
};

// Reports from the server are handled only while the run loop turns, so each wait goes through
// here. The result tells whether done came true within the time. A done that stays false makes it
// a plain pause, used to let late or repeated reports arrive before they are counted.
bool spin(const std::function<bool()>& done, double seconds = 30) {
  return HVRunLoop::currentRunLoop()->runUntil(done, seconds);
}

}  // namespace

// Gives each test its own directory for runtime files, cache and projects, so a server left from
// one test is not met by the next. The environment is set before the link is made, and with it
// before a server can start.
class ProjectServerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/link-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ + "/run");
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    ::setenv("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server", 1);
    // The tests open projects in this copy, which goes away with root_.
    fs::copy(BW_INDEX_FIXTURES, root_ + "/projects", fs::copy_options::recursive);
    host_.windows = {&first_, &second_};
    link_ = HVMake<ProjectServerLink>(&host_);
  }
  void TearDown() override {
    // Asking without true does not connect, so a test that ended without a server gets none here.
    // The check matters because doKillProjectServer would first start one. The wait gives the
    // server up to five seconds to go before its directories are removed.
    if (HVDistantObject* s = link_->getQvServer()) {
      link_->doKillProjectServer();
      spin([&] { return !link_->getQvServer(); }, 5);
      (void)s;
    }
    fs::remove_all(root_);
  }
  std::string root_;
  Host host_;
  Window first_, second_;
  // Declared last so that it is released first: the link points at host_, and host_ points at the
  // windows.
  HVRef<ProjectServerLink> link_;
};

TEST_F(ProjectServerLinkTest, ProgressReachesTheWindowOfItsProject) {
  HVDistantObject* server = link_->getQvServer(true);
  ASSERT_TRUE(server);
  EXPECT_EQ(link_->getQvServer(true), server);  // one connection
  first_.project = server->perform("openProject:", HVValue(root_ + "/projects/CShapes")).object();
  second_.project = server->perform("openProject:", HVValue(root_ + "/projects/ObjcZoo")).object();
  // Only the first project is loaded. The second stays open but idle, so a report in second_ could
  // only have been sent to the wrong window.
  first_.project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  ASSERT_TRUE(spin([&] { return first_.count("project") == 1; }));
  // Leaves time for reports that come after "project"; without it the check of the last event
  // could pass too early.
  spin([] { return false; }, 0.2);
  EXPECT_GE(first_.count("will"), 2);
  // Sources may be reported singly or two at once, so either form counts.
  EXPECT_GE(first_.count("did 1") + first_.count("did 2"), 1);
  EXPECT_EQ(first_.events.back(), "project") << "the project's report comes after its sources'";
  // The other window heard nothing of it.
  EXPECT_EQ(second_.count("will") + second_.count("project"), 0);
  EXPECT_TRUE(host_.alerts.empty());
  // A source's window is found through its project.
  HVRef<HVObject> source = server->perform("openSourceFor:inProject:", HVValue::makeArray({
      root_ + "/projects/ObjcZoo/main.m", HVValue(second_.project)})).object();
  EXPECT_EQ(link_->editorForModule(source.get()), &second_);
  EXPECT_EQ(link_->editorForProject(nullptr), nullptr);
}

TEST_F(ProjectServerLinkTest, ALostServerIsToldOnceAndComesBackOnDemand) {
  HVDistantObject* server = link_->getQvServer(true);
  ASSERT_TRUE(server);
  first_.project = server->perform("openProject:", HVValue(root_ + "/projects/CShapes")).object();
  // The id has to be fetched while the server still answers. It is used for the kill and later to
  // tell the new process from the old one.
  const pid_t pid = pid_t(server->perform("processIdentifier").integerValue());
  int notified = 0;
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      BWProjectServerDiedNotification, {}, [&](const HVNotification&) { ++notified; });
  ::kill(pid, SIGKILL);
  // Polling without true is essential: a connecting call would start a new server and hide the
  // loss.
  ASSERT_TRUE(spin([&] { return !link_->getQvServer(); }, 10));
  spin([] { return false; }, 0.2);
  EXPECT_EQ(first_.count("invalid"), 1);
  // This window never had a project, yet it hears of the loss like the other one.
  EXPECT_EQ(second_.count("invalid"), 1);
  EXPECT_EQ(host_.died, 1);
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0],
            "The connection to the projectServer process was lost. Use the Index command in the Project menu to "
            "restart it.");
  // The next request starts a new server.
  HVDistantObject* again = link_->getQvServer(true);
  ASSERT_TRUE(again);
  EXPECT_NE(pid_t(again->perform("processIdentifier").integerValue()), pid);
}

TEST_F(ProjectServerLinkTest, KillingOrQuittingIsNotALoss) {
  // Not connected: killing starts the server first, then ends it quietly.
  link_->doKillProjectServer();
  // The host hears that the server died even when the end was asked for; what is left out is the
  // alert.
  ASSERT_TRUE(spin([&] { return !link_->getQvServer() && host_.died == 1; }, 10));
  spin([] { return false; }, 0.2);
  EXPECT_TRUE(host_.alerts.empty());
  EXPECT_FALSE(link_->killingProjectServer());
  // While the application quits a lost server is not told either.
  HVDistantObject* server = link_->getQvServer(true);
  ASSERT_TRUE(server);
  // Set before the kill, so that the answer is already true when the loss is noticed.
  host_.quitting = true;
  ::kill(pid_t(server->perform("processIdentifier").integerValue()), SIGKILL);
  // The count is two because the deliberate kill above was the first.
  ASSERT_TRUE(spin([&] { return host_.died == 2; }, 10));
  spin([] { return false; }, 0.2);
  EXPECT_TRUE(host_.alerts.empty());
}

TEST_F(ProjectServerLinkTest, AFailedConnectionIsToldOnce) {
  ::setenv("TOOLVANE_SERVER", "/nonexistent/toolvane-server", 1);
  EXPECT_EQ(link_->getQvServer(true), nullptr);
  // The second failure gives null again but adds no alert.
  EXPECT_EQ(link_->getQvServer(true), nullptr);
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_NE(host_.alerts[0].find("could not be started"), std::string::npos);
  // Without connect nothing is tried and nothing said.
  EXPECT_EQ(link_->getQvServer(false), nullptr);
  EXPECT_EQ(host_.alerts.size(), 1u);
}

TEST_F(ProjectServerLinkTest, AServerOnAnotherHostIsReachedThroughTheRemoteShell) {
  // The remote shell of these tests runs the bridge here, as another host
  // sharing the file system would.
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the text getenv returned. Afterwards oldHome serves only
  // to tell whether HOME was set at all.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", root_.c_str(), 1);
  // Reset once HOME points into the temporary directory, and again at the end, to keep the
  // RemoteShell setting out of other tests.
  HVUserDefaults::resetStandardUserDefaults();
  HVUserDefaults::standardUserDefaults()->setObject(HVValue(std::string(BW_SOURCE_DIR) + "/platform/plinthar/tests/data/localshell"),
                                                    "RemoteShell");
  host_.remote = "indexhost.example";
  // A server on another host is not started from here: it is told, once.
  EXPECT_EQ(link_->getQvServer(true), nullptr);
  EXPECT_EQ(link_->getQvServer(true), nullptr);
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0], "The projectServer process on indexhost.example could not be reached.");
  // Once one runs there, the link reaches it and its progress comes back.
  auto local = HVMake<ProjectServerLink>(&host_);
  // Both links ask the same host_, so the name is emptied just while local starts a server here
  // and is then put back for link_.
  host_.remote = "";
  ASSERT_TRUE(local->getQvServer(true));
  host_.remote = "indexhost.example";
  HVDistantObject* server = link_->getQvServer(true);
  ASSERT_TRUE(server);
  first_.project = server->perform("openProject:", HVValue(root_ + "/projects/CShapes")).object();
  first_.project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  EXPECT_TRUE(spin([&] { return first_.count("project") == 1; }));
  EXPECT_GE(first_.count("will"), 1);
  link_->doKillProjectServer();
  // Killing through link_ also empties local, which shows that both were connected to the same
  // server.
  EXPECT_TRUE(spin([&] { return !link_->getQvServer() && !local->getQvServer(); }, 10));
  HVUserDefaults::resetStandardUserDefaults();
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}
