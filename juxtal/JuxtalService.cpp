/*
 * Connects both ends of the comparison service: one side registers the controller's object under a
 * name, the other looks up that name and sends a file set with an optional copy delegate. On
 * arrival fromArgument turns the delegate into a JuxtalCopyProtocol, wrapping a foreign object in
 * RemoteCopyDelegate, so merge code calls local and remote writers alike. Exceptions of type
 * HVException raised by remote calls are caught here and become false or a log line.
 */
#include "juxtal/JuxtalService.h"

#include "juxtal/DiffControllerInterface.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"

namespace juxtal {

const HVProtocol& juxtalRequestProtocol() {
  static const HVProtocol& p =
      HVProtocol::declare("JuxtalRequestProtocol", {"doDiffForFileSet:copyDelegate:"},
                          {"doDiffForFileSet:copyDelegate:"});
  return p;
}

const HVProtocol& juxtalCopyProtocol() {
  // The lambda ties declaration and conformance to the one-time initialization of p, so later
  // calls repeat neither.
  static const HVProtocol& p = []() -> const HVProtocol& {
    const HVProtocol& proto = HVProtocol::declare(
        "JuxtalCopyProtocol",
        {"createDirectoryAtPath:", "writeData:toPath:", "removeFileAtPath:", "copyPath:toPath:", "comparisonDidEnd:"},
        {"comparisonDidEnd:"});
    HVProtocol::declareConformance(JuxtalCopyProtocol::staticClass(), proto);
    return proto;
  }();
  return p;
}

namespace {
// Objects passed by reference answer the protocols their class conforms to:
// declare it before anything is sent.
[[maybe_unused]] const HVProtocol& copyProtocolAtLoad = juxtalCopyProtocol();
}  // namespace

HVRef<HVConnection> registerComparisonService(DiffController& controller) {
  HVRef<HVConnection> connection = HVMake<HVConnection>();
  // The root object is set before the name is registered, so a client that finds the name also
  // finds an object to talk to.
  connection->setRootObject(controller.serviceObject(), &juxtalRequestProtocol());
  if (!connection->registerName(kServiceName)) return {};
  return connection;
}

bool sendComparisonRequest(const HVValue& fileSet, const HVRef<JuxtalCopyProtocol>& delegate,
                           HVRef<HVConnection>& connection) {
  // Stored in the caller's variable, not a local one, because the client must keep the connection
  // alive for Juxtal to call its delegate back.
  connection = HVConnection::connectionWithRegisteredName(kServiceName);
  if (!connection) return false;
  try {
    HVRef<HVDistantObject> service = connection->rootProxy();
    if (!service) return false;
    // Set before the first perform, so that the proxy knows the request is one-way.
    service->setProtocolForProxy(&juxtalRequestProtocol());
    // The array has two elements even without a delegate; an empty value then holds the second
    // place.
    service->perform("doDiffForFileSet:copyDelegate:",
                     HVValue::makeArray({fileSet, delegate ? HVValue(HVRef<HVObject>(delegate)) : HVValue()}));
    // Means that the request was sent, not that a comparison was opened or succeeded.
    return true;
  } catch (const HVException& e) {
    HVLog("juxtreq: the comparison service did not take the request: %@", e.reason());
    // After a failure the caller is left without a connection, so it cannot mistake it for a
    // usable one.
    connection.reset();
    return false;
  }
}

RemoteCopyDelegate::RemoteCopyDelegate(HVRef<HVObject> proxy) : proxy_(std::move(proxy)) {}

bool RemoteCopyDelegate::call(const char* selector, const HVValue& argument) {
  try {
    // A missing proxy gives false without a call; otherwise the remote answer is read as a truth
    // value. The four write operations all pass through here, so a lost client looks to them like
    // a failed write.
    return proxy_ && proxy_->perform(selector, argument).boolValue();
  } catch (const HVException& e) {
    HVLog("copy delegate: %@ failed: %@", selector, e.reason());
    return false;
  }
}

bool RemoteCopyDelegate::createDirectoryAtPath(const std::string& path) {
  return call("createDirectoryAtPath:", path);
}
bool RemoteCopyDelegate::writeData(const HVData& data, const std::string& path) {
  // Data first, then path: the selector handler on the other side reads them by position.
  return call("writeData:toPath:", HVValue::makeArray({data, path}));
}
bool RemoteCopyDelegate::removeFileAtPath(const std::string& path) { return call("removeFileAtPath:", path); }
bool RemoteCopyDelegate::copyPath(const std::string& source, const std::string& destination) {
  return call("copyPath:toPath:", HVValue::makeArray({source, destination}));
}
void RemoteCopyDelegate::comparisonDidEnd(const HVValue& fileSet) {
  // Null when the delegate is not a distant object, which selects the second branch below.
  auto* proxy = dynamic_cast<HVDistantObject*>(proxy_.get());
  try {
    if (proxy)
      proxy->sendOneWay("comparisonDidEnd:", fileSet);
    else if (proxy_)
      proxy_->tryToPerform("comparisonDidEnd:", fileSet);
  } catch (const HVException& e) {
    HVLog("copy delegate: comparisonDidEnd: failed: %@", e.reason());
  }
}

HVRef<JuxtalCopyProtocol> RemoteCopyDelegate::fromArgument(const HVValue& argument) {
  if (!argument.isObject() || !argument.object()) return {};
  // Tested before wrapping, so a delegate of this process is called directly rather than through
  // selectors.
  if (auto local = argument.objectAs<JuxtalCopyProtocol>()) return local;
  return HVMake<RemoteCopyDelegate>(argument.object());
}

HV_CLASS_DEFINE_NAMED(RemoteCopyDelegate, "JuxtalRemoteCopyDelegate")

}  // namespace juxtal
