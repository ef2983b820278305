// Test helper: an allocation library on one end of a socket pair. Each
// request frame goes to the responder, whose answer is sent back after its
// delay, or not at all when it answers nothing.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "libheaplens/HeaplensProtocol.h"

struct FakeAnswer {
  std::optional<std::vector<std::uint8_t>> reply;
  double delay = 0;
};
using FakeResponder = std::function<FakeAnswer(const std::vector<std::uint8_t>& request)>;

class FakeLibrary {
 public:
  explicit FakeLibrary(FakeResponder responder) : responder_(std::move(responder)) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    clientFd_ = sv[0];
    fd_ = sv[1];
    thread_ = std::thread([this] { run(); });
  }
  ~FakeLibrary() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  // The client's end; the transport owns it from then on.
  int takeClientEnd() {
    int fd = clientFd_;
    clientFd_ = -1;
    return fd;
  }

 private:
  bool readAll(std::uint8_t* p, std::size_t n) {
    while (n) {
      ssize_t k = ::read(fd_, p, n);
      if (k <= 0) return false;
      p += k;
      n -= std::size_t(k);
    }
    return true;
  }
  void run() {
    for (;;) {
      std::uint8_t len[4];
      if (!readAll(len, 4)) return;
      std::vector<std::uint8_t> request(heaplens::readWord(len));
      if (!readAll(request.data(), request.size())) return;
      FakeAnswer answer = responder_(request);
      if (!answer.reply) continue;
      if (answer.delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(answer.delay));
      std::vector<std::uint8_t> frame(4);
      heaplens::writeWord(frame.data(), static_cast<std::uint32_t>(answer.reply->size()));
      frame.insert(frame.end(), answer.reply->begin(), answer.reply->end());
      if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  FakeResponder responder_;
  int fd_ = -1;
  int clientFd_ = -1;
  std::thread thread_;
};
