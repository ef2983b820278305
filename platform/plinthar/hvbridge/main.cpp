// hvbridge: run by the remote shell on a host to join the channel (its
// standard input and output) to the local socket of a name.
#include <cstdio>

#include "plinthar/HVException.h"
#include "plinthar/HVNameDirectory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hvbridge <name>\n");
    return 2;
  }
  try {
    return HVNameDirectory::runBridge(argv[1]);
  } catch (const HVException& e) {
    std::fprintf(stderr, "hvbridge: %s\n", e.reason().c_str());
    return 1;
  }
}
