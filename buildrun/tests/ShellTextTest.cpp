// The build log: a real csh, its output streamed and decoded, the end told
// once after both the shell's end and the end of its output, a stop that
// leaves no process behind, and a build on a build host through Smeltor.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "buildrun/ShellText.h"
#include "buildrun/Utf8Stream.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestScoped.h"
#include "tests/ProcessGroup.h"

namespace {

struct Ends : ShellTextDelegate {
  int count = 0;
  bool failed = false;
  std::u16string textAtEnd;
  void shellTextStopped(ShellText* t, bool withError) override {
    ++count;
    failed = withError;
    textAtEnd = t->text();
  }
};

bool runLoopUntil(const std::function<bool()>& done, double seconds = 60) {
  return HVRunLoop::currentRunLoop()->runUntil(done, seconds);
}

TEST(Utf8Stream, CharactersSplitAcrossChunks) {
  std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82z";  // a é € 🙂 z
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Stream s;
    std::u16string got = s.decode(text.data(), cut);
    got += s.decode(text.data() + cut, text.size() - cut);
    got += s.finish();
    EXPECT_EQ(got, u"a\u00E9\u20AC\U0001F642z") << "cut at " << cut;
  }
  Utf8Stream bad;
  EXPECT_EQ(bad.decode("x\xFFy\xC3(", 5), u"x\uFFFDy\uFFFD(");
  EXPECT_EQ(bad.decode("\xE2\x82", 2), u"");
  EXPECT_EQ(bad.finish(), u"\uFFFD");
}

TEST(ShellText, StandardErrorAndSplitCharactersAndTheEnvironment) {
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  Ends ends;
  t->setDelegate(&ends);
  t->setExtraEnvironment({{"MAKEPORT", "MakeError-9-9"}});
  // The "é" comes as two writes with a pause between: two reads.
  ASSERT_TRUE(t->runCommand(
      "echo only-stderr >/dev/stderr; /usr/bin/printf 'caf\\303'; sleep 0.3; /usr/bin/printf '\\251\\n'; "
      "echo $MAKEPORT; exit 3"));
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 0; }));
  EXPECT_EQ(ends.textAtEnd, u"only-stderr\ncaf\u00E9\nMakeError-9-9\n");
  EXPECT_TRUE(ends.failed);
  EXPECT_FALSE(t->isRunning());
}

TEST(ShellText, TheEndWaitsForTheLastOutput) {
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  Ends ends;
  t->setDelegate(&ends);
  // The shell is gone well before a child of it writes its last line.
  ASSERT_TRUE(t->runCommand("echo first; (sleep 0.5; echo last) &"));
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 0; }));
  // (csh notes the background job's number too.)
  EXPECT_NE(ends.textAtEnd.find(u"first\n"), std::u16string::npos);
  ASSERT_GE(ends.textAtEnd.size(), 5u);
  EXPECT_EQ(ends.textAtEnd.substr(ends.textAtEnd.size() - 5), u"last\n");
  EXPECT_FALSE(ends.failed);
  runLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(ends.count, 1);
}

TEST(ShellText, StopLeavesNoProcessBehind) {
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  Ends ends;
  t->setDelegate(&ends);
  // A grandchild in the background and one in front, as make and the
  // compilers it runs would be; they tell their process ids.
  ASSERT_TRUE(t->runCommand("sh -c 'echo pid $$; sleep 300 & echo pid $!; exec sleep 301'"));
  std::vector<int> pids;
  ASSERT_TRUE(runLoopUntil([&] {
    std::string s = HVUTF8FromUTF16(t->text());
    pids.clear();
    for (std::size_t at = s.find("pid "); at != std::string::npos; at = s.find("pid ", at + 1))
      if (s.find('\n', at) != std::string::npos) pids.push_back(std::atoi(s.c_str() + at + 4));
    return pids.size() == 2;
  }));
  int group = t->processGroup();
  ASSERT_GT(group, 0);
  for (int pid : pids) ASSERT_TRUE(BWTestProcessRuns(pid)) << pid;
  ASSERT_TRUE(t->kill());
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 0; }));
  EXPECT_TRUE(ends.failed);
  EXPECT_TRUE(BWTestWaitForGroupEnd(group));
  for (int pid : pids) EXPECT_FALSE(BWTestProcessRuns(pid)) << pid;
}

