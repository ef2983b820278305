/*
 * Carries one length-prefixed request over a socket and reads one length-prefixed reply. The
 * sending and receiving loops of rpc share a single deadline and wait with poll on a non-blocking
 * descriptor. A failure on an open connection closes it through reset, and the next rpc then asks
 * connector_ for a new one; a complete exchange keeps it open.
 */
#include "heaplens/HeaplensTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "libheaplens/HeaplensProtocol.h"
#include "plinthar/HVNameDirectory.h"

using namespace heaplens;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, -1 for none.
int msLeft(bool limited, Clock::time_point end) {
  // For poll, -1 waits without limit and 0 returns at once. The cap, about 12 days, keeps the cast
  // within int.
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

std::unique_ptr<HeaplensSocketTransport> HeaplensSocketTransport::forProcess(pid_t pid) {
  std::string name = std::string(ServiceNamePrefix) + std::to_string(pid);
  auto connector = [name] { return HVNameDirectory::connectToName(name, "", 5.0); };
  int fd = connector();
  if (fd < 0) return nullptr;
  return std::make_unique<HeaplensSocketTransport>(connector, fd);
}

// A descriptor passed in is owned from here on: reset and the destructor close it.
HeaplensSocketTransport::HeaplensSocketTransport(Connector connector, int fd)
    : connector_(std::move(connector)), fd_(fd) {
  if (fd_ >= 0) ++connections_;
}

HeaplensSocketTransport::~HeaplensSocketTransport() { reset(); }

// The -1 makes a second reset harmless and tells rpc to connect again.
void HeaplensSocketTransport::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int HeaplensSocketTransport::rpc(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply,
                                 double timeout) {
  reply.clear();
  // The clamp to 1e9 seconds below keeps the conversion to clock ticks from overflowing.
  bool limited = timeout >= 0;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(limited ? std::min(timeout, 1e9) : 0));
  if (fd_ < 0) {
    fd_ = connector_ ? connector_() : -1;
    if (fd_ < 0) return SendInvalidPort;
    ++connections_;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);

  std::vector<std::uint8_t> frame(4 + request.size());
  writeWord(frame.data(), static_cast<std::uint32_t>(request.size()));
  std::copy(request.begin(), request.end(), frame.begin() + 4);
  for (std::size_t sent = 0; sent < frame.size();) {
    // A send may take part of the frame, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that could end the program.
    ssize_t k = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (k > 0) {
      sent += std::size_t(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, msLeft(limited, end)) == 0) {
        reset();
        return SendTimedOut;
      }
      continue;
    }
    reset();
    return SendInvalidPort;
  }

  std::vector<std::uint8_t> in;
  std::uint8_t buf[65536];
  for (;;) {
    if (in.size() >= 4) {
      // The length is judged as soon as its four bytes are in, before an oversized body is
      // gathered.
      std::uint32_t len = readWord(in.data());
      if (len > MaxReply) {
        reset();
        return RcvTooLarge;
      }
      // With a length of 40, 44 bytes are a whole reply, 43 wait for more and 45 are too many.
      if (in.size() - 4 >= len) {
        if (in.size() - 4 > len) {
          // More than one reply to one request: the connection is out of
          // step, and no later call may read from it.
          reset();
          return RcvInvalidPort;
        }
        reply.assign(in.begin() + 4, in.end());
        return 0;
      }
    }
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, msLeft(limited, end));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      reset();
      return RcvTimedOut;
    }
    ssize_t k = ::read(fd_, buf, sizeof buf);
    if (k > 0) {
      in.insert(in.end(), buf, buf + k);
      continue;
    }
    // A k of 0 means the peer closed the connection, and it falls through to the reset even when
    // part of a reply has come.
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    reset();
    return RcvInvalidPort;
  }
}
