/*
 * Parses one Mach-O header in a single pass over its load commands, then reads the symbols.
 * Sections are collected during the walk, while the symbol-table command only leaves its offsets
 * behind, to be checked and used once the walk is over. Each range is tested with
 * ByteReader::has() before it is read, since the reads themselves check nothing. After Malformed
 * the two lists may be partly filled and should not be used.
 */
#include "MachImage.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"

namespace {

constexpr std::uint32_t kSegmentCommand = 1;
constexpr std::uint32_t kSymtabCommand = 2;
constexpr std::uint32_t kSegmentCommandSize = 56;
// Two 16-byte names and nine 32-bit words: 32 + 36 = 68.
constexpr std::uint32_t kSectionSize = 68;
constexpr std::uint32_t kSymtabCommandSize = 24;
constexpr std::uint32_t kNlistSize = 12;
constexpr std::uint8_t kTypeMask = 0x0E;

std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

MachImage::Result MachImage::read(std::span<const std::uint8_t> bytes, std::string& error) {
  sections_.clear();
  symbols_.clear();
  if (bytes.size() < kHeaderSize) {
    error = "header truncated";
    return Result::Malformed;
  }
  const bool hostBig = ByteReader::hostIsBigEndian();
  bool big = hostBig;
  // The magic number reveals the byte order: if it does not read correctly in the host's order,
  // the other one is tried.
  if (ByteReader(bytes, big).u32(0) != kMagic) {
    big = !big;
    if (ByteReader(bytes, big).u32(0) != kMagic) {
      error = "no Mach-O header";
      return Result::Malformed;
    }
  }
  ByteReader r(bytes, big);
  const std::uint32_t ncmds = r.u32(16);

  bool haveSymtab = false;
  std::uint32_t symoff = 0, nsyms = 0, stroff = 0, strsize = 0;
  std::uint64_t at = kHeaderSize;
  for (std::uint32_t i = 0; i < ncmds; ++i) {
    if (!r.has(at, 8)) {
      error = "load command " + std::to_string(i) + " lies past the end";
      return Result::Malformed;
    }
    const std::uint32_t cmd = r.u32(at);
    const std::uint32_t cmdsize = r.u32(at + 4);
    // A size below 8 cannot hold the command's own two words, and a size of 0 would keep the walk
    // on the same command.
    if (cmdsize < 8 || !r.has(at, cmdsize)) {
      error = "load command " + std::to_string(i) + " has a bad size (" + std::to_string(cmdsize) + ")";
      return Result::Malformed;
    }
    if (cmd == kSegmentCommand) {
      if (cmdsize < kSegmentCommandSize) {
        error = "segment command " + std::to_string(i) + " is too short";
        return Result::Malformed;
      }
      const std::uint32_t nsects = r.u32(at + 48);
      // The subtraction cannot wrap after the check above. A cmdsize of 192 leaves 136 bytes, room
      // for two sections; a count of three needs 204 and is refused.
      if (std::uint64_t(nsects) * kSectionSize > cmdsize - kSegmentCommandSize) {
        error = "segment command " + std::to_string(i) + " holds more sections than its size";
        return Result::Malformed;
      }
      // Sections beyond kMaxSections are left out without an error.
      for (std::uint32_t s = 0; s < nsects && sections_.size() < kMaxSections; ++s) {
        const std::size_t p = at + kSegmentCommandSize + std::size_t(s) * kSectionSize;
        MachSection sec;
        std::memcpy(sec.sectname, r.at(p), 16);
        std::memcpy(sec.segname, r.at(p + 16), 16);
        std::uint32_t* fields[] = {&sec.addr,   &sec.size,  &sec.offset,    &sec.align,    &sec.reloff,
                                   &sec.nreloc, &sec.flags, &sec.reserved1, &sec.reserved2};
        for (std::size_t f = 0; f < std::size(fields); ++f) *fields[f] = r.u32(p + 32 + 4 * f);
        sections_.push_back(sec);
      }
    } else if (cmd == kSymtabCommand) {
      if (cmdsize < kSymtabCommandSize) {
        error = "symbol-table command " + std::to_string(i) + " is too short";
        return Result::Malformed;
      }
      // If there are several symbol-table commands, the last one counts.
      haveSymtab = true;
      symoff = r.u32(at + 8);
      nsyms = r.u32(at + 12);
      stroff = r.u32(at + 16);
      strsize = r.u32(at + 20);
    }
    at += cmdsize;
  }
  // Sections with equal addresses keep their file order. After the sort, an index into the list no
  // longer gives a section's place in the file.
  std::stable_sort(sections_.begin(), sections_.end(),
                   [](const MachSection& a, const MachSection& b) { return a.addr < b.addr; });
  // The sections are complete at this point, so a caller can use them without symbols.
  if (!haveSymtab) return Result::NoSymbolTable;

  if (!r.has(symoff, std::uint64_t(nsyms) * kNlistSize)) {
    error = "symbol table at " + hex(symoff) + " lies past the end";
    return Result::Malformed;
  }
  if (!r.has(stroff, strsize)) {
    error = "string table at " + hex(stroff) + " lies past the end";
    return Result::Malformed;
  }
  for (std::uint32_t i = 0; i < nsyms; ++i) {
    const std::size_t p = symoff + std::size_t(i) * kNlistSize;
    MachSymbol sym;
    sym.type = r.u8(p + 4);
    // Only entries with all three mask bits set are kept: 0x0F passes, 0x01 does not. The others
    // are skipped before their string offset is checked.
    if ((sym.type & kTypeMask) != kTypeMask) continue;
    const std::uint32_t strx = r.u32(p);
    // Offset 0 is allowed with an empty string table and gives an empty name, because strnlen()
    // below then has a limit of 0 and reads nothing.
    if (strx >= strsize && !(strx == 0 && strsize == 0)) {
      error = "symbol " + std::to_string(i) + " names a string past the string table";
      return Result::Malformed;
    }
    const char* name = reinterpret_cast<const char*>(r.at(stroff + strx));
    // A name with no closing NUL stops at the end of the table: with strsize 10 and strx 7 it has
    // at most 3 bytes.
    sym.name.assign(name, strnlen(name, strsize - strx));
    sym.sect = r.u8(p + 5);
    sym.desc = r.u16(p + 6);
    sym.value = r.u32(p + 8);
    symbols_.push_back(std::move(sym));
  }
  // Symbols that share a value stay in the order of the symbol table.
  std::stable_sort(symbols_.begin(), symbols_.end(),
                   [](const MachSymbol& a, const MachSymbol& b) { return a.value < b.value; });
  return Result::Ok;
}
