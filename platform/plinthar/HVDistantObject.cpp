/*
 * Turns messages sent to a proxy into calls on its connection, addressed by the remote object's
 * id. forwardInvocation checks the selector against the proxy's protocol, if one is set, then
 * sends it and hands back the answer; sendOneWay sends without wanting one. lock_ guards the
 * protocol pointer alone and is released before a call goes out.
 */
#include "plinthar/HVDistantObject.h"

#include "plinthar/HVConnection.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVProtocol.h"

// No methods of its own: every message goes to the remote object.
HV_CLASS_DEFINE(HVDistantObject)
HV_CLASS_DEFINE(HVOutParameter)

HVDistantObject::HVDistantObject(HVRef<HVConnection> connection, std::uint64_t remoteId)
    : connection_(std::move(connection)), remoteId_(remoteId) {}

// received_ starts at 1 for the reference that made the proxy, so after two noteReceived() calls 3
// is passed on.
HVDistantObject::~HVDistantObject() {
  if (connection_) connection_->proxyGone(this, remoteId_, received_.load());
}

bool HVDistantObject::isProxy(const HVObject* object) { return dynamic_cast<const HVDistantObject*>(object) != nullptr; }

bool HVDistantObject::isEqualInSameTask(const HVObject* a, const HVObject* b) {
  auto* pa = dynamic_cast<const HVDistantObject*>(a);
  auto* pb = dynamic_cast<const HVDistantObject*>(b);
  if (pa && pb) return pa->connection_ == pb->connection_ && pa->remoteId_ == pb->remoteId_;
  // Reached for a proxy against a local object too, and for two nulls, which compare equal.
  return a == b;
}

void HVDistantObject::setProtocolForProxy(const HVProtocol* protocol) {
  std::lock_guard<std::mutex> g(lock_);
  protocol_ = protocol;
}

const HVProtocol* HVDistantObject::protocolForProxy() const {
  std::lock_guard<std::mutex> g(lock_);
  return protocol_;
}

void HVDistantObject::sendOneWay(const HVSelector& sel, const HVValue& arg) {
  if (!connection_) throw HVException(HVInvalidConnectionException, "proxy without a connection");
  connection_->sendInvocation(remoteId_, sel, arg, true);
}

bool HVDistantObject::respondsToSelector(const HVSelector& sel) const {
  const HVProtocol* p = protocolForProxy();
  return p ? p->contains(sel) : true;
}

bool HVDistantObject::forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) {
  if (!connection_) throw HVException(HVInvalidConnectionException, "proxy without a connection");
  // Read once, so that the check and the one-way choice use the same protocol even if another
  // thread sets a new one meanwhile.
  const HVProtocol* p = protocolForProxy();
  if (p && !p->contains(sel))
    throw HVException(HVInvalidArgumentException, HVFormat("%@ is not in the protocol %@", sel, p->name()));
  result = connection_->sendInvocation(remoteId_, sel, arg, p && p->isOneway(sel));
  return true;
}

std::string HVDistantObject::description() const {
  return HVFormat("<HVDistantObject %llu on %p>", static_cast<unsigned long long>(remoteId_),
                  static_cast<const void*>(connection_.get()));
}
