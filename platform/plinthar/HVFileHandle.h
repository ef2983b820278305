// HVFileHandle: an open file descriptor as an object: blocking reads and
// writes, and reads in the background that arrive on the run loop as
// notifications. Task output, gdb's pipes and the standard streams use it.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVValue.h"

// Posted with the handle as object after readInBackgroundAndNotify(). Its
// user info holds the chunk read under HVFileHandleNotificationDataItem (an
// HVData, empty at end of file). After a read error the chunk is empty and
// HVFileHandleError holds the errno value.
inline constexpr const char* HVFileHandleReadCompletionNotification = "HVFileHandleReadCompletionNotification";
inline constexpr const char* HVFileHandleNotificationDataItem = "HVFileHandleNotificationDataItem";
inline constexpr const char* HVFileHandleError = "HVFileHandleError";
// Raised by blocking reads and writes that fail.
inline constexpr const char* HVFileHandleOperationException = "HVFileHandleOperationException";

class HVFileHandle : public HVObject {
  HV_CLASS(HVFileHandle, HVObject)
 public:
  // Takes fd; closes it on destruction when closeOnDealloc.
  explicit HVFileHandle(int fd = -1, bool closeOnDealloc = true);
  ~HVFileHandle() override;
  static HVRef<HVFileHandle> fileHandleWithFileDescriptor(int fd, bool closeOnDealloc = true);
  // /dev/null: reads give end of file, writes vanish.
  static HVRef<HVFileHandle> fileHandleWithNullDevice();
  // The process's standard streams (never closed by the handle).
  static HVRef<HVFileHandle> fileHandleWithStandardInput();
  static HVRef<HVFileHandle> fileHandleWithStandardOutput();
  static HVRef<HVFileHandle> fileHandleWithStandardError();

  // -1 once closed.
  int fileDescriptor() const { return fd_; }

  // Blocking reads: to end of file; up to `length` bytes (fewer only at end
  // of file); what is available (waits for at least one byte unless at end
  // of file; a regular file reads to its end). Raise
  // HVFileHandleOperationException on an error.
  HVData readDataToEndOfFile();
  HVData readDataOfLength(std::size_t length);
  HVData availableData();
  // Writes all of data. A reader that has gone (EPIPE) raises instead of
  // killing the process with SIGPIPE.
  void writeData(const HVData& data);
  // Stops a background read and closes the descriptor (when owned: a
  // handle that does not own its descriptor only forgets it).
  void closeFile();

  // Reads one chunk in the background on the current thread's run loop and
  // posts HVFileHandleReadCompletionNotification once; call it again from
  // the observer for the next chunk. A second call while one is pending
  // does nothing. The handle stays alive until the chunk is posted.
  void readInBackgroundAndNotify(const HVRunLoopModes& modes = {HVDefaultRunLoopMode});
  bool isReadingInBackground() const { return sourceId_ != 0; }

 private:
  void stopBackgroundRead();
  void backgroundReadable();

  int fd_;
  bool owns_;
  HVRef<HVRunLoop> loop_;
  HVRunLoopSourceId sourceId_ = 0;
};
