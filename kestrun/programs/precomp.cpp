// kestrun-precomp: writes the precompiled-header image of one header, with
// the arguments of the compiler's -precomp mode:
//   kestrun-precomp -precomp <header> -o <image> [-I<dir>] [-F<dir>] [-D<macro>] [-U<macro>]
#include "kestrun/PrecompCompiler.h"
#include "kestrun/programs/MachAlertClient.h"

#include <iostream>

int main(int argc, char** argv) {
  kestrun::MachAlertClient::install();
  std::vector<std::string> args(argv + 1, argv + argc);
  kestrun::PrecompCompiler c;
  std::string message;
  if (!c.parseArguments(args, message)) {
    std::cerr << "kestrun-precomp: " << message << "\n"
              << "usage: kestrun-precomp -precomp <header> -o <image> [-I<dir>] [-F<dir>] [-D<macro>] [-U<macro>]\n";
    return 1;
  }
  return c.run(std::cerr);
}
