// hvbridge: run by the remote shell on a host to join the channel (its
// standard input and output) to the local socket of a name.
#include <cstdio>

#include "plinthar/HVException.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVToolUsage.h"

int main(int argc, char** argv) {
  const HVToolUsage usage("hvbridge", "usage: hvbridge <name>\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc != 2) return usage.error();
  try {
    return HVNameDirectory::runBridge(argv[1]);
  } catch (const HVException& e) {
    std::fprintf(stderr, "hvbridge: %s\n", e.reason().c_str());
    return 1;
  }
}
