/*
 * Runs the server inside the test process and checks who may hold a name and who may talk to it.
 * Each test starts a HeaplensServer on a name in the private directory, connects to its socket
 * with a RawClient, and stops the server at the end. The process ids in the names are made up, so
 * RawClient finds a server only when its number matches the name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "HeaplensServer.h"
#include "PreloadedProgram.h"

using namespace heaplens;
using namespace heaplens::testing;

namespace {

struct ServerFixture : ::testing::Test {
  BlockTable blocks{};
  StackTable stacks{};
  std::atomic<std::uint64_t> sequence{1};
  HeaplensService service{blocks, stacks, sequence};
  // Set up before any test body runs, so every socket path is formed inside the private directory.
  std::string dir = usePrivateNameDirectory();
};

// A socket file that nobody listens on any more, as a killed program leaves.
void leaveDeadName(const std::string& path) {
  // bind() creates the socket file and close() does not remove it; without listen(), a later
  // connect to it is refused.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

}  // namespace

TEST_F(ServerFixture, ANameLeftByADeadServerIsTakenOverAndALiveOneIsNot) {
  const std::string name = "Heaplens-999999";
  leaveDeadName(nameSocketPath(name));
  HeaplensServer server(service), second(service);
  ASSERT_TRUE(server.start(name));
  EXPECT_FALSE(second.start(name));
  RawClient client(999999);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(replyCode(client.call(simpleRequest(RoutineResetMalloc))), 0);
  server.stop();
  struct stat st;
  EXPECT_NE(::stat(nameSocketPath(name).c_str(), &st), 0);
}

TEST_F(ServerFixture, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to become another user";
  const std::string name = "Heaplens-999998";
  HeaplensServer server(service);
  ASSERT_TRUE(server.start(name));
  const std::string path = nameSocketPath(name);
  // Open the way to the socket, so that only the peer check stands between
  // the other user and the server.
  ::chmod(dir.c_str(), 0711);
  ::chmod((dir + "/hv").c_str(), 0711);
  ::chmod(path.c_str(), 0777);
  // The child leaves through _exit, so it runs no destructors or exit handlers; a normal exit
  // would remove the private directory the parent still uses. Its status tells the failed step: 10
  // for changing user, 11 for connecting, 12 for getting a reply.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(10);
    RawClient client(path);
    if (!client.connected()) {
      _exit(11);
    }
    // Refused: the connection ends without a reply.
    _exit(client.call(simpleRequest(RoutineCanProtectHeap)).empty() ? 0 : 12);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod((dir + "/hv").c_str(), 0700);
  ::chmod(dir.c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Refusing one peer must not end the service for the owner.
  RawClient own(999998);
  EXPECT_EQ(replyCode(own.call(simpleRequest(RoutineCanProtectHeap))), 0);
  server.stop();
}

TEST_F(ServerFixture, ANameDirectoryOthersMayEnterIsNotUsed) {
  ASSERT_FALSE(nameDirectory().empty());
  ::chmod((dir + "/hv").c_str(), 0755);
  HeaplensServer server(service);
  EXPECT_FALSE(server.start("Heaplens-999997"));
  ::chmod((dir + "/hv").c_str(), 0700);
  // The same server object can be started again after a refused start, once the directory is
  // closed to others.
  EXPECT_TRUE(server.start("Heaplens-999997"));
  server.stop();
}
