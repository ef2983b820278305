// toolvane-server: the project index server. One runs per user, started by
// the first client that finds none; it registers its name in the user's
// name directory and serves until told to shut down.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "plinthar/HVConnection.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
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
  HVRunLoop::currentRunLoop()->run();
  return 0;
}
