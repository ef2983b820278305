/*
 * Sends framed messages over one stream connection and picks out the answers that belong to them.
 * pumpLocked() moves arrived bytes into in_ and takeFrameLocked() takes whole frames from it.
 * Methods ending in Locked need lock_ held by the caller; sendAndReceive() keeps it while it
 * waits, so other calls on the port wait as well. A closed connection (fd_ below 0) can be opened
 * again by the next send, but once dead_ is set the port stays unusable.
 */
#include "mach/HVMachSendPort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "plinthar/HVNameDirectory.h"

HV_CLASS_DEFINE(HVMachSendPort)

namespace {
constexpr std::size_t kFrameHeader = 4;
// Replies larger than this are not ours to read.
constexpr std::uint32_t kMaxReply = 1 << 20;

using Clock = std::chrono::steady_clock;

// The upper bound keeps the conversion to clock ticks from overflowing: 1e9 seconds are 1e18
// nanoseconds, which still fit in 64 bits. A negative time-out means now.
Clock::time_point deadline(HVTimeInterval timeout) {
  if (timeout > 1e9) timeout = 1e9;
  if (timeout < 0) timeout = 0;
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
}

// Part of a millisecond is cut off, so 0.4 ms left already counts as expired. The cap keeps the
// result within the int that poll() takes.
int msLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}
}  // namespace

HVRef<HVMachSendPort> HVMachSendPort::lookUp(const std::string& name, const std::string& host, HVTimeInterval timeout) {
  int fd = HVNameDirectory::connectToName(name, host, timeout);
  if (fd < 0) return {};
  return HVMake<HVMachSendPort>(name, host, fd);
}

HVMachSendPort::HVMachSendPort(std::string name, std::string host, int fd)
    : name_(std::move(name)), host_(std::move(host)), fd_(fd) {}

HVMachSendPort::~HVMachSendPort() {
  std::lock_guard<std::mutex> g(lock_);
  closeLocked();
}

bool HVMachSendPort::isValid() const {
  std::lock_guard<std::mutex> g(lock_);
  return !dead_;
}

void HVMachSendPort::invalidate() {
  std::lock_guard<std::mutex> g(lock_);
  closeLocked();
  dead_ = true;
}

void HVMachSendPort::closeLocked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Part of an answer from the old connection must not be joined to bytes from a new one.
  in_.clear();
}

bool HVMachSendPort::reconnectLocked() {
  if (dead_) return false;
  if (fd_ >= 0) return true;
  // This attempt has its own 2 seconds, spent before the caller's send time-out starts to count.
  // Failure is final for the port.
  fd_ = HVNameDirectory::connectToName(name_, host_, 2.0);
  if (fd_ < 0) dead_ = true;
  return fd_ >= 0;
}

bool HVMachSendPort::pumpLocked() {
  std::uint8_t buf[8192];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      in_.insert(in_.end(), buf, buf + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Reached at the end of the stream and on a real error; bytes read before that stay in in_ for
    // the caller.
    return false;
  }
}

bool HVMachSendPort::takeFrameLocked(std::vector<std::uint8_t>& frame) {
  if (in_.size() < kFrameHeader) return false;
  std::uint32_t len = HVMachReadWord(in_.data());
  // Nothing after an unread frame could be located, so the connection is given up instead of
  // skipping it.
  if (len > kMaxReply) {
    closeLocked();
    return false;
  }
  if (in_.size() < kFrameHeader + len) return false;
  frame.assign(in_.begin() + kFrameHeader, in_.begin() + kFrameHeader + len);
  in_.erase(in_.begin(), in_.begin() + kFrameHeader + len);
  return true;
}

int HVMachSendPort::send(const std::vector<std::uint8_t>& message, HVTimeInterval timeout) {
  std::lock_guard<std::mutex> g(lock_);
  return sendLocked(message, timeout);
}

