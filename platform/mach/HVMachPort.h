// HVMachPort: a receive port. It is registered under a name in the per-user
// name directory, watched by a run loop, and hands every message that
// arrives to its delegate's "handleMachMessage:" (an HVMachMessage) on the
// loop's thread. The Build panel's make-alert port and the allocation
// library's listener are ports.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVRunLoop.h"
#include "mach/HVMachMessage.h"

class HVMachPort : public HVObject {
  HV_CLASS(HVMachPort, HVObject)
 public:
  HVMachPort();
  ~HVMachPort() override;
  static HVRef<HVMachPort> port() { return HVMake<HVMachPort>(); }

  // Registers the port under name (one name per port). False when a live
  // server already holds the name or the directory is unusable; a name
  // whose server has gone is taken over.
  bool registerName(const std::string& name);
  const std::string& name() const { return name_; }
  // Removes the registration if it is still ours; connected senders stay.
  void removeName();

  // Held weakly; it must answer "handleMachMessage:".
  void setDelegate(HVObject* delegate) { delegate_ = delegate; }
  HVObject* delegate() const { return delegate_.get(); }

  // Watches the port (and every connected sender) in that loop and modes.
  // A port is in one loop at a time; adding it again moves it.
  void addToRunLoop(HVRunLoop* loop, const HVRunLoopModes& modes = {HVDefaultRunLoopMode});
  void removeFromRunLoop();

  // Closes the registration and every connection; messages stop.
  void invalidate();
  bool isValid() const { return valid_; }

  // Longest message accepted; a sender that announces more is disconnected.
  void setMaximumMessageSize(std::size_t size) { maxSize_ = size; }
  std::size_t maximumMessageSize() const { return maxSize_; }
  // Connected senders right now (for tests).
  std::size_t connectionCount() const { return peers_.size(); }

 private:
  struct Peer;
  friend class HVMachMessage;
  void accept();
  void readable(const std::shared_ptr<Peer>& peer);
  void writable(const std::shared_ptr<Peer>& peer);
  void queueReply(const std::shared_ptr<Peer>& peer, const std::vector<std::uint8_t>& reply);
  void drop(const std::shared_ptr<Peer>& peer);
  void watch(const std::shared_ptr<Peer>& peer);
  void deliver(HVRef<HVMachMessage> message);

  std::string name_;
  HVNameDirectory::Registration registration_;
  int listenFd_ = -1;
  HVRunLoopSourceId listenSource_ = 0;
  HVRunLoop* loop_ = nullptr;
  HVRef<HVRunLoop> loopRef_;
  HVRunLoopModes modes_;
  HVWeak<HVObject> delegate_;
  std::map<int, std::shared_ptr<Peer>> peers_;
  std::size_t maxSize_ = 1 << 20;
  bool valid_ = true;
};
