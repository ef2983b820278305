// pathlift: re-roots relative paths one level up. Each argument is echoed
// with "../" put before it when it is relative, keeping an option letter
// (-I, -L...) or a drive letter in front. With the single argument "-" the
// first line of standard input is rewritten and the rest copied unchanged.
#include <cstdio>
#include <string>
#include <string_view>
#include "plinthar/HVToolUsage.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string lift(std::string_view p) {
  std::string out;
  if (p.size() >= 2 && p[0] == '-' && isUpper(p[1])) {
    out += p.substr(0, 2);
    p.remove_prefix(2);
  }
  if (p.size() >= 2 && isAlpha(p[0]) && p[1] == ':') {
    out += p.substr(0, 2);
    p.remove_prefix(2);
  }
  if (p.starts_with("./")) p.remove_prefix(2);
  bool absolute = p.starts_with("/") || (p.size() >= 3 && isAlpha(p[0]) && p[1] == ':' && p[2] == '/');
  if (!absolute) out += "../";
  out += p;
  return out;
}

int liftStandardInput() {
  std::string first;
  int c;
  while ((c = std::getchar()) != EOF) {
    first += static_cast<char>(c);
    if (c == '\n') break;
  }
  if (first.empty()) return 0;
  std::string out = lift(first);
  std::fwrite(out.data(), 1, out.size(), stdout);
  char buf[1 << 14];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) std::fwrite(buf, 1, n, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Words beginning with "-" are its data ("-Iinclude"): only the usage is
  // asked for by an option.
  if (argc == 2 && HVToolUsage::isHelp(argv[1]))
    return HVToolUsage("pathlift", "usage: pathlift path... | pathlift -\n", 1).help();
  if (argc == 2 && std::string_view(argv[1]) == "-") return liftStandardInput();
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ' ';
    out += lift(argv[i]);
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
