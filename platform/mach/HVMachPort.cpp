/*
 * Serves a named listening socket and its connected senders from a run loop. accept() makes a Peer
 * of each connection, readable() cuts its bytes into length-prefixed frames and deliver() hands
 * each to the delegate; an answer returns through sendReply(), queueReply() and writable() on the
 * same connection. Naming the port and adding it to a loop may come in either order, as each step
 * picks up what the other has set up. The state has no lock of its own, so these calls rely on not
 * running at the same time.
 */
#include "mach/HVMachPort.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVThread.h"

HV_CLASS_DEFINE(HVMachPort)

namespace {
// Frames on the stream: a 32-bit little-endian length, then the message.
constexpr std::size_t kFrameHeader = 4;
// A sender that does not read its answers is cut off past this much.
constexpr std::size_t kMaxPendingReplies = 1 << 20;
}  // namespace

// One connected sender. Bytes of in before inStart are already delivered, and out holds framed
// answers the socket has not yet taken. A source of 0 means none is registered, and gone tells
// holders of a Peer that its descriptor is closed.
struct HVMachPort::Peer {
  int fd = -1;
  HVRunLoopSourceId source = 0;
  HVRunLoopSourceId writeSource = 0;
  std::vector<std::uint8_t> in;
  std::size_t inStart = 0;
  std::vector<std::uint8_t> out;
  bool gone = false;
};

// Both links are weak, so a message somebody keeps does not hold the port or the connection open.
struct HVMachMessage::ReplyPath {
  HVWeak<HVMachPort> port;
  std::weak_ptr<HVMachPort::Peer> peer;
};

bool HVMachMessage::sendReply(const std::vector<std::uint8_t>& reply) const {
  if (!replyPath_) return false;
  HVRef<HVMachPort> port = replyPath_->port.lock();
  auto peer = replyPath_->peer.lock();
  if (!port || !peer || peer->gone) return false;
  port->queueReply(peer, reply);
  // Queueing tries to send at once and may find the connection broken, hence the second look at
  // gone. True means sent or queued, not that the sender has read it.
  return !peer->gone;
}

HVMachPort::HVMachPort() = default;

HVMachPort::~HVMachPort() { invalidate(); }

bool HVMachPort::registerName(const std::string& name) {
  if (!valid_ || listenFd_ >= 0) return false;
  int fd = -1;
  try {
    fd = HVNameDirectory::listenOnName(name, &registration_);
  } catch (const HVException& e) {
    HVLog("%@", e.reason());
    return false;
  }
  if (fd < 0) return false;
  listenFd_ = fd;
  name_ = name;
  // Without a loop the socket just listens; addToRunLoop() starts the watching later.
  if (loop_) listenSource_ = loop_->addFileDescriptor(listenFd_, HVRunLoop::Readable, [this](int, unsigned) { accept(); }, modes_);
  return true;
}

void HVMachPort::removeName() {
  if (listenFd_ < 0) return;
  // The source goes before the descriptor is closed, as the system may give the same number to
  // another file.
  if (loop_ && listenSource_) loop_->removeSource(listenSource_);
  listenSource_ = 0;
  ::close(listenFd_);
  listenFd_ = -1;
  HVNameDirectory::removeName(name_, registration_);
  name_.clear();
}

void HVMachPort::addToRunLoop(HVRunLoop* loop, const HVRunLoopModes& modes) {
  removeFromRunLoop();
  if (!loop || !valid_) return;
  loop_ = loop;
  // loop_ is a plain pointer; this reference keeps the loop alive for as long as it is used.
  loopRef_ = HVRef<HVRunLoop>(loop);
  modes_ = modes;
  if (listenFd_ >= 0)
    listenSource_ = loop_->addFileDescriptor(listenFd_, HVRunLoop::Readable, [this](int, unsigned) { accept(); }, modes_);
  for (auto& [fd, peer] : peers_) watch(peer);
}

void HVMachPort::removeFromRunLoop() {
  if (!loop_) return;
  if (listenSource_) loop_->removeSource(listenSource_);
  listenSource_ = 0;
  for (auto& [fd, peer] : peers_) {
    if (peer->source) loop_->removeSource(peer->source);
    if (peer->writeSource) loop_->removeSource(peer->writeSource);
    peer->source = peer->writeSource = 0;
  }
  loop_ = nullptr;
  loopRef_.reset();
}

void HVMachPort::invalidate() {
  // Makes a second call harmless, such as the destructor's after an explicit invalidate().
  if (!valid_) return;
  removeName();
  removeFromRunLoop();
  for (auto& [fd, peer] : peers_) {
    peer->gone = true;
    ::close(peer->fd);
  }
  peers_.clear();
  valid_ = false;
}

void HVMachPort::watch(const std::shared_ptr<Peer>& peer) {
  if (!loop_) return;
  // The callbacks hold the Peer weakly, so a source does not keep a dropped connection alive. They
  // hold the port as a plain pointer, which is why the sources must be removed before the port is
  // destroyed.
  std::weak_ptr<Peer> weak = peer;
  peer->source = loop_->addFileDescriptor(peer->fd, HVRunLoop::Readable, [this, weak](int, unsigned) {
    if (auto p = weak.lock()) readable(p);
  }, modes_);
  // A port moved to another loop may still have unsent answers, which need their write source
  // there too.
  if (!peer->out.empty() && !peer->writeSource)
    peer->writeSource = loop_->addFileDescriptor(peer->fd, HVRunLoop::Writable, [this, weak](int, unsigned) {
      if (auto p = weak.lock()) writable(p);
    }, modes_);
}

