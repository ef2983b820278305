// HVMachSendPort: the right to send to a named port, found through the name
// directory (this host, or another through the remote-shell bridge). Sends
// never hang: each has a time-out, and a dead port answers at once. Used by
// the make-message clients (make_support, trevick, hvcc) and Heaplens.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVObject.h"
#include "mach/HVMachMessage.h"

class HVMachSendPort : public HVObject {
  HV_CLASS(HVMachSendPort, HVObject)
 public:
  // The port registered under name on host (empty: this host), or null when
  // none answers within timeout seconds.
  static HVRef<HVMachSendPort> lookUp(const std::string& name, const std::string& host = {},
                                      HVTimeInterval timeout = 5.0);
  HVMachSendPort(std::string name, std::string host, int fd);
  ~HVMachSendPort() override;

  const std::string& name() const { return name_; }
  const std::string& host() const { return host_; }

  // Sends the message as it is. HVMachMsgSuccess, HVMachSendTimedOut when
  // it could not be handed over within timeout seconds (the port is full or
  // stuck), HVMachSendInvalidDest when the port has gone,
  // HVMachSendMsgTooSmall for less than a header. A connection broken by a
  // time-out is made again at the next send.
  int send(const std::vector<std::uint8_t>& message, HVTimeInterval timeout);
  // Sends with a reply port of our own (written into the header) and waits
  // for the answer: HVMachRcvTimedOut or HVMachRcvPortDied when none comes.
  int sendAndReceive(const std::vector<std::uint8_t>& message, std::vector<std::uint8_t>& reply,
                     HVTimeInterval sendTimeout, HVTimeInterval receiveTimeout);

  bool isValid() const;
  void invalidate();

 private:
  int sendLocked(const std::vector<std::uint8_t>& message, HVTimeInterval timeout);
  bool reconnectLocked();
  void closeLocked();
  // Reads what has arrived; false when the connection has ended.
  bool pumpLocked();
  bool takeFrameLocked(std::vector<std::uint8_t>& frame);

  std::string name_;
  std::string host_;
  mutable std::mutex lock_;
  int fd_ = -1;
  bool dead_ = false;
  std::vector<std::uint8_t> in_;
  std::uint32_t nextReplyPort_ = 1;
};
