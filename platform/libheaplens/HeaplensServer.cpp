#include "HeaplensServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "LibraryNames.h"

namespace heaplens {

namespace {
// A peer that stops reading a reply for this long is dropped, so one stuck
// client cannot keep the others waiting for ever.
constexpr int WriteStallMs = 30000;
}  // namespace

HeaplensServer::~HeaplensServer() { stop(); }

bool HeaplensServer::start(const std::string& name) {
  if (running_) return false;
  unsigned long inode = 0;
  int fd = listenOnLibraryName(name, &inode);
  if (fd < 0) return false;
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  name_ = name;
  path_ = nameSocketPath(name);
  inode_ = inode;
  // The thread takes no signals: they stay the program's business.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  int rc = pthread_create(&thread_, nullptr, &HeaplensServer::threadMain, this);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) {
    removeName();
    closeAll();
    return false;
  }
  running_ = true;
  return true;
}

void HeaplensServer::stop() {
  if (!running_) return;
  char c = 'q';
  (void)!::write(wake_[1], &c, 1);
  pthread_join(thread_, nullptr);
  running_ = false;
  removeName();
  pthread_mutex_lock(&lock_);
  closeAll();
  pthread_mutex_unlock(&lock_);
}

void HeaplensServer::removeName() {
  removeLibraryName(path_, inode_);
  inode_ = 0;
}

void HeaplensServer::closeAll() {
  for (auto& c : connections_) ::close(c.fd);
  connections_.clear();
  for (int* fd : {&listenFd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void HeaplensServer::abandonInChild() {
  closeAll();
  running_ = false;
  inode_ = 0;
}

void* HeaplensServer::threadMain(void* self) {
  auto* server = static_cast<HeaplensServer*>(self);
  if (server->onThreadStart_) server->onThreadStart_();
  server->run();
  return nullptr;
}

bool HeaplensServer::writeAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n) {
    ssize_t k = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (k > 0) {
      bytes += k;
      n -= std::size_t(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, WriteStallMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads what has arrived and answers every complete request; false when the
// connection is to go.
bool HeaplensServer::serve(Connection& c) {
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t k = ::read(c.fd, buf, sizeof buf);
    if (k > 0) {
      c.in.insert(c.in.end(), buf, buf + k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) break;
    return false;  // end of file or error
  }
  std::vector<std::uint8_t> reply;
  std::size_t at = 0;
  while (c.in.size() - at >= 4) {
    std::uint32_t len = readWord(c.in.data() + at);
    if (len > MaxRequest) return false;
    if (c.in.size() - at - 4 < len) break;
    if (!service_.handle(c.in.data() + at + 4, len, reply)) return false;
    std::uint8_t prefix[4];
    writeWord(prefix, static_cast<std::uint32_t>(reply.size()));
    if (!writeAll(c.fd, prefix, 4) || !writeAll(c.fd, reply.data(), reply.size())) return false;
    at += 4 + len;
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void HeaplensServer::run() {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : connections_) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The program may close descriptors it does not know are ours (daemons
    // close everything): the server then ends, and never closes or touches
    // a number that may have been reused.
    if (fds[0].revents || (fds[1].revents & POLLNVAL)) return;
    // Connections first (their indexes match fds), then new peers.
    std::vector<int> gone;
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Connection& c = connections_[i - 2];
      if (fds[i].revents & POLLNVAL) {
        c.fd = -1 - int(i);  // closed behind our back: dropped, not closed
        gone.push_back(c.fd);
      } else if (!serve(c)) {
        gone.push_back(c.fd);
      }
    }
    if (!gone.empty()) {
      pthread_mutex_lock(&lock_);
      for (int fd : gone) {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
          if (connections_[i].fd == fd) {
            if (fd >= 0) ::close(fd);
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
      }
      pthread_mutex_unlock(&lock_);
    }
    if (fds[1].revents) {
      for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (!peerIsSameUser(fd)) {
          ::close(fd);
          continue;
        }
        pthread_mutex_lock(&lock_);
        connections_.push_back(Connection{fd, {}});
        pthread_mutex_unlock(&lock_);
      }
    }
  }
}

}  // namespace heaplens