int HVMachSendPort::sendLocked(const std::vector<std::uint8_t>& message, HVTimeInterval timeout) {
  if (message.size() < HVMachHeaderSize) return HVMachSendMsgTooSmall;
  if (!reconnectLocked()) return HVMachSendInvalidDest;
  // Answers nobody waits for are read and dropped so that the stream never fills.
  if (!pumpLocked()) {
    closeLocked();
    dead_ = true;
    return HVMachSendInvalidDest;
  }
  std::vector<std::uint8_t> drop;
  while (takeFrameLocked(drop)) {
  }
  // Length and message share one buffer, so a single offset tracks partial sends across both.
  std::vector<std::uint8_t> frame(kFrameHeader + message.size());
  HVMachWriteWord(frame.data(), static_cast<std::uint32_t>(message.size()));
  std::copy(message.begin(), message.end(), frame.begin() + kFrameHeader);
  auto end = deadline(timeout);
  std::size_t off = 0;
  // The first send comes before any look at the clock, so even a time-out of 0 succeeds when the
  // socket has room.
  while (off < frame.size()) {
    ssize_t n = ::send(fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int left = msLeft(end);
      if (left > 0 && ::poll(&p, 1, left) >= 0) continue;
      if (left > 0) continue;
      // A message cut in the middle would garble the stream: start afresh.
      if (off > 0) closeLocked();
      // If no byte of the frame went out, the stream is still in step and the connection is kept.
      return HVMachSendTimedOut;
    }
    closeLocked();
    dead_ = true;
    return HVMachSendInvalidDest;
  }
  return HVMachMsgSuccess;
}

int HVMachSendPort::sendAndReceive(const std::vector<std::uint8_t>& message, std::vector<std::uint8_t>& reply,
                                   HVTimeInterval sendTimeout, HVTimeInterval receiveTimeout) {
  std::lock_guard<std::mutex> g(lock_);
  // The reply port is written at offset 12, so the header must be known to exist before the copy
  // is changed.
  if (message.size() < HVMachHeaderSize) return HVMachSendMsgTooSmall;
  std::vector<std::uint8_t> request = message;
  std::uint32_t replyPort = nextReplyPort_++;
  // The counter skips 0 when it wraps, since a reply port of 0 in a header means that no answer is
  // wanted.
  if (nextReplyPort_ == 0) nextReplyPort_ = 1;
  HVMachWriteWord(request.data() + 12, replyPort);
  int rc = sendLocked(request, sendTimeout);
  if (rc != HVMachMsgSuccess) return rc;
  // The receive time starts only once the request has been handed over.
  auto end = deadline(receiveTimeout);
  for (;;) {
    std::vector<std::uint8_t> frame;
    // Buffered frames are searched before the clock is checked, so an answer already read wins
    // over an expired time-out. If request 1 timed out and request 2 is waiting, a late answer
    // addressed to port 1 is discarded here.
    while (takeFrameLocked(frame)) {
      // An answer to an earlier request that timed out is not this one's.
      if (frame.size() >= HVMachHeaderSize && HVMachReadWord(frame.data() + 16) == replyPort) {
        reply = std::move(frame);
        return HVMachMsgSuccess;
      }
    }
    // An oversized answer makes takeFrameLocked() close the connection, and poll() would ignore
    // the negative descriptor and merely wait.
    if (fd_ < 0) return HVMachRcvPortDied;
    pollfd p{fd_, POLLIN, 0};
    int left = msLeft(end);
    if (left == 0) return HVMachRcvTimedOut;
    int n = ::poll(&p, 1, left);
    // An interrupted wait goes round again with whatever time is left.
    if (n < 0 && errno != EINTR) return HVMachRcvPortDied;
    if (n > 0 && !pumpLocked()) {
      // Whatever arrived before the end still counts.
      while (takeFrameLocked(frame)) {
        if (frame.size() >= HVMachHeaderSize && HVMachReadWord(frame.data() + 16) == replyPort) {
          reply = std::move(frame);
          return HVMachMsgSuccess;
        }
      }
      closeLocked();
      dead_ = true;
      return HVMachRcvPortDied;
    }
  }
}
