/*
 * Tests remote calls between two connections: across processes, through a remote shell command,
 * and between threads of one process. For the process tests the program spawns a copy of itself,
 * which sees an environment variable, serves a DOTestServer and does not get as far as the tests.
 * The fixture gives each test its own runtime directory, starts that copy and kills it afterwards.
 * Replies, callbacks and death notices are awaited through run loops with time limits, so a broken
 * connection shows up as a failed expectation.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestWait.h"

// Passed to posix_spawn, so that the child inherits the variables set just before it starts.
extern char** environ;

namespace {

// The class also has a "secret" method that neither list names; the tests rely on that gap to see
// a call refused. "note:" stands apart in the second list, and is the selector the test sends
// one-way.
const HVProtocol& serverProtocol() {
  return HVProtocol::declare("DOTestServer",
                             {"add:", "fail:", "echo:", "slow:", "callBack:", "fill:", "notes", "child", "quit"},
                             {"note:"});
}
const HVProtocol& childProtocol() { return HVProtocol::declare("DOTestChild", {"name"}); }
const HVProtocol& clientProtocol() { return HVProtocol::declare("DOTestClient", {"ping:"}); }

}  // namespace

class DOTestChild : public HVObject {
  HV_CLASS(DOTestChild, HVObject)
 public:
  std::string name() { return "child"; }
  // In the method table but not in childProtocol, so a remote call to it must throw.
  std::string secret() { return "hidden"; }
};
HV_CLASS_DEFINE(DOTestChild, {"name", HVMethodOf(&DOTestChild::name)}, {"secret", HVMethodOf(&DOTestChild::secret)})

class DOTestServer : public HVObject {
  HV_CLASS(DOTestServer, HVObject)
 public:
  std::int64_t add(const HVArray& a) { return a.at(0).integerValue() + a.at(1).integerValue(); }
  // Name, reason and the user info entry 7 are each compared on the calling side.
  void fail(std::string why) { throw HVException("DOTestError", why, {{"detail", HVValue(7)}}); }
  HVValue echo(const HVValue& v) { return v; }
  // Answers once the test lets it go (a file "go" in the runtime
  // directory), or after ms at the most.
  int slow(int ms) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string go = std::string(dir ? dir : "/tmp") + "/go";
    // The limit is converted from milliseconds to seconds: 30000 becomes 30.0. The file is looked
    // for in the directory the fixture put in the environment before the spawn.
    HVTestWaitFor([&] { return ::access(go.c_str(), F_OK) == 0; }, ms / 1000.0);
    return ms;
  }
  // Calls back into the caller while the caller still waits for this answer. With DOTestClient,
  // ping turns 41 into 42, and the result is 420.
  std::int64_t callBack(HVObject* client) { return client->perform("ping:", HVValue(41)).integerValue() * 10; }
  void fill(HVOutParameter* out) {
    if (out) out->setValue(HVValue("filled " + out->value().stringValue()));
  }
  void note(const HVValue&) { ++notes_; }
  int notes() { return notes_; }
  HVRef<DOTestChild> child() {
    // Made once and kept, so that later calls return the same object; the test that two requests
    // yield the same proxy depends on it.
    if (!child_) child_ = HVMake<DOTestChild>();
    return child_;
  }
  // Ends the process on the spot, without running static destructors or exit handlers.
  void quit() { ::_exit(0); }
  std::string secret() { return "hidden"; }

 private:
  int notes_ = 0;
  HVRef<DOTestChild> child_;
};
HV_CLASS_DEFINE(DOTestServer, {"add:", HVMethodOf(&DOTestServer::add)}, {"fail:", HVMethodOf(&DOTestServer::fail)},
                {"echo:", HVMethodOf(&DOTestServer::echo)}, {"slow:", HVMethodOf(&DOTestServer::slow)},
                {"callBack:", HVMethodOf(&DOTestServer::callBack)}, {"fill:", HVMethodOf(&DOTestServer::fill)},
                {"note:", HVMethodOf(&DOTestServer::note)}, {"notes", HVMethodOf(&DOTestServer::notes)},
                {"child", HVMethodOf(&DOTestServer::child)}, {"quit", HVMethodOf(&DOTestServer::quit)},
                {"secret", HVMethodOf(&DOTestServer::secret)})

// A root object that keeps what it is given: a proxy from the peer, which
// holds the connection that holds the root.
class DOKeeper : public HVObject {
  HV_CLASS(DOKeeper, HVObject)
 public:
  // Returns 1 so that the caller can tell a completed call from its initial 0.
  int keep(HVObject* thing) {
    kept_ = HVRef<HVObject>(thing);
    return 1;
  }

 private:
  HVRef<HVObject> kept_;
};
HV_CLASS_DEFINE(DOKeeper, {"keep:", HVMethodOf(&DOKeeper::keep)})

class DOTestClient : public HVObject {
  HV_CLASS(DOTestClient, HVObject)
 public:
  int ping(int v) { return v + 1; }
};
HV_CLASS_DEFINE(DOTestClient, {"ping:", HVMethodOf(&DOTestClient::ping)})

namespace {

// The same test program, started with HV_DO_TEST_SERVER=<name>, serves a
// DOTestServer under that name until killed or told to quit.
[[maybe_unused]] const bool serverMode = [] {
  // This runs while the program's globals are initialised, before any test. In a normal run the
  // variable is absent and the lambda returns at once; in the spawned copy it serves and then
  // exits without returning.
  const char* name = std::getenv("HV_DO_TEST_SERVER");
  if (!name) return false;
  HVProtocol::declareConformance(DOTestChild::staticClass(), childProtocol());
  HVConnection* conn = HVConnection::defaultConnection();
  conn->setRootObject(HVMake<DOTestServer>(), &serverProtocol());
  // A refused name ends the copy with status 3 rather than leaving a server nobody can find.
  if (!conn->registerName(name)) ::_exit(3);
  HVRunLoop::currentRunLoop()->run();
  ::_exit(0);
}();

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array. The directory must be in the environment before startServer, because the server
    // inherits it and looks there for the "go" file.
    char tmpl[] = "/tmp/do-tests-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    HVProtocol::declareConformance(DOTestClient::staticClass(), clientProtocol());
  }
  void TearDown() override {
    // The guard matters: kill with pid -1 would signal every process this user may signal. waitpid
    // then reaps the child, so no zombie is left behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HVRef<HVDistantObject> startServer(const std::string& name, const std::string& host = {}) {
    ::setenv("HV_DO_TEST_SERVER", name.c_str(), 1);
    // The copy gets no test arguments; the environment variable alone selects server mode. It is
    // unset right after the spawn, so that processes started later do not become servers as well.
    char* argv[] = {const_cast<char*>("server"), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    ::unsetenv("HV_DO_TEST_SERVER");
    HVRef<HVDistantObject> p;
    // The new process needs time to start and register, so the lookup is repeated for up to 30
    // seconds. If it never succeeds the returned reference is empty, which is why callers assert
    // it before use.
    HVTestWaitFor([&] { return bool(p = HVConnection::rootProxyForConnectionWithRegisteredName(name, host, 1.0)); },
                  30);
    return p;
  }
  std::string dir_;
  pid_t pid_ = -1;
};

TEST_F(ConnectionTest, CallsAcrossProcesses) {
  auto server = startServer("DO test server");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->perform("add:", HVValue::makeArray({2, 3})).integerValue(), 5);

  // Exceptions come back with their name, reason and user info.
  try {
    server->perform("fail:", HVValue("broken"));
    ADD_FAILURE() << "no exception";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), "DOTestError");
    EXPECT_EQ(e.reason(), "broken");
    EXPECT_EQ(e.userInfo().at("detail").integerValue(), 7);
  }

  // Only the protocol's selectors are answered, whatever the class has.
  EXPECT_THROW(server->perform("secret"), HVException);
  // objectAs gives an empty reference when the answer is no distant object, hence the assertion
  // before the calls through it.
  auto child = server->perform("child").objectAs<HVDistantObject>();
  ASSERT_TRUE(child);
  EXPECT_EQ(child->perform("name").stringValue(), "child");
  EXPECT_THROW(child->perform("secret"), HVException);
  // The same remote object comes back as the same proxy.
  auto again = server->perform("child").objectAs<HVDistantObject>();
  EXPECT_TRUE(HVDistantObject::isEqualInSameTask(child.get(), again.get()));
  EXPECT_TRUE(HVDistantObject::isProxy(child.get()));
  EXPECT_FALSE(HVDistantObject::isEqualInSameTask(child.get(), server.get()));

  // Values pass by copy, whatever their kind.
  HVDictionary d{{"bytes", HVValue(HVData("\x00\xff", 2))},
                 {"date", HVValue(HVDate{1234.5})},
                 {"list", HVValue::makeArray({1, 2.5, true, HVValue()})},
                 {"latin", HVValue(std::string("caf\xe9"))},
                 {"inf", HVValue(HUGE_VAL)}};
  // HVValue equality compares kinds first, so a real that came back as an integer would fail. The
  // sample holds the awkward cases: a zero byte in data, a fractional date, none inside a list, a
  // string that is not valid UTF-8, and infinity.
  EXPECT_EQ(server->perform("echo:", HVValue(d)), HVValue(d));
  // A local object goes as a proxy and comes back as itself.
  auto client = HVMake<DOTestClient>();
  EXPECT_EQ(server->perform("echo:", HVValue(client)).object().get(), client.get());
  // The server calls back while we wait for its answer.
  EXPECT_EQ(server->perform("callBack:", HVValue(client)).integerValue(), 420);

  // The server reads "box" and sets "filled box" on its side; the new value must be visible in
  // this local object once perform returns.
  auto out = HVOutParameter::parameter(HVValue("box"));
  server->perform("fill:", HVValue(out));
  EXPECT_EQ(out->value().stringValue(), "filled box");

  // One-way sends do not wait, and arrive in order before later calls.
  server->setProtocolForProxy(&serverProtocol());
  for (int i = 0; i < 3; ++i) server->perform("note:", HVValue(i));
  server->sendOneWay("note:", HVValue(3));
  // Three calls through perform and one through sendOneWay make 4. The count would be short if
  // this call overtook any of them.
  EXPECT_EQ(server->perform("notes").integerValue(), 4);
  EXPECT_THROW(server->perform("notInProtocol"), HVException);

  // A reply that does not come in time raises; the connection goes on.
  server->connectionForProxy()->setReplyTimeout(0.2);
  try {
    // The server would hold this answer for up to 30 seconds, far beyond the 0.2 allowed, so the
    // time-out comes first.
    server->perform("slow:", HVValue(30000));
    ADD_FAILURE() << "no time-out";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVPortTimeoutException);
  }
  std::ofstream(dir_ + "/go").put('\n');  // the server may answer now
  server->connectionForProxy()->setReplyTimeout(30);
  // The late answer to "slow:" would be 30000. Getting 2 shows that it was not taken for the
  // answer to this call.
  EXPECT_EQ(server->perform("add:", HVValue::makeArray({1, 1})).integerValue(), 2);
}

TEST_F(ConnectionTest, DeathOfThePeerIsNotified) {
  auto server = startServer("DO dying server");
  ASSERT_TRUE(server);
  // A reference of its own keeps the connection alive, so that it can still be examined after the
  // peer has died.
  HVRef<HVConnection> conn(server->connectionForProxy());
  int deaths = 0;
  // Registered before the kill, so the notice cannot slip by unseen.
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVConnectionDidDieNotification, HVValue(static_cast<HVObject*>(conn.get())),
      [&](const HVNotification&) { ++deaths; });
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // The child has been reaped and its number may be reused, so TearDown must not signal it again.
  pid_ = -1;
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return deaths > 0; }, 30));
  // Waiting ends at the first notice; this checks that the same death was not announced more than
  // once by then.
  EXPECT_EQ(deaths, 1);
  EXPECT_FALSE(conn->isValid());
  try {
    server->perform("notes");
    ADD_FAILURE() << "a call on a dead connection went through";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVInvalidConnectionException);
  }
}

TEST_F(ConnectionTest, NamesCannotBeTakenTwice) {
  auto server = startServer("DO taken");
  ASSERT_TRUE(server);
  auto other = HVMake<HVConnection>();
  EXPECT_FALSE(other->registerName("DO taken"));
  // A name nobody serves gives an empty reference, not an exception.
  EXPECT_FALSE(HVConnection::rootProxyForConnectionWithRegisteredName("DO nobody", "", 0.2));
}

TEST_F(ConnectionTest, OtherHostsThroughTheRemoteShell) {
  char tmpl[] = "/tmp/do-home-XXXXXX";
  std::string home = ::mkdtemp(tmpl);
  const char* oldHome = std::getenv("HOME");
  // Copied before HOME is replaced, since setenv may invalidate the pointer from getenv.
  // Afterwards oldHome only tells whether HOME was set at all.
  std::string saved = oldHome ? oldHome : "";
  ::setenv("HOME", home.c_str(), 1);
  HVUserDefaults::resetStandardUserDefaults();
  // A command from the test data stands in for the remote shell, so the test needs no second
  // machine.
  HVUserDefaults::standardUserDefaults()->setObject(HVValue(std::string(BW_TEST_DATA) + "/localshell"), "RemoteShell");

  // The server is still spawned on this machine; the host name only changes how it is looked up.
  auto server = startServer("BUILD far 1234", "buildhost.example");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->perform("add:", HVValue::makeArray({20, 22})).integerValue(), 42);
  auto client = HVMake<DOTestClient>();
  EXPECT_EQ(server->perform("callBack:", HVValue(client)).integerValue(), 420);
  EXPECT_FALSE(HVConnection::rootProxyForConnectionWithRegisteredName("BUILD nobody", "buildhost.example", 5));

  HVUserDefaults::resetStandardUserDefaults();
  if (oldHome) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(ConnectionTest, TwoThreadsOfOneProcess) {
  auto [mine, theirs] = HVConnection::connectionPair();
  std::atomic<bool> stop{false};
  // A separate reference that the worker can drop by itself, while theirs still holds the
  // connection on this thread.
  HVRef<HVConnection> workerSide = theirs;
  std::thread worker([&] {
    workerSide->setRootObject(HVMake<DOTestServer>(), &serverProtocol());
    // currentRunLoop is asked for inside the worker, so that requests are served there and not on
    // the thread that makes the calls.
    workerSide->addToRunLoop(HVRunLoop::currentRunLoop());
    while (!stop) HVRunLoop::currentRunLoop()->runUntil([&] { return stop.load(); }, 0.05);
    // Closing this end is what the other side must notice as a death.
    workerSide->invalidate();
    workerSide.reset();
  });
  auto root = mine->rootProxy();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->perform("add:", HVValue::makeArray({4, 5})).integerValue(), 9);
  auto client = HVMake<DOTestClient>();
  EXPECT_EQ(root->perform("callBack:", HVValue(client)).integerValue(), 420);
  // A call made from a third thread is answered through the serving loop.
  std::atomic<std::int64_t> fromThird{0};
  // This thread keeps its run loop turning while the third one waits. Zero can mean "no answer
  // yet" because the right answer is 3.
  std::thread third([&] { fromThird = root->perform("add:", HVValue::makeArray({1, 2})).integerValue(); });
  while (fromThird == 0) HVRunLoop::currentRunLoop()->runUntil([&] { return fromThird != 0; }, 0.05);
  third.join();
  EXPECT_EQ(fromThird.load(), 3);
  int deaths = 0;
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVConnectionDidDieNotification, HVValue(static_cast<HVObject*>(mine.get())), [&](const HVNotification&) { ++deaths; });
  // The observer is already in place. The worker looks at the flag at least about every 0.05
  // seconds, then invalidates its end, so after the join the death is certain to have been caused.
  stop = true;
  worker.join();
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return deaths > 0; }, 30));
  EXPECT_THROW(root->perform("notes"), HVException);
}

TEST_F(ConnectionTest, AnAcceptedConversationIsFreedWhenItsPeerGoes) {
  const HVProtocol& keeper = HVProtocol::declare("DOKeeper", {"keep:"});
  auto server = HVMake<HVConnection>();
  server->setRootObject(HVMake<DOKeeper>(), &keeper);
  server->addToRunLoop(HVRunLoop::currentRunLoop());
  ASSERT_TRUE(server->registerName("DO keeper"));
  std::atomic<int> kept{0};
  std::thread peer([&] {
    auto root = HVConnection::rootProxyForConnectionWithRegisteredName("DO keeper", "", 10);
    // Leaves kept at 0, so the assertion after the join reports the failure.
    if (!root) return;
    root->setProtocolForProxy(&keeper);
    auto client = HVMake<DOTestClient>();
    kept = static_cast<int>(root->perform("keep:", HVValue(client)).integerValue());
    root->connectionForProxy()->invalidate();
  });
  // Weak, so that watching the conversation does not keep it alive and spoil the last check.
  HVWeak<HVConnection> accepted;
  HVRunLoop::currentRunLoop()->runUntil(
      [&] {
        // The list is local to one poll, so any references in it are gone before the next one.
        auto children = server->childConnections();
        if (!children.empty()) accepted = HVWeak<HVConnection>(children[0].get());
        return kept != 0;
      },
      30);
  peer.join();
  ASSERT_EQ(kept.load(), 1);
  ASSERT_TRUE(accepted.lock() || server->childConnections().empty()) << "no conversation was accepted";
  // The peer's end closes the conversation. The root still keeps the proxy
  // (and so the dead conversation) while the server lives; once the server
  // goes, nothing may keep the conversation: not the root it shared.
  HVRunLoop::currentRunLoop()->runUntil([&] { return server->childConnections().empty(); }, 30);
  EXPECT_TRUE(server->childConnections().empty());
  server->registerName("");
  // Drops the test's own reference to the server. After that an empty lock() shows that the ring
  // of root, kept proxy and conversation has come apart.
  server.reset();
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !accepted.lock(); }, 30));
}

}  // namespace
