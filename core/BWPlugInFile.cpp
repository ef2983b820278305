/*
 * BWReadPlugInBuild goes from the ELF header to the section table, from there to the dynamic
 * symbols, and finds the description by its symbol name. It then turns the symbol's address into a
 * file offset and reads three integers there. Reads go through Reader, which checks them against
 * the file's size, so damaged offsets end in an error and not in a read past the end.
 */
#include "core/BWPlugInFile.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "BWPlugIn.h"

namespace {

struct Reader {
  std::ifstream in;
  std::uint64_t size = 0;
  bool read(std::uint64_t offset, void* out, std::uint64_t length) {
    // Subtracting avoids the overflow that offset + length could have. With size 100 and offset
    // 90, a length of 10 passes and 11 fails.
    if (offset > size || length > size - offset) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(length)));
  }
};

std::optional<BWPlugInBuild> fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<BWPlugInBuild> BWReadPlugInBuild(const std::string& path, std::string* error) {
  Reader r;
  // Opened at the end so that tellg gives the file's size.
  r.in.open(path, std::ios::binary | std::ios::ate);
  if (!r.in) return fail(error, path + " cannot be read");
  r.size = static_cast<std::uint64_t>(r.in.tellg());
  Elf64_Ehdr eh{};
  if (!r.read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN ||
      eh.e_shentsize != sizeof(Elf64_Shdr))
    return fail(error, path + " is not a shared object of this machine's kind");
  // The upper limit also bounds the allocation below: 4096 headers of 64 bytes are 256 KiB.
  if (eh.e_shnum == 0 || eh.e_shnum > 4096) return fail(error, path + " has no sections");
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!r.read(eh.e_shoff, sections.data(), sizeof(Elf64_Shdr) * sections.size()))
    return fail(error, path + " is cut short");
  for (const Elf64_Shdr& symtab : sections) {
    // sh_link is the index of the string table that holds these symbols' names, so it must lie
    // inside the section table.
    if (symtab.sh_type != SHT_DYNSYM || symtab.sh_entsize != sizeof(Elf64_Sym) || symtab.sh_link >= sections.size())
      continue;
    const Elf64_Shdr& strtab = sections[symtab.sh_link];
    const std::uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t i = 0; i < count && i < 1u << 20; ++i) {
      Elf64_Sym sym{};
      if (!r.read(symtab.sh_offset + i * sizeof sym, &sym, sizeof sym)) break;
      // Skips imported symbols, reserved section indices beyond the table, and symbols smaller
      // than the 12 bytes read below.
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= sections.size() || sym.st_size < 3 * sizeof(std::uint32_t))
        continue;
      char name[sizeof BW_PLUGIN_DESCRIPTION_SYMBOL] = {};
      if (sym.st_name >= strtab.sh_size || !r.read(strtab.sh_offset + sym.st_name, name, sizeof name - 1)) continue;
      if (std::strcmp(name, BW_PLUGIN_DESCRIPTION_SYMBOL) != 0) continue;
      // The integers sit in the file where the symbol's section puts them.
      const Elf64_Shdr& holder = sections[sym.st_shndx];
      // A NOBITS section takes no room in the file, and an address below the section's start would
      // make the subtraction wrap.
      if (holder.sh_type == SHT_NOBITS || sym.st_value < holder.sh_addr)
        return fail(error, path + ": the plug-in description holds no data");
      std::uint32_t fields[3];
      // With sh_addr 0x4000, sh_offset 0x3000 and st_value 0x4010, the integers are read at
      // 0x3010.
      if (!r.read(holder.sh_offset + (sym.st_value - holder.sh_addr), fields, sizeof fields))
        return fail(error, path + " is cut short");
      return BWPlugInBuild{fields[0], fields[1], fields[2]};
    }
  }
  return fail(error, path + " has no plug-in description");
}
