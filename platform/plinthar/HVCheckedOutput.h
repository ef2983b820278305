// HVCheckedOutput: a std::ostream over a file descriptor that keeps the first
// write error, so that a program can tell at the end whether its output
// arrived and, if not, why (a full disk: ENOSPC). Header-only, so that the
// command-line tools without other dependencies can use it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <string>

class HVDescriptorBuffer : public std::streambuf {
 public:
  explicit HVDescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  HVDescriptorBuffer(const HVDescriptorBuffer&) = delete;
  HVDescriptorBuffer& operator=(const HVDescriptorBuffer&) = delete;

  int fd() const { return fd_; }
  // The errno of the first write that failed; 0 while every write succeeded.
  int error() const { return error_; }
  void setError(int e) {
    if (!error_) error_ = e ? e : EIO;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* p = pbase();
    const char* end = pptr();
    while (p < end && !error_) {
      const ssize_t n = ::write(fd_, p, size_t(end - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        setError(n < 0 ? errno : ENOSPC);
        break;
      }
      p += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return !error_;
  }

  int fd_;
  int error_ = 0;
  char buffer_[65536];
};

class HVCheckedOutput : public std::ostream {
 public:
  // Writes to a descriptor the caller keeps open (standard output: 1).
  explicit HVCheckedOutput(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
  ~HVCheckedOutput() override {
    flush();
    if (owned_) ::close(buffer_.fd());
  }

  // Opens a file for writing (created 0666 less the umask, truncated). A
  // failure shows as error() at once.
  static int openForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  // Takes over a descriptor from openForWriting (closed by finish()).
  HVCheckedOutput(int fd, bool owned) : HVCheckedOutput(fd < 0 ? -1 : fd) {
    owned_ = owned && fd >= 0;
    if (fd < 0) buffer_.setError(errno);
  }

  // The errno of the first failure so far (opening included), else 0.
  int error() const { return buffer_.error(); }

  // Flushes (and closes an owned descriptor): 0 when everything written
  // arrived, else the errno of the first failure.
  int finish() {
    flush();
    if (owned_) {
      owned_ = false;
      if (::close(buffer_.fd()) != 0) buffer_.setError(errno);
    }
    return buffer_.error();
  }

 private:
  HVDescriptorBuffer buffer_;
  bool owned_ = false;
};
