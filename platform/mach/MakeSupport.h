// The sending side of the make-message channel: build tools (kestrun,
// trevick, hvcc) report diagnostics and progress to the Build panel whose
// port MAKEPORT (on host MAKEHOST) names. Without MAKEPORT nothing is sent.
#pragma once

#include <string>

#include "plinthar/HVFormat.h"

class HVMachSendPort;

// Builds and sends one id-101 alert; every count includes the NUL. Answers
// the send result, or HVMakeAlertTooLong (-307) without sending when a count
// is above 1024. Gives up after a few seconds instead of waiting on a full
// or stuck port.
int make_alert(HVMachSendPort* port, int eventType, const char* function, unsigned functionCount, const char* file,
               unsigned fileCount, const char* directory, unsigned directoryCount, int line, const char* message,
               unsigned messageCount);
// The same in the old id-100 form, without the directory.
int make_alert_old(HVMachSendPort* port, int eventType, const char* function, unsigned functionCount,
                   const char* file, unsigned fileCount, int line, const char* message, unsigned messageCount);

// Sends one diagnostic to the port MAKEPORT names (looked up once per
// process; the working directory is taken then). Event type 0 is an error,
// 1 a warning, -1 progress. A missing function or file is sent empty; the
// message is cut to 1004 bytes. A send that fails is logged once and the
// port is not used again.
void make_support(int eventType, const char* function, const char* file, int line, const std::string& message);

template <class... Args>
void make_support(int eventType, const char* function, const char* file, int line, std::string_view format,
                  const Args&... args) {
  make_support(eventType, function, file, line, HVFormat(format, args...));
}

// For tests: forgets the port and the lookup so that the next call reads
// the environment again.
void make_support_reset();
