/*
 * Turns the text of a maps file into a sorted list of executable regions and resolves addresses
 * against it. A lookup finds the region, fetches its ELF image through a cache, subtracts the load
 * bias and asks the image for the symbol; the search by name runs the other way and adds the bias.
 * The regions are as old as the last reload, while opened images stay cached across reloads.
 */
#include "tracelet/HVTaskImage.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

HVTaskImage::HVTaskImage(pid_t pid) : pid_(pid) { reload(); }

HVTaskImage::HVTaskImage(pid_t pid, const std::string& mapsText) : pid_(pid) {
  parseMaps(mapsText);
  valid_ = true;
}

bool HVTaskImage::reload() {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/maps");
  // A failed reading only clears valid_; the regions of the last successful one stay in place.
  if (!in) {
    valid_ = false;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  parseMaps(text.str());
  valid_ = true;
  return true;
}

void HVTaskImage::parseMaps(const std::string& text) {
  regions_.clear();
  mappings_.clear();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::uint64_t start = 0, end = 0, offset = 0;
    char perms[8] = {};
    int pathAt = 0;
    // start-end perms offset dev inode path
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &start, &end, perms, &offset,
                    &pathAt) < 4)
      continue;
    // %n is not counted in sscanf's result, so pathAt is checked apart: it stays 0 when the line
    // ends before the inode, and equals the line's length when nothing follows the inode.
    if (pathAt <= 0 || static_cast<std::size_t>(pathAt) >= line.size()) continue;
    std::string path = line.substr(static_cast<std::size_t>(pathAt));
    if (path.empty() || path[0] != '/') continue;  // anonymous, [heap], [vdso]…
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    mappings_[path].emplace_back(start, offset);
    // The permissions read like "r-xp", so index 2 is the execute flag. Data mappings never become
    // regions, and lookup finds no name for addresses in them.
    if (perms[2] == 'x') regions_.push_back({start, end, offset, path});
  }
  std::sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) { return a.start < b.start; });
}

const HVElfImage* HVTaskImage::imageFor(const std::string& path) {
  auto it = images_.find(path);
  if (it == images_.end()) {
    // Through the process's own view of its files, so that a library
    // replaced on disk since it was loaded still reads as loaded.
    std::string viaProc = "/proc/" + std::to_string(pid_) + "/root" + path;
    auto image = HVElfImage::open(viaProc);
    if (!image) image = HVElfImage::open(path);
    // A null image is stored too, so a file that could not be opened is not tried again at each
    // lookup.
    it = images_.emplace(path, std::move(image)).first;
  }
  return it->second.get();
}

std::optional<HVSymbolLookup> HVTaskImage::lookup(std::uint64_t pc) {
  // upper_bound gives the first region that starts after pc, so the one before it is the only
  // candidate. This relies on the sort in parseMaps. The end is exclusive: in 0x400000-0x401000
  // the address 0x400fff is inside and 0x401000 is not.
  auto it = std::upper_bound(regions_.begin(), regions_.end(), pc,
                             [](std::uint64_t a, const Region& r) { return a < r.start; });
  if (it == regions_.begin()) return std::nullopt;
  const Region& r = *(it - 1);
  if (pc >= r.end) return std::nullopt;
  const HVElfImage* image = imageFor(r.path);
  if (!image) return std::nullopt;
  auto bias = image->biasForMapping(r.start, r.offset);
  if (!bias) return std::nullopt;
  // Symbols are kept at link addresses. With a bias of 0x555555554000, pc 0x555555555139 is looked
  // up as 0x1139; a symbol at 0x1130 then gives offset 9.
  const HVElfSymbol* sym = image->symbolForAddress(pc - *bias);
  if (!sym) return std::nullopt;
  return HVSymbolLookup{sym->name, pc - *bias - sym->address, r.path};
}

std::string HVTaskImage::nameOfSymbolWithAddress(std::uint64_t pc) {
  auto found = lookup(pc);
  return found ? found->name : std::string();
}

std::string HVTaskImage::describeAddress(std::uint64_t pc) {
  char buf[32];
  auto found = lookup(pc);
  if (!found) {
    std::snprintf(buf, sizeof buf, "0x%" PRIx64, pc);
    return buf;
  }
  if (!found->offset) return found->name;
  std::snprintf(buf, sizeof buf, "+0x%" PRIx64, found->offset);
  return found->name + buf;
}

// The outputs are written only when true is returned. A symbol of size 0 is given length 1, so
// that the range still covers its first address.
bool HVTaskImage::addressRangeOfSymbolWithName(const std::string& name, std::uint64_t* start,
                                               std::uint64_t* length) {
  // The executable first, then the libraries in the order they lie.
  for (const auto& r : regions_) {
    const HVElfImage* image = imageFor(r.path);
    if (!image) continue;
    const HVElfSymbol* sym = image->symbolNamed(name);
    if (!sym) continue;
    auto bias = image->biasForMapping(r.start, r.offset);
    if (!bias) continue;
    *start = sym->address + *bias;
    *length = sym->size ? sym->size : 1;
    return true;
  }
  return false;
}
