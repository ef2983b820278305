// HVPipe: a pipe as two file handles, both close-on-exec. A task is given
// one end; the other stays with the caller.
#pragma once

#include "plinthar/HVClass.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVObject.h"

class HVPipe : public HVObject {
  HV_CLASS(HVPipe, HVObject)
 public:
  // Raises HVException "HVFileHandleOperationException" when the system has
  // no descriptors left.
  HVPipe();
  static HVRef<HVPipe> pipe() { return HVMake<HVPipe>(); }

  const HVRef<HVFileHandle>& fileHandleForReading() const { return read_; }
  const HVRef<HVFileHandle>& fileHandleForWriting() const { return write_; }

 private:
  HVRef<HVFileHandle> read_;
  HVRef<HVFileHandle> write_;
};
