// Shared by the port tests: a private name directory per test program.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "mach/HVMachMessage.h"

inline std::string machTestRuntimeDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/mach-tests-XXXXXX";
    std::string d = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// A port delegate that keeps what it was given.
class RecordingDelegate : public HVObject {
  HV_CLASS(RecordingDelegate, HVObject)
 public:
  std::vector<HVRef<HVMachMessage>> messages;
  bool reply = false;
  void handleMachMessage(HVMachMessage* m);
};
