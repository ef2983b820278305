// Where the engine's diagnostics go besides its diagnostic stream: a client
// that sends them to the build panel as make alerts. Until the IPC layer
// installs one, nothing is sent and the stream is the only record.
#pragma once

#include <string>

namespace kestrun {

class MakeAlertClient {
 public:
  virtual ~MakeAlertClient() = default;
  // Event type 0 is an error, 1 a warning.
  virtual void send(int eventType, const std::string& function, const std::string& file, int line,
                    const std::string& message) = 0;
};

// The process-wide client (none by default); the caller keeps it alive.
void setMakeAlertClient(MakeAlertClient* client);
MakeAlertClient* makeAlertClient();

// Sends one diagnostic through the client when there is one.
void make_support(int eventType, const char* function, const char* file, int line, const std::string& message);

}  // namespace kestrun
