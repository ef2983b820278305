// HVDistantObject: the proxy of an object that lives on the other side of an
// HVConnection. Messages it does not know itself (perform) go to the remote
// object and wait for the answer; the proxy's protocol tells which ones are
// one-way. HVOutParameter carries a value back from a call.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVConnection;
class HVProtocol;

class HVDistantObject : public HVObject {
  HV_CLASS(HVDistantObject, HVObject)
 public:
  HVDistantObject() = default;
  HVDistantObject(HVRef<HVConnection> connection, std::uint64_t remoteId);
  ~HVDistantObject() override;

  // True for proxies.
  static bool isProxy(const HVObject* object);
  // Proxies are equal when they stand for the same object of the same
  // connection; anything else compares by identity.
  static bool isEqualInSameTask(const HVObject* a, const HVObject* b);
  bool isEqualInSameTask(const HVObject* other) const { return isEqualInSameTask(this, other); }

  HVConnection* connectionForProxy() const { return connection_.get(); }
  std::uint64_t remoteIdentifier() const { return remoteId_; }

  // With a protocol, only its selectors are sent (others raise here) and its
  // one-way selectors do not wait. Without, every selector is sent.
  void setProtocolForProxy(const HVProtocol* protocol);
  const HVProtocol* protocolForProxy() const;

  // Sends without waiting for an answer or an exception.
  void sendOneWay(const HVSelector& sel, const HVValue& arg = {});

  // A proxy usable from the calling thread. Connections take calls from any
  // thread (the answer is read by the connection's own run loop), so this is
  // the proxy itself.
  HVRef<HVDistantObject> proxyWithProperConnection() { return HVRef<HVDistantObject>(this); }

  bool respondsToSelector(const HVSelector& sel) const override;
  bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) override;
  std::string description() const override;

  // Counts the references the peer sent us, returned on release (connection use).
  void noteReceived() { ++received_; }

 private:
  HVRef<HVConnection> connection_;
  std::uint64_t remoteId_ = 0;
  std::atomic<long> received_{1};
  mutable std::mutex lock_;
  const HVProtocol* protocol_ = nullptr;
};

// An argument the callee may set; across a connection the new value comes
// back with the answer.
class HVOutParameter : public HVObject {
  HV_CLASS(HVOutParameter, HVObject)
 public:
  HVOutParameter() = default;
  explicit HVOutParameter(HVValue v) : value_(std::move(v)) {}
  static HVRef<HVOutParameter> parameter(HVValue initial = {}) { return HVMake<HVOutParameter>(std::move(initial)); }
  const HVValue& value() const { return value_; }
  void setValue(HVValue v) { value_ = std::move(v); }

 private:
  HVValue value_;
};
