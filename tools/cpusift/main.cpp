// cpusift: turns architecture names into compiler flags and back, and forms
// the object directory's name for a set of architectures. Called from
// makefiles.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plinthar/HVCheckedOutput.h"
#include "plinthar/HVToolUsage.h"

namespace {

int usage() {
  std::fprintf(stderr, "Usage: %s -archify_list arch1 arch2 ...\n", "cpusift");
  std::fprintf(stderr, "       %s -dearchify flags ...\n", "cpusift");
  std::fprintf(stderr, "       %s -choose_obj_dir arch1 arch2 ...\n", "cpusift");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && HVToolUsage::isHelp(argv[1]))
    return HVToolUsage("cpusift",
                       "Usage: cpusift -archify_list arch1 arch2 ...\n"
                       "       cpusift -dearchify flags ...\n"
                       "       cpusift -choose_obj_dir arch1 arch2 ...\n",
                       1)
        .help();
  if (argc < 2) return usage();
  std::string_view command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string out;
  if (command == "-archify_list") {
    for (const auto& arch : args) out += "-arch " + arch + " ";
  } else if (command == "-dearchify") {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-arch") {
        ++i;
        continue;
      }
      out += args[i] + " ";
    }
  } else if (command == "-choose_obj_dir") {
    std::sort(args.begin(), args.end());
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? "_" : "") + args[i];
  } else {
    return usage();
  }
  out += '\n';
  // Written at once and checked: output lost on a full disk is an error.
  HVCheckedOutput stdoutStream(1);
  stdoutStream << out;
  if (const int err = stdoutStream.finish()) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", "cpusift", std::strerror(err));
    return 1;
  }
  return 0;
}
