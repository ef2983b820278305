/*
 * Wraps a descriptor for blocking and background input and output. The blocking calls loop over
 * read and write, sit out interruptions and non-blocking descriptors, and raise on a real error. A
 * background read adds a source to the current run loop, takes one chunk when it fires, removes
 * the source and posts the chunk. A nonzero sourceId_ marks such a read as pending, and loop_ is
 * the loop that its source must be removed from.
 */
#include "plinthar/HVFileHandle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(HVFileHandle, {"closeFile", HVMethodOf(&HVFileHandle::closeFile)})

namespace {
constexpr std::size_t kChunk = 65536;

[[noreturn]] void fail(const char* what, int err) {
  throw HVException(HVFileHandleOperationException, HVFormat("%s failed: %s", what, std::strerror(err)));
}

void waitFor(int fd, short events) {
  // Waits without a limit. The events that came back are not looked at: after a hang-up or an
  // error the caller's next read or write reports it.
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// One read(2), retried on EINTR and waited out on EAGAIN (non-blocking fds).
ssize_t readSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitFor(fd, POLLIN);
      continue;
    }
    return -1;
  }
}
}  // namespace

HVFileHandle::HVFileHandle(int fd, bool closeOnDealloc) : fd_(fd), owns_(closeOnDealloc) {}

HVFileHandle::~HVFileHandle() {
  stopBackgroundRead();
  if (owns_ && fd_ >= 0) ::close(fd_);
}

HVRef<HVFileHandle> HVFileHandle::fileHandleWithFileDescriptor(int fd, bool closeOnDealloc) {
  return HVMake<HVFileHandle>(fd, closeOnDealloc);
}

HVRef<HVFileHandle> HVFileHandle::fileHandleWithNullDevice() {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) fail("open /dev/null", errno);
  return HVMake<HVFileHandle>(fd, true);
}

HVRef<HVFileHandle> HVFileHandle::fileHandleWithStandardInput() { return HVMake<HVFileHandle>(0, false); }
HVRef<HVFileHandle> HVFileHandle::fileHandleWithStandardOutput() { return HVMake<HVFileHandle>(1, false); }
HVRef<HVFileHandle> HVFileHandle::fileHandleWithStandardError() { return HVMake<HVFileHandle>(2, false); }

HVData HVFileHandle::readDataToEndOfFile() {
  if (fd_ < 0) fail("read", EBADF);
  HVData out;
  std::uint8_t buf[kChunk];
  for (;;) {
    ssize_t n = readSome(fd_, buf, sizeof buf);
    if (n < 0) fail("read", errno);
    if (n == 0) return out;
    out.bytes.insert(out.bytes.end(), buf, buf + n);
  }
}

HVData HVFileHandle::readDataOfLength(std::size_t length) {
  if (fd_ < 0) fail("read", EBADF);
  HVData out;
  std::uint8_t buf[kChunk];
  while (out.size() < length) {
    // The request is cut to what is still missing, so nothing past length is taken from a pipe.
    // For 70000 bytes the first read asks for 65536 and, if that is filled, the next for 4464.
    ssize_t n = readSome(fd_, buf, std::min(sizeof buf, length - out.size()));
    if (n < 0) fail("read", errno);
    if (n == 0) break;
    out.bytes.insert(out.bytes.end(), buf, buf + n);
  }
  return out;
}

HVData HVFileHandle::availableData() {
  if (fd_ < 0) fail("read", EBADF);
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) return readDataToEndOfFile();
  std::uint8_t buf[kChunk];
  ssize_t n = readSome(fd_, buf, sizeof buf);
  if (n < 0) fail("read", errno);
  return HVData(buf, static_cast<std::size_t>(n));
}

void HVFileHandle::writeData(const HVData& data) {
  if (fd_ < 0) fail("write", EBADF);
  // Hold SIGPIPE back on this thread for the write, and take away one that
  // the write raised, so that a reader that has gone is an error, not death.
  sigset_t pipeSet, oldMask, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  sigpending(&pending);
  // A SIGPIPE that was already pending is not ours and must stay pending, so it is noted before
  // the first write.
  const bool wasPending = sigismember(&pending, SIGPIPE);
  int err = 0;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitFor(fd_, POLLOUT);
    } else {
      err = errno;
      break;
    }
  }
  if (err == EPIPE && !wasPending) {
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  // Restored only after our own SIGPIPE has been taken away, or it would be delivered here. The
  // exception is raised after this, so the caller's mask is back on failure too.
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  if (err) fail("write", err);
}

void HVFileHandle::closeFile() {
  HVRef<HVFileHandle> self(this);  // the background read's hold goes with its source
  stopBackgroundRead();
  if (fd_ >= 0 && owns_) ::close(fd_);
  fd_ = -1;
}

void HVFileHandle::readInBackgroundAndNotify(const HVRunLoopModes& modes) {
  // On a closed handle nothing is started and no notification will come.
  if (sourceId_ || fd_ < 0) return;
  loop_ = HVRef<HVRunLoop>(HVRunLoop::currentRunLoop());
  HVRef<HVFileHandle> self(this);  // kept until the chunk is posted
  sourceId_ = loop_->addFileDescriptor(
      fd_, HVRunLoop::Readable, [self](int, unsigned) { self->backgroundReadable(); }, modes);
}

void HVFileHandle::stopBackgroundRead() {
  if (!sourceId_) return;
  HVRunLoopSourceId id = sourceId_;
  // Cleared before the source goes, so that a nested call finds nothing left to remove.
  sourceId_ = 0;
  loop_->removeSource(id);
}

void HVFileHandle::backgroundReadable() {
  HVRef<HVFileHandle> self(this);  // removing the source drops its hold
  std::uint8_t buf[kChunk];
  ssize_t n;
  do {
    // Not readSome, which would wait on EAGAIN and hold up the whole run loop.
    n = ::read(fd_, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // not really ready: wait again
  HVDictionary info;
  if (n < 0) {
    info[HVFileHandleError] = HVValue(errno);
    info[HVFileHandleNotificationDataItem] = HVValue(HVData());
  } else {
    info[HVFileHandleNotificationDataItem] = HVValue(HVData(buf, static_cast<std::size_t>(n)));
  }
  // Must come before the post: an observer that asks for the next chunk would otherwise find
  // sourceId_ still set, and its call would do nothing.
  stopBackgroundRead();
  HVNotificationCenter::defaultCenter()->post(HVFileHandleReadCompletionNotification, HVValue(self), info);
}
