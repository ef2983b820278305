// hvcc, hvc++: compiler drivers that report diagnostics to the Build panel.
#include <string>
#include <vector>

#include "cc/CompilerDriver.h"
#include "cc/PrecompMode.h"
#include "plinthar/HVProcessInfo.h"

int main(int argc, char** argv) {
  HVProcessInfo::setArguments(argc, argv);
  std::string name = argv[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  bool cplusplus = name.find("++") != std::string::npos;
  std::vector<std::string> args(argv + 1, argv + argc);
  // -precomp writes a precompiled-header image instead of compiling.
  if (HVIsPrecompRequest(args)) return HVRunCompiler(HVPrecompWriterFor(argv[0]), args);
  return HVRunCompiler(HVCompilerFor(cplusplus), args);
}
