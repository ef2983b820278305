/*
 * Sends alerts from a build tool to the port named in its environment. make_support() finds the
 * port on its first call, keeps it with the working directory in one process-wide state, and
 * passes each diagnostic through make_alert() to the common send(). A failed lookup or a failed
 * send silences later calls until make_support_reset().
 */
#include "mach/MakeSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mach/HVMachSendPort.h"
#include "mach/HVMakeAlert.h"
#include "plinthar/HVLog.h"

namespace {

// A Build panel that does not take an alert within this long is taken to
// be stuck; the tool goes on without it.
constexpr HVTimeInterval kSendTimeout = 3.0;
// With its NUL a cut text counts 1005, below the field limit of 1024, so a long message is
// shortened and never the cause of a -307.
constexpr std::size_t kMessageLimit = 1004;

// Process-wide: the port, whether the lookup was tried, the directory then.
struct MakeState {
  // Held through the send as well, so threads report one at a time and may wait for one another up
  // to the send timeout.
  std::mutex lock;
  HVRef<HVMachSendPort> port;
  bool tried = false;
  bool failed = false;
  std::string directory;
};

MakeState& state() {
  static MakeState* s = new MakeState;  // used until the very end of the program
  return *s;
}

// The encoder signals an oversized field by an empty message. That is tested before the port, so
// -307 is the answer even when port is null.
int send(HVMachSendPort* port, const std::vector<std::uint8_t>& message) {
  if (message.empty()) return HVMakeAlertTooLong;
  if (!port) return HVMachSendInvalidDest;
  return port->send(message, kSendTimeout);
}

}  // namespace

int make_alert(HVMachSendPort* port, int eventType, const char* function, unsigned functionCount, const char* file,
               unsigned fileCount, const char* directory, unsigned directoryCount, int line, const char* message,
               unsigned messageCount) {
  return send(port, HVEncodeMakeAlert(true, eventType, {function, functionCount}, {file, fileCount},
                                      {directory, directoryCount}, line, {message, messageCount}));
}

int make_alert_old(HVMachSendPort* port, int eventType, const char* function, unsigned functionCount,
                   const char* file, unsigned fileCount, int line, const char* message, unsigned messageCount) {
  return send(port, HVEncodeMakeAlert(false, eventType, {function, functionCount}, {file, fileCount}, {}, line,
                                      {message, messageCount}));
}

void make_support(int eventType, const char* function, const char* file, int line, const std::string& message) {
  MakeState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.tried) {
    // Set before the lookup, so a missing MAKEPORT or an unreachable port is not tried again on
    // each diagnostic.
    s.tried = true;
    const char* name = std::getenv("MAKEPORT");
    if (!name) return;
    const char* host = std::getenv("MAKEHOST");
    s.port = HVMachSendPort::lookUp(name, host ? host : "");
    if (!s.port) return;
    char cwd[4096];
    // If the working directory cannot be read, the field stays empty and goes out as a single NUL.
    if (::getcwd(cwd, sizeof cwd)) s.directory = cwd;
    // The directory field holds 1024 bytes with its NUL.
    if (s.directory.size() >= HVMakeAlertFieldLimit) s.directory.resize(HVMakeAlertFieldLimit - 1);
  }
  if (!s.port || s.failed) return;
  std::string fn = function ? function : "";
  std::string fl = file ? file : "";
  std::string text = message.size() > kMessageLimit ? message.substr(0, kMessageLimit) : message;
  int rc = make_alert(s.port.get(), eventType, fn.c_str(), unsigned(fn.size() + 1), fl.c_str(), unsigned(fl.size() + 1),
                      s.directory.c_str(), unsigned(s.directory.size() + 1), line, text.c_str(),
                      unsigned(text.size() + 1));
  // A -307 concerns this one alert and leaves the port in use: a file name of 1030 bytes counts
  // 1031 and is dropped without a log line, but the next alert is still sent. Other failures end
  // the sending.
  if (rc != 0 && rc != HVMakeAlertTooLong) {
    HVLog("make_support: the make port '%@' does not take messages (%d); no more are sent", s.port->name(), rc);
    s.failed = true;
  }
}

void make_support_reset() {
  MakeState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.port.reset();
  s.tried = false;
  s.failed = false;
  s.directory.clear();
}
