// gdb-bridge: stands in for the gdb the debugger session expects. Takes that
// gdb's command line (the program, then "-connect" and the session's service
// name) and runs the installed gdb with the bridge's Python extension, which
// joins the service and serves the session from inside gdb.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plinthar/HVException.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVUserDefaults.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVPath.h"

namespace {

// The directory this program was started from: the extension lies beside it.
std::string ownDirectory() {
  std::string path = HVProcessInfo::processInfo().executablePath();
  return path.empty() ? "." : HVPathByDeletingLastComponent(path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string service;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-connect") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gdb-bridge: -connect needs a service name\n");
        return 2;
      }
      service = argv[++i];
    } else if (a == "-Debugger" && i + 1 < argc) {
      ++i;  // the setting, read below; not for gdb
    } else {
      rest.push_back(a);
    }
  }

  std::string gdbPath = "/bin/gdb";
  try {
    if (auto p = HVUserDefaults::standardUserDefaults()->stringForKey("Debugger"); p && !p->empty()) gdbPath = *p;
  } catch (const HVException&) {
    // Unreadable settings: the factory value.
  }

  std::string socketPath;
  if (!service.empty()) {
    try {
      socketPath = HVNameDirectory::socketPath(service);
    } catch (const HVException& e) {
      std::fprintf(stderr, "gdb-bridge: %s\n", e.reason().c_str());
      return 2;
    }
  }
  const std::string extension = ownDirectory() + "/gdbbridge.py";

  std::vector<std::string> args = {gdbPath, "-q", "-ex", "set width 0", "-ex", "set height 0"};
  if (!socketPath.empty()) {
    ::setenv("BW_GDBBRIDGE_SOCKET", socketPath.c_str(), 1);
    args.push_back("-x");
    args.push_back(extension);
  } else {
    ::unsetenv("BW_GDBBRIDGE_SOCKET");
  }
  // The program and anything else the caller gave go to gdb unchanged.
  args.insert(args.end(), rest.begin(), rest.end());

  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  ::execv(gdbPath.c_str(), cargv.data());
  std::fprintf(stderr, "gdb-bridge: cannot run %s: %s\n", gdbPath.c_str(), std::strerror(errno));
  return 127;
}
