// juxtreq: asks Juxtal to compare two files or directories (with an optional
// ancestor and merge destination). The command line, the request and the
// retries after launching Juxtal; the connection itself is a ServiceLink.
#pragma once

#include <string>
#include <vector>

#include "CopyDelegate.h"
#include "plinthar/HVValue.h"

namespace juxtreq {

inline constexpr const char* kUsage = "usage: juxtreq file1 file2 [-ancestor ancestorFile] [-merge mergeFile]";

struct Arguments {
  std::string left, right, ancestor, merge;
  bool wait = false;
};

// How juxtreq reaches Juxtal's comparison service.
class ServiceLink {
 public:
  virtual ~ServiceLink() = default;
  // Sends the request to the registered service; false when none is registered.
  virtual bool sendRequest(const HVValue& fileSet, const HVRef<CopyDelegate>& delegate) = 0;
  virtual bool launchJuxtal() = 0;
  virtual void pause(double seconds) = 0;
  // Serves the delegate until the comparison ends or the connection dies.
  virtual void serve(CopyDelegate& delegate) = 0;
};

// Reads the arguments after the program name. Answers -1 to go on, or the
// exit status (after logging why).
int parseArguments(const std::vector<std::string>& args, Arguments& out);
HVValue requestFor(const Arguments& args);
// The whole tool; answers the exit status.
int run(const std::vector<std::string>& args, ServiceLink& link);

}  // namespace juxtreq