TEST(ShellText, ShowBuildCommandPutsTheCommandFirst) {
  HVTestTemporaryDirectory home("shelltext-home");
  HVTestScopedEnv h("HOME", home.path().c_str());
  HVUserDefaults::resetStandardUserDefaults();
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("YES"), "ShowBuildCommand");
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  Ends ends;
  t->setDelegate(&ends);
  ASSERT_TRUE(t->runCommand("echo hi"));
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 0; }));
  EXPECT_EQ(ends.textAtEnd, u"echo hi\nhi\n");
  HVUserDefaults::resetStandardUserDefaults();
}

class RemoteShellText : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("HOME", home_.path().c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    auto d = HVUserDefaults::standardUserDefaults();
    d->setObject(HVValue(std::string(BW_SOURCE_DIR) + "/platform/plinthar/tests/data/localshell"), "RemoteShell");
    d->setObject(HVValue(std::string(BW_BIN_DIR) + "/Smeltor"), "SmeltorPath");
  }
  void TearDown() override { HVUserDefaults::resetStandardUserDefaults(); }
  HVTestTemporaryDirectory runtime_{"shelltext-run"};
  HVTestTemporaryDirectory home_{"shelltext-home"};
};

TEST_F(RemoteShellText, BuildsOnABuildHostThroughSmeltor) {
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  Ends ends;
  t->setDelegate(&ends);
  ASSERT_TRUE(t->runCommand("echo on the host; /usr/bin/printf 'caf\\303'; sleep 0.2; /usr/bin/printf '\\251\\n'",
                            "buildhost.example"));
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 0; }));
  EXPECT_EQ(ends.textAtEnd, u"on the host\ncaf\u00E9\n");
  t->setString(u"");
  EXPECT_FALSE(ends.failed);

  // The second build to that host uses the same server, and fails as the
  // command does.
  auto server = ShellText::smeltorForHost("buildhost.example");
  ASSERT_TRUE(t->runCommand("exit 2", "buildhost.example"));
  EXPECT_EQ(ShellText::smeltorForHost("buildhost.example").get(), server.get());
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 1; }));
  EXPECT_TRUE(ends.failed);

  // A stop ends the remote build.
  ASSERT_TRUE(t->runCommand("echo started; sleep 300", "buildhost.example"));
  ASSERT_TRUE(runLoopUntil([&] { return t->text().find(u"started") != std::u16string::npos; }));
  ASSERT_TRUE(t->kill());
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 2; }));
  EXPECT_TRUE(ends.failed);

  // The server's connection goes: a new one is started for the next build.
  server->connectionForProxy()->invalidate();
  runLoopUntil([] { return false; }, 0.2);
  ASSERT_TRUE(t->runCommand("echo again", "buildhost.example"));
  ASSERT_TRUE(runLoopUntil([&] { return ends.count > 3; }));
  EXPECT_EQ(t->text().substr(t->text().size() - 6), u"again\n");
  EXPECT_FALSE(ends.failed);
}

TEST_F(RemoteShellText, HostNamesThatLookLikeOptionsAreRefused) {
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  for (const char* host : {"-oProxyCommand=touch /tmp/owned", "-l", "host name", "a;b"}) {
    EXPECT_FALSE(ShellText::isAcceptableHostName(host)) << host;
    EXPECT_FALSE(t->runCommand("echo no", host)) << host;
  }
  EXPECT_TRUE(ShellText::isAcceptableHostName("build-1.example.org"));
  EXPECT_TRUE(ShellText::isAcceptableHostName("user@host"));
}

TEST_F(RemoteShellText, AHostWithoutAServerCannotBeReached) {
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("/nonexistent/Smeltor"), "SmeltorPath");
  auto t = HVMake<ShellText>(HVMakeRect(0, 0, 300, 100));
  EXPECT_FALSE(t->runCommand("echo no", "nowhere.example"));
}

}  // namespace
