// Fuzz target: gdb's output stream cut into reads anywhere is split into the
// same console text and annotations as when it arrives in one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/AnnotationSplitter.h"

namespace {

struct Result {
  std::string console;
  std::vector<std::string> annotations;
  bool operator==(const Result&) const = default;
};

Result split(std::string_view text, std::size_t step) {
  Result r;
  AnnotationSplitter s([&](std::string_view t) { r.console.append(t); },
                       [&](std::string_view t) { r.annotations.emplace_back(t); });
  for (std::size_t at = 0; at < text.size(); at += step) s.processData(text.substr(at, step));
  r.console += s.heldBack();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the read size.
  std::size_t step = 1 + data[0] % 24;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!(split(text, text.size() + 1) == split(text, step))) std::abort();
  return 0;
}
