#include "Builder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVThread.h"

HV_CLASS_DEFINE(Build, {"build:", HVMethodOf(&Build::build)}, {"stopBuild", HVMethodOf(&Build::stopBuild)},
                {"setClient:", HVMethodOf(&Build::setClient)})
HV_CLASS_DEFINE(Builder, {"build:forClient:", HVMethodOf(&Builder::buildForClient)})

const HVProtocol& SmeltorProtocol() { return HVProtocol::declare("Smeltor", {"build:forClient:"}); }
const HVProtocol& BuildProtocol() {
  static const HVProtocol& p = [] {
    const HVProtocol& b = HVProtocol::declare("Build", {"build:", "stopBuild", "setClient:"});
    HVProtocol::declareConformance(Build::staticClass(), b);
    return std::ref(b);
  }();
  return p;
}
const HVProtocol& BuildClientProtocol() { return HVProtocol::declare("BuildClient", {"buildGotData:", "buildIsDone:"}); }

namespace {
constexpr std::size_t kChunk = 1024;
}

Build::~Build() {
  if (asynchronousInputPFD_ >= 0) ::close(asynchronousInputPFD_);
}

void Build::setClient(HVObject* client) {
  client_ = HVRef<HVObject>(client);
  if (auto proxy = HVCast<HVDistantObject>(client_)) proxy->setProtocolForProxy(&BuildClientProtocol());
}

int Build::build(const std::string& command) {
  int pfd[2];
  if (::pipe2(pfd, O_CLOEXEC) != 0) return 0;
  // Everything the child needs is made before the fork: after it, the child
  // only makes system calls until it runs the shell.
  std::string cmd = command;
  char arg0[] = "csh", arg1[] = "-f", arg2[] = "-c";
  char* argv[] = {arg0, arg1, arg2, cmd.data(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::close(pfd[0]);
    // Close-on-exec is dropped by dup2 for the new descriptors.
    if (pfd[1] != 1) ::dup2(pfd[1], 1);
    if (pfd[1] != 2) ::dup2(pfd[1], 2);
    if (pfd[1] != 1 && pfd[1] != 2) ::close(pfd[1]);
    ::execv("/bin/csh", argv);
    ::_exit(-127);
  }
  if (pid < 0) {
    ::close(pfd[0]);
    ::close(pfd[1]);
    return 0;
  }
  // Also here: a stopBuild that comes before the child ran must find the group.
  ::setpgid(pid, pid);
  child_ = pid;
  ::close(pfd[1]);
  asynchronousInputPFD_ = pfd[0];
  HVRef<Build> self(this);  // lives until the output thread is done with it
  int fd = pfd[0];
  HVThread::detach([self, fd] { self->watchBuildOutput(fd); }, "build output");
  return 1;
}

void Build::stopBuild() {
  pid_t pid = child_;
  // Nothing once the shell has been collected: its number may be another's now.
  if (pid <= 0 || finished_) return;
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);
}

void Build::watchBuildOutput(int fd) {
  HVRef<HVObject> client = client_;
  if (auto proxy = HVCast<HVDistantObject>(client)) client = proxy->proxyWithProperConnection();
  bool clientGone = !client;
  char buf[kChunk];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;  // a signal is not the end of the output
    if (n <= 0) break;
    if (clientGone) continue;  // still read, so that the shell never blocks on a full pipe
    try {
      client->perform("buildGotData:", HVValue(HVData(buf, static_cast<std::size_t>(n))));
    } catch (const HVException& e) {
      HVLog("%@ exception: %@", e.name(), e.reason());
      clientGone = true;
    }
  }
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int status = 0;
  pid_t pid = child_;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  finished_ = true;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!clientGone) {
    try {
      client->perform("buildIsDone:", HVValue(status != 0));
    } catch (const HVException& e) {
      HVLog("%@ exception: %@", e.name(), e.reason());
    }
  }
}

HVRef<Build> Builder::buildForClient(const HVArray& a) {
  BuildProtocol();
  auto b = HVMake<Build>();
  b->setClient(a.size() > 1 && a[1].isObject() ? a[1].object().get() : nullptr);
  b->build(a.empty() ? std::string() : a[0].stringValue());
  return b;
}

void Builder::handleConnectionDeath(const HVNotification&) {
  HVLog("Connection with Brimwork died!");
  std::exit(0);
}
