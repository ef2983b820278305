/*
 * Compiles the pattern once per object and walks a text match by match, handing group 1 to the
 * callback as a view into that text.
 */
#include "MarkerPattern.h"

#include <climits>
#include <cstdlib>
#include <cstring>

MarkerPattern::MarkerPattern() {
  buffer_.allocated = 1024;
  // Must come from malloc, since the library may grow the buffer and regfree frees it.
  buffer_.buffer = static_cast<decltype(buffer_.buffer)>(std::malloc(buffer_.allocated));
  // A library global that re_compile_pattern reads, so it has to be set before the call.
  re_syntax_options = 0;
  if (const char* message = re_compile_pattern(kPattern, std::strlen(kPattern), &buffer_)) error_ = message;
}

MarkerPattern::~MarkerPattern() { regfree(&buffer_); }

void MarkerPattern::forEachMarker(std::string_view text, const std::function<void(std::string_view)>& found) {
  // The library counts in int; a larger document is not searched.
  if (!error_.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return;
  const int length = static_cast<int>(text.size());
  re_registers regs{};
  int start = 0;
  while (start < length) {
    int at = re_search(&buffer_, text.data(), length, start, length - start, &regs);
    // The last test keeps a match that makes no progress from looping for ever.
    if (at < 0 || regs.num_regs < 2 || regs.end[0] <= start) break;
    found(text.substr(static_cast<std::size_t>(regs.start[1]), static_cast<std::size_t>(regs.end[1] - regs.start[1])));
    start = regs.end[0];
  }
  // re_search allocates these arrays and leaves them to the caller; they are still null if nothing
  // matched.
  std::free(regs.start);
  std::free(regs.end);
}
