/*
 * Formats category and zone totals as report text. Each section is a heading followed by the
 * output of lines, which takes its order from sortedKeysBySize. The full report ends with the same
 * zone text that can be asked for alone.
 */
#include "heaplens/HeaplensReport.h"

#include <algorithm>

#include "plinthar/HVFormat.h"

std::vector<std::string> sortedKeysBySize(const HeaplensTotals& totals) {
  std::vector<std::pair<std::string, std::uint64_t>> entries(totals.begin(), totals.end());
  // The map supplies entries in name order and the stable sort keeps that order among equals: a=5,
  // b=9, c=5 gives b, a, c.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> keys;
  for (auto& e : entries) keys.push_back(std::move(e.first));
  return keys;
}

namespace {

std::uint64_t sum(const HeaplensTotals& t) {
  std::uint64_t s = 0;
  for (const auto& [k, v] : t) s += v;
  return s;
}

// Division rounds down, so 1023 bytes show as 0 Kbytes. The order comes from the undivided totals.
std::string lines(const HeaplensTotals& t, std::uint64_t divisor) {
  std::string out;
  for (const auto& key : sortedKeysBySize(t)) out += HVFormat("%@\t%llu\n", key, static_cast<unsigned long long>(t.at(key) / divisor));
  return out;
}

}  // namespace

std::string HeaplensZoneReportText(const HeaplensTotals& zoneBytes, const HeaplensTotals& zoneNodes) {
  std::string out = "Zones sorted by size:\n\n" + lines(zoneBytes, 1);
  out += "\n\nZones sorted by node counts:\n\n" + lines(zoneNodes, 1);
  out += "\n\nZones sorted by size (Kbytes):\n\n" + lines(zoneBytes, 1024);
  return out;
}

std::string HeaplensReportText(const HeaplensTotals& categoryBytes, const HeaplensTotals& categoryNodes,
                               const HeaplensTotals& zoneBytes, const HeaplensTotals& zoneNodes) {
  auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::string out = "Sorted by size:\n\n" + lines(categoryBytes, 1);
  out += HVFormat("\nTotal size: %llu bytes\n\n\n", n(sum(categoryBytes)));
  out += "Sorted by node counts:\n\n" + lines(categoryNodes, 1);
  out += HVFormat("\nTotal node count: %llu nodes\n\n\n", n(sum(categoryNodes)));
  out += "Sorted by size (KBytes):\n\n" + lines(categoryBytes, 1024);
  // The sum is divided once, so it can exceed the lines above: 1536 and 512 bytes show as 1 and 0,
  // but total 2.
  out += HVFormat("\nTotal size: %llu Kbytes\n\n\n", n(sum(categoryBytes) / 1024));
  return out + HeaplensZoneReportText(zoneBytes, zoneNodes);
}