void HVMachPort::accept() {
  // One wake-up can stand for several waiting connections, so they are taken until acceptPeer()
  // returns a negative number.
  for (;;) {
    int fd = HVNameDirectory::acceptPeer(listenFd_, name_);
    if (fd < 0) return;
    auto peer = std::make_shared<Peer>();
    peer->fd = fd;
    peers_[fd] = peer;
    watch(peer);
  }
}

void HVMachPort::drop(const std::shared_ptr<Peer>& peer) {
  if (peer->gone) return;
  peer->gone = true;
  if (loop_) {
    if (peer->source) loop_->removeSource(peer->source);
    if (peer->writeSource) loop_->removeSource(peer->writeSource);
  }
  ::close(peer->fd);
  peers_.erase(peer->fd);
}

void HVMachPort::readable(const std::shared_ptr<Peer>& peer) {
  // Keep ourselves alive: a delegate may release the port while handling.
  HVRef<HVMachPort> self(this);
  std::uint8_t buf[65536];
  // The end of the stream is only noted here: whole messages that came before it are still
  // delivered, and the peer is dropped afterwards.
  bool ended = false;
  for (;;) {
    ssize_t n = ::read(peer->fd, buf, sizeof buf);
    if (n > 0) {
      peer->in.insert(peer->in.end(), buf, buf + n);
      // A read that does not fill the buffer has most likely emptied the socket, which saves
      // another call.
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    ended = true;
    break;
  }
  // Hand over every whole message; each is taken off the buffer first, as a
  // delegate may run the loop again.
  while (!peer->gone && valid_) {
    // Sizes are read afresh on each pass because a delegate that runs the loop may have added
    // bytes or moved inStart. With 40 bytes buffered and a first length of 24, 28 bytes are taken;
    // the 12 left hold the next length but not its whole message, so they wait.
    std::size_t avail = peer->in.size() - peer->inStart;
    if (avail < kFrameHeader) break;
    std::uint32_t len = HVMachReadWord(peer->in.data() + peer->inStart);
    // Checked before the body is complete, so an announced length cannot make the buffer grow
    // towards it.
    if (len > maxSize_) {
      HVLog("Port '%@': a sender announced a message of %u bytes; disconnected", name_, len);
      drop(peer);
      return;
    }
    if (avail < kFrameHeader + len) break;
    auto begin = peer->in.begin() + static_cast<std::ptrdiff_t>(peer->inStart + kFrameHeader);
    std::vector<std::uint8_t> bytes(begin, begin + len);
    peer->inStart += kFrameHeader + len;
    auto path = std::make_shared<HVMachMessage::ReplyPath>();
    path->port = HVWeak<HVMachPort>(this);
    path->peer = peer;
    deliver(HVMake<HVMachMessage>(std::move(bytes), std::move(path)));
  }
  // Delivered bytes are erased once for the whole batch, not after each message, which would move
  // the remainder every time.
  if (peer->inStart > 0 && !peer->gone) {
    peer->in.erase(peer->in.begin(), peer->in.begin() + static_cast<std::ptrdiff_t>(peer->inStart));
    peer->inStart = 0;
  }
  if (ended) drop(peer);
}

void HVMachPort::deliver(HVRef<HVMachMessage> message) {
  HVRef<HVObject> delegate = delegate_.lock();
  if (!delegate) {
    HVLog("Port '%@' has no delegate; message %u dropped", name_, message->msgId());
    return;
  }
  // An exception stops here, so that one failing message does not keep readable() from the ones
  // behind it.
  try {
    delegate->perform("handleMachMessage:", HVValue(message));
  } catch (...) {
    HVThread::logCaughtException("handleMachMessage:");
  }
}

void HVMachPort::queueReply(const std::shared_ptr<Peer>& peer, const std::vector<std::uint8_t>& reply) {
  if (peer->gone) return;
  std::uint8_t head[kFrameHeader];
  HVMachWriteWord(head, static_cast<std::uint32_t>(reply.size()));
  peer->out.insert(peer->out.end(), head, head + kFrameHeader);
  peer->out.insert(peer->out.end(), reply.begin(), reply.end());
  writable(peer);
  if (peer->gone || peer->out.empty()) return;
  // Measured after the attempt to send, so only bytes the socket refused count towards the limit.
  if (peer->out.size() > kMaxPendingReplies) {
    HVLog("Port '%@': a sender does not read its replies; disconnected", name_);
    drop(peer);
    return;
  }
  if (loop_ && !peer->writeSource) {
    std::weak_ptr<Peer> weak = peer;
    peer->writeSource = loop_->addFileDescriptor(peer->fd, HVRunLoop::Writable, [this, weak](int, unsigned) {
      if (auto p = weak.lock()) writable(p);
    }, modes_);
  }
}

void HVMachPort::writable(const std::shared_ptr<Peer>& peer) {
  std::size_t off = 0;
  while (off < peer->out.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end the
    // process.
    ssize_t n = ::send(peer->fd, peer->out.data() + off, peer->out.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    drop(peer);  // the sender has gone: its answers go nowhere
    return;
  }
  peer->out.erase(peer->out.begin(), peer->out.begin() + static_cast<std::ptrdiff_t>(off));
  // A socket with room is always ready for writing, so a source left in place with nothing to send
  // would keep waking the loop.
  if (peer->out.empty() && peer->writeSource && loop_) {
    loop_->removeSource(peer->writeSource);
    peer->writeSource = 0;
  }
}
