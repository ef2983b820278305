// HeaplensTransport: carries one request to the allocation library of an
// inspected program and brings its reply back. HeaplensSocketTransport is
// the real one (a connection to "Heaplens-<pid>" in the per-user name
// directory); tests put a fake library on a socket pair behind it. Used by
// HeaplensClient.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "libheaplens/HeaplensProtocol.h"

class HeaplensTransport {
 public:
  virtual ~HeaplensTransport() = default;
  // Sends the request and waits up to timeout seconds (negative: no limit)
  // for its reply frame. Answers 0 or a call result of HeaplensProtocol.h:
  // SendInvalidPort (no library to send to), SendTimedOut, RcvInvalidPort
  // (the connection ended), RcvTimedOut, RcvTooLarge.
  virtual int rpc(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, double timeout) = 0;
  // Drops the connection: whatever may still arrive on it is never read,
  // and the next call connects afresh.
  virtual void reset() = 0;
};

class HeaplensSocketTransport : public HeaplensTransport {
 public:
  // Answers a connected descriptor, or -1 when the library cannot be reached.
  using Connector = std::function<int()>;

  // The library of the process on this host; null when it has no name
  // registered (it was not started with the library).
  static std::unique_ptr<HeaplensSocketTransport> forProcess(pid_t pid);

  explicit HeaplensSocketTransport(Connector connector, int fd = -1);
  ~HeaplensSocketTransport() override;

  int rpc(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, double timeout) override;
  void reset() override;
  // How many connections were made (the first one included); for tests.
  int connectionCount() const { return connections_; }

  // Longest reply frame accepted.
  static constexpr std::uint64_t MaxReply = heaplens::MaxMessageSize;

 private:
  Connector connector_;
  int fd_ = -1;
  int connections_ = 0;
};
