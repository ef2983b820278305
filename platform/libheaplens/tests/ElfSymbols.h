// Test helper: the function symbols of an ELF program's own symbol table
// (address, size, name), to name the program counters a fixture reports.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace heaplens::testing {

// Reads a 64-bit ELF file whole at construction and keeps its function symbols, which nameFor then
// searches in table order, so the first match wins. Addresses are compared with st_value as they
// stand, so a program counter gets a name only if the program runs at its link addresses. A file
// that is missing, too short or not 64-bit ELF leaves the list empty, which callers detect with
// empty().
class ElfSymbols {
 public:
  explicit ElfSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr)) return;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return;
    auto section = [&](std::size_t i) {
      Elf64_Shdr sh{};
      std::size_t at = eh.e_shoff + i * eh.e_shentsize;
      // A header outside the file stays all zero, so its type is SHT_NULL and the loop passes over
      // it.
      if (at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
      return sh;
    };
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh = section(i);
      if (sh.sh_type != SHT_SYMTAB) continue;
      Elf64_Shdr strings = section(sh.sh_link);
      for (std::size_t at = sh.sh_offset; at + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        std::memcpy(&sym, file.data() + at, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0) continue;
        std::size_t nameAt = strings.sh_offset + sym.st_name;
        if (nameAt >= file.size()) continue;
        symbols_.push_back({sym.st_value, sym.st_size, std::string(file.data() + nameAt)});
      }
    }
  }

  // The name of the function holding address, or empty.
  std::string nameFor(std::uint64_t address) const {
    // A symbol of size 0 still covers one byte: at 0x1000 it matches 0x1000 but not 0x1001.
    for (const auto& s : symbols_)
      if (address >= s.address && address < s.address + (s.size ? s.size : 1)) return s.name;
    return {};
  }
  bool empty() const { return symbols_.empty(); }

 private:
  struct Symbol {
    std::uint64_t address;
    std::uint64_t size;
    std::string name;
  };
  std::vector<Symbol> symbols_;
};

}  // namespace heaplens::testing
