/*
 * Holds one client pointer for the process and passes each diagnostic to it, with null names sent
 * as empty strings; while none is set, make_support returns at once.
 */
#include "kestrun/MakeAlert.h"

namespace kestrun {

namespace {
MakeAlertClient* gClient = nullptr;
}

void setMakeAlertClient(MakeAlertClient* client) { gClient = client; }
MakeAlertClient* makeAlertClient() { return gClient; }

void make_support(int eventType, const char* function, const char* file, int line, const std::string& message) {
  if (!gClient) return;
  // The message field holds at most 1004 bytes.
  gClient->send(eventType, function ? function : "", file ? file : "", line,
                message.size() > 1004 ? message.substr(0, 1004) : message);
}

}  // namespace kestrun
