/*
 * Turns a page number into a range of virtual addresses and answers in text. The range is first
 * held against the sections: with none ending after its start the page is past the end, and with
 * the nearest one starting at or after its end it lies in a gap. Otherwise the symbols in the
 * range are listed, which needs both lists sorted by address.
 */
#include "PageReport.h"

#include <algorithm>
#include <cstdio>

namespace {

template <class... Args>
std::string format(const char* fmt, Args... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(static_cast<std::size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

}  // namespace

std::string reportPage(long long page, std::uint64_t pageSize, const MachImage& image) {
  // Addresses are 32-bit: a page start beyond this limit is past every section.
  constexpr std::uint64_t kLimit = std::uint64_t(1) << 33;
  // Order matters: negatives go before the cast, zero before the division. With 4096-byte pages,
  // page + 1 may reach 2097152, so the product below can't overflow.
  if (page < 0 || pageSize == 0 || std::uint64_t(page) + 1 > kLimit / pageSize)
    return format("Page %lld is past the end of known sections.\n", page);
  const std::uint64_t start = (std::uint64_t(page) + 1) * pageSize;
  const std::uint64_t end = start + pageSize;

  const auto& sections = image.sections();
  auto section = std::find_if(sections.begin(), sections.end(), [&](const MachSection& s) {
    return std::uint64_t(s.addr) + s.size > start;
  });
  // An end equal to the page start doesn't count: a section ending at 0x3000 is not on the page
  // starting there.
  if (section == sections.end()) return format("Page %lld is past the end of known sections.\n", page);
  if (section->addr >= end) return format("Page %lld was between sections.\n", page);

  std::string out = format("Symbols on file page %lld, virtual address 0x%llx.\n", page,
                           static_cast<unsigned long long>(start));
  const auto& symbols = image.symbols();
  auto first = std::lower_bound(symbols.begin(), symbols.end(), start,
                                [](const MachSymbol& s, std::uint64_t v) { return s.value < v; });
  for (auto it = first; it != symbols.end() && it->value < end; ++it)
    out += format("  0x%08x %s\n", static_cast<unsigned>(it->value), it->name.c_str());
  return out;
}
