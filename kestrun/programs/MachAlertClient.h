// The engine's diagnostics as make alerts to the build that runs the
// program (MAKEPORT), through the make-message client. Each program that
// runs the engine installs it first thing in main.
#pragma once

#include "kestrun/MakeAlert.h"
#include "mach/MakeSupport.h"

namespace kestrun {

class MachAlertClient : public MakeAlertClient {
 public:
  void send(int eventType, const std::string& function, const std::string& file, int line,
            const std::string& message) override {
    ::make_support(eventType, function.c_str(), file.c_str(), line, message);
  }

  static void install() {
    static MachAlertClient client;
    setMakeAlertClient(&client);
  }
};

}  // namespace kestrun
