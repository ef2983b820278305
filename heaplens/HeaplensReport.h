// The written report of a process window: its categories and zones by
// size, by node count and by size in KBytes. Totals are 64-bit. Also the
// order the category and zone lists share: largest first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using HeaplensTotals = std::map<std::string, std::uint64_t>;

// The keys by their numbers, largest first; equal numbers by name.
std::vector<std::string> sortedKeysBySize(const HeaplensTotals& totals);

// The report text for category and zone totals in bytes and in nodes.
std::string HeaplensReportText(const HeaplensTotals& categoryBytes, const HeaplensTotals& categoryNodes,
                               const HeaplensTotals& zoneBytes, const HeaplensTotals& zoneNodes);
// The zone part alone (appendZoneInfo:).
std::string HeaplensZoneReportText(const HeaplensTotals& zoneBytes, const HeaplensTotals& zoneNodes);
