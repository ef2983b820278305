// The text match engine on any input: the first byte picks the settings,
// then a pattern up to the first zero byte, then the text searched (also as
// rich text and as a glob pattern's subject).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "find/TextMatch.h"

namespace {
struct Count : FindMatchHandler {
  long n = 0;
  void addResult(FindMatch) override {
    if (++n > 100000) n = 100000;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto zero = rest.find('\0');
  std::string pattern(rest.substr(0, zero == std::string_view::npos ? std::min<std::size_t>(rest.size(), 16) : zero));
  std::string_view text = zero == std::string_view::npos ? rest : rest.substr(zero + 1);
  MatchSettings s{pattern, (mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0};
  std::string error;
  if (auto m = TextMatcher::compile(s, &error)) {
    Count c;
    m->match(c, "f", text, 0, 0);
    std::vector<std::pair<long, long>> g;
    m->searchOnce(text, static_cast<long>(text.size() / 2), 0, true, &g);
  }
  (void)rtfToAscii(text);
  (void)globMatch(text.substr(0, 64), pattern.substr(0, 16), (mode & 8) != 0, (mode & 16) != 0);
  return 0;
}
