#include "toolvane/QvClient.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "plinthar/HVConnection.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "toolvane/QvIndexStore.h"
#include "toolvane/QvProtocols.h"

namespace {

// Starts the server detached from this process (its own session, so that
// it outlives the client and no terminal signal reaches it), its output to
// a log beside the indices.
bool startServer() {
  const std::string program = QvServerProgramPath();
  if (::access(program.c_str(), X_OK) != 0) {
    HVLog("index server %@ cannot be run", program);
    return false;
  }
  const std::string dir = QvIndexStore::indexDirectory();
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true, 0700);
  const std::string log = dir + "/server.log";
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    // The middle process exits at once, so the server is no longer a child of the client, which
    // need not reap it later.
    if (::fork() != 0) ::_exit(0);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
    // Descriptors inherited from the client, such as its sockets, would otherwise stay open for as
    // long as the server runs.
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  // Reaps the short-lived middle process. True means that the launch was attempted, not that the
  // server runs, which is why the caller goes on to poll.
  int status = 0;
  ::waitpid(child, &status, 0);
  return true;
}

void declareProtocols() {
  // The initialiser of a static runs once even when threads race, so callers may ask for the
  // declarations as often as they like.
  static const bool declared = [] {
    HVProtocol::declareConformance(QvServerDelegateForwarder::staticClass(), QvServerDelegateProtocol());
    HVProtocol::declareConformance(QvRequestHandler::staticClass(), QvRequestHandlerProtocol());
    return true;
  }();
  (void)declared;
}

}  // namespace

std::string QvServerProgramPath() {
  if (const char* p = std::getenv("TOOLVANE_SERVER"); p && *p) return p;
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, size_t(n)) : std::string();
  const size_t slash = self.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  const std::string beside = dir + "/toolvane-server";
  // An application directory of the build (<build>/apps/<App>) finds the
  // suite's programs in <build>/bin.
  const std::string suite = dir + "/../../bin/toolvane-server";
  // The suite path wins only when it alone is executable. With neither present the path beside is
  // returned, and startServer then logs it and gives up.
  if (::access(beside.c_str(), X_OK) != 0 && ::access(suite.c_str(), X_OK) == 0) return suite;
  return beside;
}

HVRef<HVDistantObject> connectToQvServer(HVObject* delegate, const std::string& host, int, bool debugging) {
  declareProtocols();
  HVRef<HVDistantObject> proxy;
  try {
    proxy = HVConnection::rootProxyForConnectionWithRegisteredName(QvServerName, host, 2.0);
    if (!proxy && HVNameDirectory::isLocalHost(host) && startServer()) {
      // Up to 200 tries, with a 0.5 second limit given to the lookup and a sleep of 50 ms after a
      // miss: even lookups that fail at once leave the new server about 10 seconds to register.
      for (int i = 0; i < 200 && !proxy; ++i) {
        proxy = HVConnection::rootProxyForConnectionWithRegisteredName(QvServerName, host, 0.5);
        if (!proxy) ::usleep(50000);
      }
    }
    if (!proxy) return {};
    proxy->setProtocolForProxy(&QvServerProtocol());
    if (delegate) {
      auto forwarder = HVMake<QvServerDelegateForwarder>(delegate);
      forwarder->watch(proxy);
      proxy->perform("addDelegate:", HVValue(HVRef<HVObject>(forwarder)));
    }
    if (debugging) HVLog("connected to the index server");
  } catch (const HVException& e) {
    HVLog("index server connection failed: %@", e.reason());
    return {};
  }
  return proxy;
}

void QvServerDelegateForwarder::pass(const char* sel, const HVValue& v) {
  // The strong reference keeps the delegate alive during the call. A delegate that is gone or
  // lacks the method is passed over silently.
  HVRef<HVObject> d = delegate_.lock();
  if (d && d->respondsToSelector(sel)) d->perform(sel, v);
}

void QvServerDelegateForwarder::watch(const HVRef<HVDistantObject>& proxy) {
  self_ = HVRef<HVObject>(this);
  HVWeak<HVDistantObject> weakProxy(proxy);
  HVConnection* connection = proxy->connectionForProxy();
  HVNotificationCenter::defaultCenter()->addObserver(
      this,
      [this, weakProxy](const HVNotification&) {
        // Moving self_ into a local ends the self-reference, yet keeps this object alive until the
        // handler returns, even after the observer is removed.
        HVRef<HVObject> keep = std::move(self_);
        HVNotificationCenter::defaultCenter()->removeObserver(this);
        HVRef<HVDistantObject> p = weakProxy.lock();
        handleConnectionDeath(p ? HVValue(HVRef<HVObject>(p)) : HVValue());
      },
      HVConnectionDidDieNotification, HVValue(static_cast<HVObject*>(connection)));
}

HV_CLASS_DEFINE(QvServerDelegateForwarder,
                {"handleConnectionDeath:", HVMethodOf(&QvServerDelegateForwarder::handleConnectionDeath)},
                {"errorFromQvServer:", HVMethodOf(&QvServerDelegateForwarder::errorFromQvServer)},
                {"warningFromQvServer:", HVMethodOf(&QvServerDelegateForwarder::warningFromQvServer)},
                {"sourcesDidLoad:withErrors:inProject:", HVMethodOf(&QvServerDelegateForwarder::sourcesDidLoad)},
                {"projectDidLoad:withErrors:", HVMethodOf(&QvServerDelegateForwarder::projectDidLoad)},
                {"sourceWillLoad:", HVMethodOf(&QvServerDelegateForwarder::sourceWillLoad)})

QvRequestHandler::QvRequestHandler() { declareProtocols(); }

HV_CLASS_DEFINE(QvRequestHandler, {"requestResultedIn:", HVMethodOf(&QvRequestHandler::resulted)},
                {"requestWasAborted", HVMethodOf(&QvRequestHandler::aborted)},
                {"requestHadError:", HVMethodOf(&QvRequestHandler::failed)})
