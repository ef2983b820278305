/*
 * Exercises named ports over real sockets: registering and looking up names, sending from forked
 * children, refusing strangers, giving up on ports that do not read, and make_support() on top of
 * it all. In most tests the receiving port hands its messages to a RecordingDelegate while the
 * test turns the current run loop; without that, nothing is delivered. Children report through
 * their exit codes, where each number marks the step that failed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "mach/HVMachPort.h"
#include "mach/HVMachSendPort.h"
#include "mach/HVMakeAlert.h"
#include "mach/MakeSupport.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVRunLoop.h"
#include "testsupport/HVTestLog.h"
#include "tests/MachTestSupport.h"

HV_CLASS_DEFINE(RecordingDelegate, {"handleMachMessage:", HVMethodOf(&RecordingDelegate::handleMachMessage)})

void RecordingDelegate::handleMachMessage(HVMachMessage* m) {
  // Takes a reference of its own, so that the tests can decode the message after the delegate call
  // has returned.
  messages.push_back(HVRef<HVMachMessage>(m));
  if (reply) {
    std::vector<std::uint8_t> answer;
    // Only the answer is wanted here, so no handler is given; the tests decode the kept messages
    // themselves later.
    make_server(m->bytes(), nullptr, &answer);
    if (!answer.empty()) m->sendReply(answer);
  }
}

namespace {

class PortTest : public ::testing::Test {
 protected:
  // The private runtime directory has to be in place before a test touches a name, or the names
  // would land in the user's own directory.
  void SetUp() override { machTestRuntimeDir(); }
  // The process id keeps parallel test programs apart, and the counter keeps names within one
  // program apart. It is static because each test gets a new fixture object.
  std::string uniqueName(const char* base) { return std::string(base) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++); }
  static inline int counter_ = 0;
};

// The line number appears in the text as well, and the counts include the NUL: 4 for "f.c" and 3
// for "/d".
std::vector<std::uint8_t> alert(int line) {
  std::string text = "message " + std::to_string(line);
  return HVEncodeMakeAlert(true, 0, {"", 1}, {"f.c", 4}, {"/d", 3}, line, {text.c_str(), unsigned(text.size() + 1)});
}

TEST_F(PortTest, DirectoryIsPrivate) {
  std::string dir = HVNameDirectory::directory();
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A directory others may enter is refused.
  ::chmod(dir.c_str(), 0755);
  // The mode is put back right after this, since later tests in the program use the same
  // directory.
  EXPECT_THROW(HVNameDirectory::directory(), HVException);
  ::chmod(dir.c_str(), 0700);
}

TEST_F(PortTest, NamesAreTakenAndStaleOnesCleaned) {
  std::string name = uniqueName("Taken name/with blanks");
  auto a = HVMachPort::port();
  ASSERT_TRUE(a->registerName(name));
  auto b = HVMachPort::port();
  EXPECT_FALSE(b->registerName(name));
  // A server that went without removing its name leaves a socket nobody
  // answers on: the next registration takes it over.
  std::string path = HVNameDirectory::socketPath(name);
  a.reset();  // removes the name
  // Both the socket and its lock file must be gone, otherwise the bind below would fail on the
  // existing path.
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_NE(::access((path + ".lock").c_str(), F_OK), 0);
  // Imitates the leftover of a dead server: bind() creates the socket file, and closing the
  // descriptor does not remove it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // bound, never listened, gone
  EXPECT_FALSE(HVMachSendPort::lookUp(name, "", 0.5));
  // The same port was refused this name above while a held it; now the file alone must not stop
  // it.
  EXPECT_TRUE(b->registerName(name));
  // Long names are kept by their hash and still work.
  auto c = HVMachPort::port();
  // More than 300 characters would not fit into a socket address or a usual file name, so this
  // works only if the path is formed from something shorter.
  EXPECT_TRUE(c->registerName(std::string(300, 'n') + name));
  EXPECT_TRUE(HVMachSendPort::lookUp(std::string(300, 'n') + name));
}

TEST_F(PortTest, RemoteShellCommandsAreQuotedWords) {
  // Default setting: ssh, the host, then one line the other host's shell
  // splits back into exactly these words.
  auto argv = HVNameDirectory::remoteShellArguments("build1", {"/opt/bw/Smeltor", "my host", "it's; rm -rf ~"});
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[0], "ssh");
  EXPECT_EQ(argv[1], "build1");
  // A single quote cannot stand inside single quotes, so the word is closed, a backslashed quote
  // added and the word reopened. The semicolon and the tilde stay within quotes and mean nothing
  // to the shell.
  EXPECT_EQ(argv[2], "'/opt/bw/Smeltor' 'my host' 'it'\\''s; rm -rf ~'");
}

TEST_F(PortTest, ChildProcessAlertsArriveInOrderWithReplies) {
  std::string name = uniqueName("MakeError");
  auto port = HVMachPort::port();
  auto delegate = HVMake<RecordingDelegate>();
  delegate->reply = true;
  port->setDelegate(delegate.get());
  ASSERT_TRUE(port->registerName(name));
  port->addToRunLoop(HVRunLoop::currentRunLoop());

  pid_t pid = ::fork();
  if (pid == 0) {
    auto send = HVMachSendPort::lookUp(name);
    if (!send) _exit(2);
    // These sends wait for no answer, so many alerts can be on their way at once; the order check
    // at the end covers that.
    for (int i = 1; i <= 200; ++i)
      if (send->send(alert(i), 5.0) != 0) _exit(3);
    std::vector<std::uint8_t> reply;
    // The round trip comes after 200 plain sends, so its answer also shows that the port has
    // worked through them.
    if (send->sendAndReceive(alert(201), reply, 5.0, 30.0) != 0) _exit(4);
    if (reply.size() != 32 || std::int32_t(HVMachReadWord(reply.data() + 28)) != -305) _exit(5);
    std::vector<std::uint8_t> bad = alert(202);
    // Overwrites the id in the header with 7. The answer must then have id 107 and code -303.
    HVMachWriteWord(bad.data() + 20, 7);
    if (send->sendAndReceive(bad, reply, 5.0, 30.0) != 0) _exit(6);
    if (std::int32_t(HVMachReadWord(reply.data() + 28)) != -303 || HVMachReadWord(reply.data() + 20) != 107) _exit(7);
    _exit(0);
  }
  // The delegate records a message and answers it in the same call, so once 202 are counted the
  // child has its last answer coming and the plain waitpid() below can block without the loop.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->messages.size() >= 202; }, 60));
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<int> lines;
  for (auto& m : delegate->messages)
    make_server(m->bytes(), [&](const HVMakeEvent& e) { lines.push_back(e.line); }, nullptr);
  // One fewer than the messages received, because the one with id 7 is recorded but does not reach
  // the handler.
  ASSERT_EQ(lines.size(), 201u);
  for (int i = 0; i < 201; ++i) EXPECT_EQ(lines[i], i + 1);
  port->invalidate();
}

TEST_F(PortTest, PeerOfAnotherUserIsRefusedAndLogged) {
  // Only root may change to another user id, which the child has to do.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client under another uid";
  std::string name = uniqueName("Guarded");
  auto port = HVMachPort::port();
  auto delegate = HVMake<RecordingDelegate>();
  port->setDelegate(delegate.get());
  ASSERT_TRUE(port->registerName(name));
  port->addToRunLoop(HVRunLoop::currentRunLoop());
  // Let the other user reach the socket itself through a link in an open
  // folder: only the peer check stands in its way then.
  std::string path = HVNameDirectory::socketPath(name);
  char tmpl[] = "/tmp/mach-open-XXXXXX";
  std::string open = ::mkdtemp(tmpl);
  ::chmod(open.c_str(), 0755);
  std::string link = open + "/sock";
  // A hard link is a second name for the same socket, so connecting through it reaches the
  // registered port. Both folders are under /tmp, as a hard link cannot cross file systems.
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  ::chmod(link.c_str(), 0777);

  HVTestLogCapture capture;
  const std::vector<std::string>& logged = capture.lines;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    // The group goes first: after setuid() the process no longer has the right to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, link.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
    auto m = alert(1);
    std::uint8_t len[4];
    // On the socket a message is preceded by its length in four bytes, written by hand here
    // because the send port is bypassed.
    HVMachWriteWord(len, std::uint32_t(m.size()));
    // The server may close before everything is written. That is a refusal too and counts as
    // success; with SIGPIPE ignored the write returns an error instead of killing the child.
    if (::write(fd, len, 4) != 4 || ::write(fd, m.data(), m.size()) != ssize_t(m.size())) _exit(0);
    char c;
    _exit(::read(fd, &c, 1) <= 0 ? 0 : 4);  // closed on us
  }
  int status = 0;
  // The refusal happens in this process's run loop, so the wait must keep turning it. The
  // condition is never true, which makes each pass a 0.05 second slice, about 30 seconds at most.
  for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
  capture.stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(delegate->messages.empty());
  // Stops the test here when nothing was logged, since the next line reads the first entry.
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("from user 65534"), std::string::npos) << logged[0];
  ::unlink(link.c_str());
  ::rmdir(open.c_str());
}

TEST_F(PortTest, SendsGiveUpOnFullAndDeadPorts) {
  std::string name = uniqueName("Stuck");
  auto port = HVMachPort::port();
  ASSERT_TRUE(port->registerName(name));  // never in a run loop: nothing reads
  auto send = HVMachSendPort::lookUp(name);
  ASSERT_TRUE(send);
  // Up to 200 of these make 50 MB, far more than a socket normally buffers, so with no reader a
  // send must run into its timeout. The size at offset 4 matches the real length.
  std::vector<std::uint8_t> big(256 * 1024, 0);
  HVMachWriteWord(big.data() + 4, std::uint32_t(big.size()));
  int rc = 0;
  for (int i = 0; i < 200 && rc == 0; ++i) rc = send->send(big, 0.05);
  EXPECT_EQ(rc, HVMachSendTimedOut);
  // The server goes away: the next sends fail at once instead of waiting.
  port->invalidate();
  rc = 0;
  // The loss of the server need not show on the first send, so up to three are allowed before the
  // port must be known as dead.
  for (int i = 0; i < 3 && rc != HVMachSendInvalidDest; ++i) rc = send->send(alert(1), 5.0);
  EXPECT_EQ(rc, HVMachSendInvalidDest);
  EXPECT_FALSE(HVMachSendPort::lookUp(name, "", 0.2));
  std::vector<std::uint8_t> tiny(8, 0);
  // Eight bytes are less than a header. The length is judged first, so this is the answer even on
  // a dead port.
  EXPECT_EQ(send->send(tiny, 1.0), HVMachSendMsgTooSmall);
}

TEST_F(PortTest, MakeSupportReadsTheEnvironmentOnce) {
  std::string name = uniqueName("MakeError");
  auto port = HVMachPort::port();
  auto delegate = HVMake<RecordingDelegate>();
  port->setDelegate(delegate.get());
  ASSERT_TRUE(port->registerName(name));
  port->addToRunLoop(HVRunLoop::currentRunLoop());

  ::unsetenv("MAKEPORT");
  make_support_reset();
  // This call makes the one lookup and finds no MAKEPORT, which is why setting it afterwards
  // changes nothing until the reset.
  make_support(0, nullptr, "x.c", 1, "no port");
  ::setenv("MAKEPORT", name.c_str(), 1);
  make_support(0, nullptr, "x.c", 2, "still none: the lookup was made once");
  make_support_reset();
  make_support(1, nullptr, "x.c", 3, "%s %d", "warned", 3);
  // 1030 characters and the NUL count 1031, over the limit of 1024. The alert is dropped, but the
  // port stays in use, as the next call shows.
  make_support(0, "fn", std::string(1030, 'p').c_str(), 4, "file name too long: dropped");
  make_support(0, "fn", nullptr, 5, std::string(2000, 'm'));
  ::unsetenv("MAKEPORT");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->messages.size() >= 2; }, 30));
  // Two messages are expected; running on until idle gives a wrongly sent third one the chance to
  // arrive and fail the count.
  HVRunLoop::currentRunLoop()->runUntilIdle();
  ASSERT_EQ(delegate->messages.size(), 2u);
  std::vector<HVMakeEvent> events;
  for (auto& m : delegate->messages) make_server(m->bytes(), [&](const HVMakeEvent& e) { events.push_back(e); }, nullptr);
  ASSERT_EQ(events.size(), 2u);
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  EXPECT_EQ(events[0], (HVMakeEvent{1, "", "x.c", cwd, true, 3, "warned 3"}));
  EXPECT_EQ(events[1].function, "fn");
  EXPECT_EQ(events[1].file, "");
  // 2000 bytes were given; the text is cut to 1004 before it is sent.
  EXPECT_EQ(events[1].text, std::string(1004, 'm'));
  // The function field of a message without one carries a single NUL.
  EXPECT_EQ(HVMachReadWord(delegate->messages[0]->bytes().data() + 32), HVMachTypeCharacters | (1u << 16));
  // Forgets this test's port, so that later callers of make_support() start with a fresh lookup.
  make_support_reset();
}

}  // namespace
