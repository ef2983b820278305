// HVElfImage: the function symbols of one ELF file (its .symtab and
// .dynsym), sorted by address, and where its loadable segments lie, so that
// a mapping of the file in a process can be turned into a load bias. Read
// once with libelf; HVTaskImage keeps one per file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HVElfSymbol {
  std::uint64_t address = 0;  // link-time address
  std::uint64_t size = 0;     // 0 when the table gives none
  std::string name;
};

struct HVElfSegment {
  std::uint64_t fileOffset = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t vaddr = 0;
};

class HVElfImage {
 public:
  // Null when the file cannot be read or is not a 64-bit ELF file.
  static std::unique_ptr<HVElfImage> open(const std::string& path);

  const std::string& path() const { return path_; }
  bool isPositionIndependent() const { return dynamic_; }
  const std::vector<HVElfSymbol>& symbols() const { return symbols_; }
  const std::vector<HVElfSegment>& segments() const { return segments_; }

  // The function holding a link-time address: the nearest symbol at or
  // below it, when the address lies within its size (or, for a symbol
  // without a size, before the next symbol).
  const HVElfSymbol* symbolForAddress(std::uint64_t address) const;
  // The first function of that name.
  const HVElfSymbol* symbolNamed(const std::string& name) const;
  // The difference between run-time and link-time addresses for a mapping
  // of the file at `start` from file offset `offset`; none when no loadable
  // segment holds that offset.
  std::optional<std::uint64_t> biasForMapping(std::uint64_t start, std::uint64_t offset) const;

 private:
  std::string path_;
  bool dynamic_ = false;
  std::vector<HVElfSymbol> symbols_;
  std::vector<HVElfSegment> segments_;
};
