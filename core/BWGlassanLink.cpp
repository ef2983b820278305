/*
 * Sends reports about project files to Glassan over a distributed-object connection. Each report
 * passes its arguments to sendToGlassan, which fetches the proxy through glassan(), looking it up
 * if none is held. When the connection dies, a notification reaches a small observer object that
 * forwards it to the link, which drops the proxy; the next report then looks it up afresh.
 */
#include "core/BWGlassanLink.h"

#include <cstdint>

#include "core/BWAlerts.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"

namespace {
// Stands between the notification centre, which delivers by selector to an object, and the link,
// which is not an HVObject. The link pointer is not owned and must stay valid while the observer
// is registered.
class GlassanDeathObserver : public HVObject {
  HV_CLASS(GlassanDeathObserver, HVObject)
 public:
  BWGlassanLink* link = nullptr;
  void connectionDidDie(HVNotification* n) {
    if (link) link->connectionToGlassanDied(n);
  }
};
}  // namespace

HV_CLASS_DEFINE_NAMED(GlassanDeathObserver, "BWGlassanDeathObserver",
                      {"connectionDidDie:", HVMethodOf(&GlassanDeathObserver::connectionDidDie)})

const HVProtocol& GlassanBWServicesProtocol() {
  static const HVProtocol& p = HVProtocol::declare(
      "GlassanBWServices",
      {"brimworkDidAddFile:toProjectDirectory:forKey:", "brimworkDidRemoveFile:fromProjectDirectory:forKey:",
       "brimworkDidMakeFile:inProjectDirectory:forKey:localizable:",
       "brimworkDidRenameFile:inProjectDirectory:toName:forKey:"},
      // Reports: Brimwork never waits for Glassan.
      {"brimworkDidAddFile:toProjectDirectory:forKey:", "brimworkDidRemoveFile:fromProjectDirectory:forKey:",
       "brimworkDidMakeFile:inProjectDirectory:forKey:localizable:",
       "brimworkDidRenameFile:inProjectDirectory:toName:forKey:"});
  return p;
}

BWGlassanLink& BWGlassanLink::shared() {
  static BWGlassanLink link;
  return link;
}

BWGlassanLink::BWGlassanLink() {
  auto observer = HVMake<GlassanDeathObserver>();
  observer->link = this;
  observer_ = observer;
}

// Unregistering first keeps a late notification from reaching the link through the observer's
// plain pointer.
BWGlassanLink::~BWGlassanLink() { HVNotificationCenter::defaultCenter()->removeObserver(observer_.get()); }

HVDistantObject* BWGlassanLink::glassan() {
  if (proxy_) return proxy_.get();
  HVRef<HVDistantObject> proxy;
  try {
    proxy = HVConnection::rootProxyForConnectionWithRegisteredName("GlassanDOServices");
  } catch (const HVException& e) {
    HVLog("Glassan: %@", e.reason());
  }
  // A failed lookup leaves nothing behind, so the next call tries again.
  if (!proxy) return nullptr;
  proxy_ = proxy;
  proxy_->setProtocolForProxy(&GlassanBWServicesProtocol());
  HVConnection* connection = proxy_->connectionForProxy();
  // Registers for the death of this connection alone, so that the end of another connection does
  // not drop the proxy.
  HVNotificationCenter::defaultCenter()->addObserver(observer_.get(), HVSelector("connectionDidDie:"),
                                                     HVConnectionDidDieNotification,
                                                     HVValue(static_cast<HVObject*>(connection)));
  BWDebugLog("established connection 0x%08x to Glassan.",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(connection)));
  return proxy_.get();
}

bool BWGlassanLink::launchGlassan() {
  auto* ws = HVWorkspace::sharedWorkspace();
  return ws && ws->launchApplication("Glassan");
}

void BWGlassanLink::connectionToGlassanDied(HVNotification* n) {
  HVObject* connection = n && n->object().isObject() ? n->object().object().get() : nullptr;
  BWDebugLog("connection 0x%08x to Glassan died.", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(connection)));
  // The next successful lookup registers the observer again, so the registration for the dead
  // connection goes now.
  HVNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  proxy_.reset();
}

// True means that the message was handed over without an exception, not that Glassan has acted on
// it. An exception leaves the proxy in place; dropping it is left to the death notification.
bool BWGlassanLink::sendToGlassan(const char* selector, const HVValue& arguments) {
  HVDistantObject* proxy = glassan();
  if (!proxy) return false;
  try {
    proxy->perform(HVSelector(selector), arguments);
    return true;
  } catch (const HVException& e) {
    HVLog("Glassan did not take %@: %@", selector, e.reason());
    return false;
  }
}

bool BWGlassanLink::brimworkDidAddFile(const std::string& file, const std::string& dir, const std::string& key) {
  return sendToGlassan("brimworkDidAddFile:toProjectDirectory:forKey:", HVValue::makeArray({file, dir, key}));
}

bool BWGlassanLink::brimworkDidRemoveFile(const std::string& file, const std::string& dir, const std::string& key) {
  return sendToGlassan("brimworkDidRemoveFile:fromProjectDirectory:forKey:", HVValue::makeArray({file, dir, key}));
}

bool BWGlassanLink::brimworkDidMakeFile(const std::string& file, const std::string& dir, const std::string& key,
                                        bool localizable) {
  return sendToGlassan("brimworkDidMakeFile:inProjectDirectory:forKey:localizable:",
                       HVValue::makeArray({file, dir, key, HVValue(localizable)}));
}

// The array follows the order of the selector's parts, so newName comes before key.
bool BWGlassanLink::brimworkDidRenameFile(const std::string& oldName, const std::string& dir,
                                          const std::string& newName, const std::string& key) {
  return sendToGlassan("brimworkDidRenameFile:inProjectDirectory:toName:forKey:",
                       HVValue::makeArray({oldName, dir, newName, key}));
}
