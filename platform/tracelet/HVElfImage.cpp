/*
 * Reads a 64-bit ELF file with libelf and copies out its loadable segments and function symbols,
 * so the finished image no longer needs the file open. open() gathers symbols from both table
 * kinds, sorts them and drops repeated addresses; symbolForAddress() depends on that order for its
 * binary search. Lookups take link-time addresses, so a caller first subtracts the bias from
 * biasForMapping().
 */
#include "tracelet/HVElfImage.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Ends the libelf handle before closing the descriptor under it, on whichever path open() returns.
struct ElfFile {
  int fd = -1;
  Elf* elf = nullptr;
  ~ElfFile() {
    if (elf) elf_end(elf);
    if (fd >= 0) ::close(fd);
  }
};

void readSymbolTable(Elf* elf, Elf_Scn* scn, const GElf_Shdr& sh, std::vector<HVElfSymbol>& out) {
  Elf_Data* data = elf_getdata(scn, nullptr);
  // The entry size is the divisor below, so zero has to be turned away first.
  if (!data || sh.sh_entsize == 0) return;
  std::size_t count = sh.sh_size / sh.sh_entsize;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Sym sym;
    if (!gelf_getsym(data, static_cast<int>(i), &sym)) break;
    int type = GELF_ST_TYPE(sym.st_info);
    // Undefined symbols are imports whose code lies in another file, so they cannot name an
    // address here.
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_value == 0 || sym.st_shndx == SHN_UNDEF) continue;
    const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
    if (!name || !*name) continue;
    out.push_back({sym.st_value, sym.st_size, name});
  }
}

}  // namespace

std::unique_ptr<HVElfImage> HVElfImage::open(const std::string& path) {
  // libelf requires this version call before elf_begin().
  if (elf_version(EV_CURRENT) == EV_NONE) return nullptr;
  ElfFile f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return nullptr;
  f.elf = elf_begin(f.fd, ELF_C_READ_MMAP, nullptr);
  if (!f.elf || elf_kind(f.elf) != ELF_K_ELF || gelf_getclass(f.elf) != ELFCLASS64) return nullptr;
  GElf_Ehdr eh;
  if (!gelf_getehdr(f.elf, &eh)) return nullptr;

  auto image = std::unique_ptr<HVElfImage>(new HVElfImage);
  image->path_ = path;
  image->dynamic_ = eh.e_type == ET_DYN;
  std::size_t phnum = 0;
  if (elf_getphdrnum(f.elf, &phnum) == 0) {
    for (std::size_t i = 0; i < phnum; ++i) {
      GElf_Phdr ph;
      if (gelf_getphdr(f.elf, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD)
        image->segments_.push_back({ph.p_offset, ph.p_filesz, ph.p_vaddr});
    }
  }
  for (Elf_Scn* scn = elf_nextscn(f.elf, nullptr); scn; scn = elf_nextscn(f.elf, scn)) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh)) continue;
    if (sh.sh_type == SHT_SYMTAB || sh.sh_type == SHT_DYNSYM) readSymbolTable(f.elf, scn, sh, image->symbols_);
  }
  // By address; of the names at one address (both tables list most exported
  // functions, aliases share addresses) the sized one first.
  auto& syms = image->symbols_;
  std::sort(syms.begin(), syms.end(), [](const HVElfSymbol& a, const HVElfSymbol& b) {
    if (a.address != b.address) return a.address < b.address;
    if ((a.size == 0) != (b.size == 0)) return a.size != 0;
    return a.name < b.name;
  });
  // unique keeps the first of each run, so the sort order picks the surviving name; symbolNamed()
  // cannot find the dropped aliases.
  syms.erase(std::unique(syms.begin(), syms.end(),
                         [](const HVElfSymbol& a, const HVElfSymbol& b) { return a.address == b.address; }),
             syms.end());
  return image;
}

const HVElfSymbol* HVElfImage::symbolForAddress(std::uint64_t address) const {
  auto it = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](std::uint64_t a, const HVElfSymbol& s) { return a < s.address; });
  if (it == symbols_.begin()) return nullptr;
  const HVElfSymbol& s = *(it - 1);
  // The end is exclusive: a symbol at 0x1000 with size 0x20 holds 0x101f but not 0x1020.
  if (s.size) return address < s.address + s.size ? &s : nullptr;
  // The last symbol has no successor to bound it, so without a size it reaches at most 0x10000
  // bytes.
  return it != symbols_.end() || address - s.address < 0x10000 ? &s : nullptr;
}

const HVElfSymbol* HVElfImage::symbolNamed(const std::string& name) const {
  for (const auto& s : symbols_)
    if (s.name == name) return &s;
  return nullptr;
}

std::optional<std::uint64_t> HVElfImage::biasForMapping(std::uint64_t start, std::uint64_t offset) const {
  for (const auto& seg : segments_) {
    // Segments are mapped from their page: the mapping's offset is the
    // segment's offset rounded down.
    std::uint64_t pageOffset = seg.fileOffset & ~std::uint64_t(0xFFF);
    // Counting an empty segment as one byte lets it still match its own file offset.
    if (offset < pageOffset || offset >= seg.fileOffset + std::max<std::uint64_t>(seg.fileSize, 1)) continue;
    // With start 0x500000, offset 0x1000, and a segment at file offset 0x1000 and vaddr 0x2000,
    // the bias is 0x4FE000. Unsigned wraparound keeps the sum right when vaddr is below the file
    // offset.
    return start - offset - (seg.vaddr - seg.fileOffset);
  }
  return std::nullopt;
}
