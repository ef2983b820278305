// toolvane-server: the project index server. One runs per user, started by
// the first client that finds none; it registers its name in the user's
// name directory and serves until told to shut down, or until a second
// has passed since its last client went (however that client ended), or
// while it finds itself without any client at its ten-second checks.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "plinthar/HVConnection.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTimer.h"
#include "toolvane/QvProtocols.h"
#include "toolvane/QvServer.h"

int main(int argc, char** argv) {
  HVProcessInfo::processInfo().setArguments(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  HVConnection* connection = HVConnection::defaultConnection();
  connection->setRootObject(HVMake<QvServer>(), &QvServerProtocol());
  if (!connection->registerName(QvServerName)) {
    // Another server of this user runs already: nothing to do.
    std::fprintf(stderr, "toolvane-server: a server runs already\n");
    return 0;
  }
  HVNotificationCenter::defaultCenter()->addObserver(connection, [connection](const HVNotification& n) {
    auto* client = dynamic_cast<HVConnection*>(n.object().isObject() ? n.object().object().get() : nullptr);
    if (!client || client->parentConnection().get() != connection) return;
    HVRunLoop::performOnMainThread([connection] {
      HVTimer::scheduledTimer(1.0, false, [connection](HVTimer&) {
        if (connection->childConnections().empty()) ::_exit(0);
      });
    });
  }, HVConnectionDidDieNotification);
  // A client that started the server and ended before it connected leaves
  // no connection to lose: a server without clients at one of these checks
  // leaves as well.
  HVTimer::scheduledTimer(10.0, true, [connection](HVTimer&) {
    if (connection->childConnections().empty()) ::_exit(0);
  });
  HVRunLoop::currentRunLoop()->run();
  return 0;
}
