/*
 * Spawns the built Smeltor program and talks to it over a connection, with this process in the
 * part of Brimwork. Each test starts a server under a process id of its own, reaches it by its
 * registered name and sends it commands. Output and the end of a build come back as calls on a
 * TestBuildClient, and the tests run the run loop until its fields show what they wait for.
 * SetUp() has to change the environment before start(), which passes it on to the server.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestWait.h"

extern char** environ;

// Records what a build sends and checks the order as it comes: pieces of at most 1024 bytes, and
// none after the end. The end is counted, not just flagged, so that a second one would show.
class TestBuildClient : public HVObject {
  HV_CLASS(TestBuildClient, HVObject)
 public:
  std::string output;
  int chunks = 0;
  int done = 0;
  bool failed = false;
  void buildGotData(const HVData& d) {
    ++chunks;
    EXPECT_LE(d.size(), 1024u);
    EXPECT_EQ(done, 0) << "data after the end";
    output.append(reinterpret_cast<const char*>(d.data()), d.size());
  }
  void buildIsDone(bool flag) {
    ++done;
    failed = flag;
  }
};
HV_CLASS_DEFINE(TestBuildClient, {"buildGotData:", HVMethodOf(&TestBuildClient::buildGotData)},
                {"buildIsDone:", HVMethodOf(&TestBuildClient::buildIsDone)})

namespace {

class SmeltorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/smeltor-tests-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    HVProtocol::declareConformance(TestBuildClient::staticClass(),
                                   HVProtocol::declare("BuildClient", {"buildGotData:", "buildIsDone:"}));
  }
  void TearDown() override {
    // Only servers that exitStatus() has not collected are still listed. The kill comes first, so
    // that the blocking waitpid() has an end to collect.
    for (pid_t p : pids_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  // The argument pointers lead into the strings of args, so the program path is inserted before
  // they are taken: an insertion could move the strings.
  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(BW_BIN_DIR) + "/Smeltor");
    std::vector<char*> a;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), environ), 0);
    pids_.push_back(pid);
    return pid;
  }
  // Tries again until the name is found, since a server just spawned may not have registered yet.
  // The result is null if the wait runs out, so callers assert on it.
  HVRef<HVDistantObject> reach(const std::string& name, const std::string& host = {}) {
    HVRef<HVDistantObject> p;
    HVTestWaitFor([&] { return bool(p = HVConnection::rootProxyForConnectionWithRegisteredName(name, host, 1.0)); },
                  30);
    if (p) p->setProtocolForProxy(&HVProtocol::declare("Smeltor", {"build:forClient:"}));
    return p;
  }
  // Polls without blocking, so that this side's run loop keeps turning while the server shuts
  // down: 1200 rounds of 0.05 make 60. A process ended by a signal gives -1.
  int exitStatus(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 1200 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
      HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
    // A collected pid must leave the list, or TearDown() could signal another process that was
    // given the same number.
    std::erase(pids_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Returns when the server has answered with its build object, which can be long before the
  // command ends. The caller waits on the client's done count, and asks for buildOut when it wants
  // to stop the build.
  HVRef<TestBuildClient> runBuild(HVDistantObject* smeltor, const std::string& command,
                                  HVRef<HVObject>* buildOut = nullptr) {
    auto client = HVMake<TestBuildClient>();
    HVValue b = smeltor->perform("build:forClient:", HVValue::makeArray({HVValue(command), HVValue(client)}));
    EXPECT_TRUE(b.isObject());
    if (buildOut) *buildOut = b.object();
    return client;
  }
  std::string dir_;
  std::vector<pid_t> pids_;
};

TEST_F(SmeltorTest, LongOutputArrivesWholeAndInOrderWithOneEnd) {
  start({"brimhost", "4242"});
  auto smeltor = reach("BUILD brimhost 4242");
  ASSERT_TRUE(smeltor);
  auto client = runBuild(smeltor.get(), "seq 1 3000; echo to-stderr >/dev/stderr");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return client->done > 0; }, 60));
  std::string want;
  for (int i = 1; i <= 3000; ++i) want += std::to_string(i) + "\n";
  // Checked first because substr() below throws when its start lies past the end of the string.
  ASSERT_GE(client->output.size(), want.size());
  EXPECT_EQ(client->output.substr(0, want.size()), want);
  EXPECT_EQ(client->output.substr(want.size()), "to-stderr\n");
  // The numbers take 9*2 + 90*3 + 900*4 + 2001*5 = 13893 bytes, so pieces of at most 1024 bytes
  // need at least 14 calls.
  EXPECT_GT(client->chunks, 1);
  EXPECT_FALSE(client->failed);

  // Silent and failing commands end once, with YES for a non-zero status.
  auto quiet = runBuild(smeltor.get(), "exit 3");
  auto missing = runBuild(smeltor.get(), "/no/such/program");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return quiet->done && missing->done; }, 60));
  // Nothing more came for the first build: what it sent would have arrived
  // on the same connection before the later builds ended.
  EXPECT_EQ(client->done, 1);
  EXPECT_EQ(client->output.size(), want.size() + std::string("to-stderr\n").size());
  EXPECT_EQ(quiet->done, 1);
  EXPECT_TRUE(quiet->failed);
  EXPECT_TRUE(quiet->output.empty());
  EXPECT_TRUE(missing->failed);
  EXPECT_EQ(missing->output, "/no/such/program: Command not found.\n");  // csh's word for it
}

TEST_F(SmeltorTest, StopBuildEndsTheWholeProcessGroup) {
  start({"brimhost", "4243"});
  auto smeltor = reach("BUILD brimhost 4243");
  ASSERT_TRUE(smeltor);
  HVRef<HVObject> build;
  // The shell's grandchildren keep the output open: only a signal to the
  // whole group lets the build end before they do. (csh would give a job of
  // its own a group of its own; sh keeps them in the build's group.)
  auto client = runBuild(smeltor.get(), "echo started; sh -c 'sleep 300 & exec sleep 301'", &build);
  // The word shows that the shell is running, so the stop meets a live build and not one still
  // starting.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !client->output.empty(); }, 60));
  build->perform("stopBuild");
  // The limit of 60 is far below the 300 seconds of the shorter sleep, so an end in time cannot
  // come from the sleepers finishing by themselves.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return client->done > 0; }, 60));
  EXPECT_TRUE(client->failed);
  EXPECT_EQ(client->output, "started\n");
  // The Build answers only its protocol.
  EXPECT_THROW(build->perform("watchBuildOutput:", HVValue(0)), HVException);
}

TEST_F(SmeltorTest, ArgumentsNamesAndTheEndOfBrimwork) {
  // One argument passes the usage check but is not the pair that main() needs, hence the quiet
  // status 0.
  EXPECT_EQ(exitStatus(start({"only-one"})), 0);
  pid_t server = start({"brimhost", "4244"});
  auto smeltor = reach("BUILD brimhost 4244");
  ASSERT_TRUE(smeltor);
  // A second server for the same client cannot register.
  EXPECT_EQ(exitStatus(start({"brimhost", "4244"})), 1);
  // The first server must still work after its rival failed to take the name.
  auto client = runBuild(smeltor.get(), "echo still here");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return client->done > 0; }, 60));
  EXPECT_EQ(client->output, "still here\n");
  // Brimwork's connection goes: the server ends with status 0.
  smeltor->connectionForProxy()->invalidate();
  // This process lives on, so the server can learn of the end only from the connection.
  EXPECT_EQ(exitStatus(server), 0);
}

TEST_F(SmeltorTest, ReachedOnABuildHostThroughTheRemoteShell) {
  char tmpl[] = "/tmp/smeltor-home-XXXXXX";
  std::string home = ::mkdtemp(tmpl);
  ::setenv("HOME", home.c_str(), 1);
  // HOME is changed before the defaults are reset, so that the RemoteShell setting is made for the
  // scratch home and not for that of whoever runs the tests.
  HVUserDefaults::resetStandardUserDefaults();
  HVUserDefaults::standardUserDefaults()->setObject(
      HVValue(std::string(BW_SOURCE_DIR) + "/platform/plinthar/tests/data/localshell"), "RemoteShell");
  start({"brimhost", "4245"});
  // The two hosts differ on purpose: brimhost is the client's host and part of the name, while
  // buildhost.example is where the name is looked up.
  auto smeltor = reach("BUILD brimhost 4245", "buildhost.example");
  ASSERT_TRUE(smeltor);
  auto client = runBuild(smeltor.get(), "seq 1 500");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return client->done > 0; }, 60));
  std::string want;
  for (int i = 1; i <= 500; ++i) want += std::to_string(i) + "\n";
  EXPECT_EQ(client->output, want);
  HVUserDefaults::resetStandardUserDefaults();
}

}  // namespace
