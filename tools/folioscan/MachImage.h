// MachImage: the sections and defined symbols of one Mach-O header (a thin
// file or one slice of a fat file), read with every size and offset checked
// against the bytes at hand. Used by folioscan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct MachSection {
  char sectname[16] = {};
  char segname[16] = {};
  std::uint32_t addr = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
  std::uint32_t align = 0;
  std::uint32_t reloff = 0;
  std::uint32_t nreloc = 0;
  std::uint32_t flags = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
};

struct MachSymbol {
  std::string name;
  std::uint8_t type = 0;
  std::uint8_t sect = 0;
  std::uint16_t desc = 0;
  std::uint32_t value = 0;
};

class MachImage {
 public:
  static constexpr std::uint32_t kMagic = 0xFEEDFACE;
  static constexpr std::uint32_t kHeaderSize = 28;
  static constexpr std::size_t kMaxSections = 255;

  enum class Result { Ok, NoSymbolTable, Malformed };

  // Reads the header at the start of `bytes`, which end where the thin file
  // or the slice ends. The header may be of either byte order. On Malformed,
  // `error` says what is wrong.
  Result read(std::span<const std::uint8_t> bytes, std::string& error);

  // Sorted by address; at most kMaxSections.
  const std::vector<MachSection>& sections() const { return sections_; }
  // Symbols defined in a section, sorted by value.
  const std::vector<MachSymbol>& symbols() const { return symbols_; }

 private:
  std::vector<MachSection> sections_;
  std::vector<MachSymbol> symbols_;
};
