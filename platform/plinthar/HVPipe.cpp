/*
 * Creates the pipe with close-on-exec set in the same system call and wraps each descriptor in its
 * own file handle, reading end first.
 */
#include "plinthar/HVPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVPipe)

HVPipe::HVPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw HVException(HVFileHandleOperationException, HVFormat("cannot create a pipe: %s", std::strerror(errno)));
  read_ = HVFileHandle::fileHandleWithFileDescriptor(fds[0]);
  write_ = HVFileHandle::fileHandleWithFileDescriptor(fds[1]);
}
