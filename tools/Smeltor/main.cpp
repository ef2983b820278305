// Smeltor: runs build commands on a build host for one Brimwork process.
//   Smeltor <client host> <client process id>
#include <exception>
#include <string>

#include "Builder.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVToolUsage.h"

namespace {

// Rethrows the exception in flight to learn its type, so that its name and reason can be logged.
// Unknown types end without a message. _Exit() skips destructors and atexit handlers, and gives
// status 1.
void myExceptionHandler() {
  try {
    if (auto e = std::current_exception()) std::rethrow_exception(e);
  } catch (const HVException& e) {
    HVLog("%@ exception: %@", e.name(), e.reason());
  } catch (const std::exception& e) {
    HVLog("%@ exception: %@", "std::exception", e.what());
  } catch (...) {
  }
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(myExceptionHandler);
  HVProcessInfo::setArguments(argc, argv);
  const HVToolUsage usage("Smeltor", "usage: Smeltor <client host> <client process id>\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  // A wrong argument count that the usage check let pass ends quietly with status 0.
  if (argc != 3) return 0;
  // Clients look the server up under this exact text, for example "BUILD brimhost 4242".
  const std::string name = HVFormat("BUILD %s %s", argv[1], argv[2]);
  try {
    auto builder = HVMake<Builder>();
    HVConnection* conn = HVConnection::defaultConnection();
    // The root object goes in before the name is registered, so the name cannot be found with
    // nothing behind it.
    conn->setRootObject(builder, &SmeltorProtocol());
    if (!conn->registerName(name)) {
      HVLog("Could not register connection under name '%@'.", name);
      return 1;
    }
    // Brimwork's connection is the one accepted under our name.
    HVWeak<HVConnection> registered(conn);
    // Weak references keep the observer from prolonging the life of the builder or the connection.
    HVWeak<Builder> weakBuilder(builder);
    auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
        HVConnectionDidDieNotification, HVValue(), [registered, weakBuilder](const HVNotification& n) {
          auto dead = n.object().objectAs<HVConnection>();
          // The observer names no object to watch, so deaths of unrelated connections are filtered
          // out here. Only the registered connection and its direct children count.
          if (!dead || (dead.get() != registered.get() && dead->parentConnection().get() != registered.get())) return;
          if (auto b = weakBuilder.lock()) b->handleConnectionDeath(n);
        });
    HVRunLoop::currentRunLoop()->run();
  } catch (const HVException& e) {
    HVLog("%@ exception: %@", e.name(), e.reason());
  }
  return 0;
}
