/*
 * Spots the -precomp argument and works out which image writer to run, preferring an executable
 * copy beside the driver and otherwise leaving the choice to PATH.
 */
#include "cc/PrecompMode.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "plinthar/HVProcessInfo.h"

bool HVIsPrecompRequest(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "-precomp") != arguments.end();
}

std::string HVPrecompWriterFor(const std::string& driverPath) {
  const char* const writer = "kestrun-precomp";
  std::string dir;
  // The driver's own file, also when it was started through a link.
  char resolved[PATH_MAX];
  if (driverPath.find('/') != std::string::npos && ::realpath(driverPath.c_str(), resolved)) {
    dir = resolved;
  } else {
    dir = HVProcessInfo::processInfo().executablePath();
  }
  // The slash is kept, so /opt/bin/hvcc gives /opt/bin/kestrun-precomp; when that is not
  // executable, the bare name is returned.
  if (auto slash = dir.rfind('/'); slash != std::string::npos) {
    std::string candidate = dir.substr(0, slash + 1) + writer;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return writer;
}
