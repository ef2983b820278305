// HVMakeChannel: the receiving end of a build's reports, owned by a Build
// panel for its whole life. It registers a make-alert port ("MakeError-%d-%d")
// and a distributed-objects message receiver ("MessageReceiver-%d-%d"), both
// served on one run loop, and turns what arrives into HVMakeEvents for the
// panel's handler. The build learns the names from environment().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mach/HVMachPort.h"
#include "mach/HVMakeAlert.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVProtocol;

// The protocol the message receiver serves.
const HVProtocol& HVMessageReceiverProtocol();

class HVMakeChannel : public HVObject {
  HV_CLASS(HVMakeChannel, HVObject)
 public:
  using Handler = std::function<void(const HVMakeEvent&)>;

  HVMakeChannel() = default;
  ~HVMakeChannel() override;

  // Registers both names, formed with this process's id and ownerId (the
  // panel's identity within the process), and serves them from loop in
  // the default mode. False when either name cannot be registered.
  bool open(std::int64_t ownerId, HVRunLoop* loop = HVRunLoop::mainRunLoop());
  // Removes both names and stops serving; also done on destruction.
  void close();

  // Without a handler, arriving messages are logged and dropped.
  void setHandler(Handler handler) { handler_ = std::move(handler); }

  const std::string& listenerName() const { return listenerName_; }
  const std::string& receiverName() const { return receiverName_; }
  // MAKEPORT and RECEIVERNAME, and for a build on another host MAKEHOST and
  // RECEIVERHOST (this host's name).
  HVDictionary environment(bool remote) const;

  // The port's delegate call and the receiver's entry point.
  void handleMachMessage(HVMachMessage* message);
  void deliver(const HVMakeEvent& event);

 private:
  HVRef<HVMachPort> port_;
  HVRef<HVConnection> connection_;
  HVRef<HVObject> receiver_;
  std::string listenerName_;
  std::string receiverName_;
  Handler handler_;
};
