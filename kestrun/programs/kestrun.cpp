// kestrun: keeps a set of precompiled headers current.
#include "kestrun/PrecompList.h"
#include "kestrun/programs/MachAlertClient.h"
#include "plinthar/HVCheckedOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

// Exits with the status of list.run, with 1 when standard output could not be written, or with 77
// when memory runs out.
int main(int argc, char** argv) {
  kestrun::MachAlertClient::install();
  try {
    HVCheckedOutput out(1);
    kestrun::PrecompList list(out, std::cerr);
    const int status = list.run(std::vector<std::string>(argv + 1, argv + argc));
    // Checked before status is returned, so that lost output is reported even after a successful
    // run.
    if (const int err = out.finish()) {
      std::cerr << "kestrun: cannot write standard output: " << std::strerror(err) << "\n";
      return 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "kestrun: out of memory\n";
    return 77;
  }
}
