// Writes small Mach-O files byte by byte for folioscan's tests: thin images
// of either byte order and fat files around them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// A section is only described: its address and size go into the header, but no contents are
// written for it.
struct Section {
  std::string name;
  std::uint32_t addr;
  std::uint32_t size;
};

struct Symbol {
  std::string name;
  std::uint8_t type;
  std::uint32_t value;
  std::uint8_t sect = 1;
};

// What thin writes, in the order given here; nothing is sorted or checked. Without withSymtab the
// command and the strings are left out, but symbol entries are still written, so symbols should
// then be empty.
struct Image {
  std::int32_t cputype;
  std::int32_t cpusubtype;
  std::vector<std::vector<Section>> segments;  // one segment command each
  bool withSymtab = true;
  std::vector<Symbol> symbols;
  bool bigEndian = false;
};

// The bytes and where the fields that tests damage lie.
struct Built {
  std::string bytes;
  // The header is seven 32-bit fields, so the first load command is at 28.
  std::size_t firstCommand = 28;
  // Stays 0 when the image has no symbol-table command.
  std::size_t symtabCommand = 0;
};

// Appends fields to out in one byte order, fixed at construction.
class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  void u32(std::uint32_t v) {
    // Big-endian shifts by 24, 16, 8, 0 and little-endian the other way round: 0xFEEDFACE becomes
    // FE ED FA CE or CE FA ED FE.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(big_ ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff);
  }
  void u16(std::uint16_t v) {
    out += static_cast<char>(big_ ? v >> 8 : v & 0xff);
    out += static_cast<char>(big_ ? v & 0xff : v >> 8);
  }
  void u8(std::uint8_t v) { out += static_cast<char>(v); }
  // Names fill exactly 16 bytes: longer ones are cut, shorter ones padded with NULs. A name of 16
  // characters has no NUL after it.
  void name16(const std::string& s) {
    std::string n = s.substr(0, 16);
    n.resize(16, '\0');
    out += n;
  }
  std::string out;

 private:
  bool big_;
};

// Overwrites four bytes in place, so later offsets stay right as long as at + 4 is within the
// string. The byte order must be that of the patched header, not of the host.
inline void patch32(std::string& bytes, std::size_t at, std::uint32_t v, bool big = false) {
  Writer w(big);
  w.u32(v);
  bytes.replace(at, 4, w.out);
}

// Sizes are added up first, since the header and the symbol-table command hold counts and offsets
// of what follows them. The layout is header, commands, symbol entries, strings.
inline Built thin(const Image& image) {
  const std::uint32_t segSize = 56, sectSize = 68;
  std::uint32_t cmdsSize = 0, ncmds = 0;
  for (const auto& seg : image.segments) {
    cmdsSize += segSize + sectSize * static_cast<std::uint32_t>(seg.size());
    ++ncmds;
  }
  if (image.withSymtab) {
    cmdsSize += 24;
    ++ncmds;
  }
  // Index 0 is an empty name, so the first symbol's name starts at 1. After "_helper" with its NUL
  // the next one starts at 9.
  std::string strings(1, '\0');
  std::vector<std::uint32_t> strx;
  for (const auto& s : image.symbols) {
    strx.push_back(static_cast<std::uint32_t>(strings.size()));
    strings += s.name + '\0';
  }
  // Two segments of one section each take 2 x 124 bytes and the symbol-table command 24, so
  // symbols start at 28 + 272 = 300. Nine entries of 12 bytes put the strings at 408.
  const std::uint32_t symoff = 28 + cmdsSize;
  const std::uint32_t stroff = symoff + 12 * static_cast<std::uint32_t>(image.symbols.size());

  Built built;
  Writer w(image.bigEndian);
  w.u32(0xFEEDFACE);
  w.u32(static_cast<std::uint32_t>(image.cputype));
  w.u32(static_cast<std::uint32_t>(image.cpusubtype));
  w.u32(2);  // executable
  w.u32(ncmds);
  w.u32(cmdsSize);
  w.u32(0);
  for (const auto& seg : image.segments) {
    w.u32(1);
    w.u32(segSize + sectSize * static_cast<std::uint32_t>(seg.size()));
    w.name16("__TEXT");
    for (int i = 0; i < 6; ++i) w.u32(0);  // vmaddr, vmsize, fileoff, filesize, maxprot, initprot
    w.u32(static_cast<std::uint32_t>(seg.size()));
    w.u32(0);
    for (const auto& sect : seg) {
      w.name16(sect.name);
      w.name16("__TEXT");
      w.u32(sect.addr);
      w.u32(sect.size);
      for (int i = 0; i < 7; ++i) w.u32(0);
    }
  }
  if (image.withSymtab) {
    built.symtabCommand = w.out.size();
    w.u32(2);
    w.u32(24);
    w.u32(symoff);
    w.u32(static_cast<std::uint32_t>(image.symbols.size()));
    w.u32(stroff);
    w.u32(static_cast<std::uint32_t>(strings.size()));
  }
  for (std::size_t i = 0; i < image.symbols.size(); ++i) {
    w.u32(strx[i]);
    w.u8(image.symbols[i].type);
    w.u8(image.symbols[i].sect);
    w.u16(0);
    w.u32(image.symbols[i].value);
  }
  if (image.withSymtab) w.out += strings;
  built.bytes = w.out;
  return built;
}

// A fat file holding the images in order, each slice aligned to 4096 bytes.
inline std::string fat(const std::vector<Image>& images) {
  std::vector<std::string> slices;
  for (const auto& image : images) slices.push_back(thin(image).bytes);
  // The fat header and table are big-endian whatever the slices are.
  Writer w(true);
  w.u32(0xCAFEBABE);
  w.u32(static_cast<std::uint32_t>(images.size()));
  // The first slice starts here, so the table must end before it: 8 + 20 bytes an image leaves
  // room for 204.
  std::uint32_t offset = 4096;
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < images.size(); ++i) {
    offsets.push_back(offset);
    w.u32(static_cast<std::uint32_t>(images[i].cputype));
    w.u32(static_cast<std::uint32_t>(images[i].cpusubtype));
    w.u32(offset);
    w.u32(static_cast<std::uint32_t>(slices[i].size()));
    // The alignment as a power of two: 2^12 = 4096.
    w.u32(12);
    // Rounds up to whole 4096-byte blocks: a slice of 192 bytes moves the offset from 4096 to
    // 8192.
    offset += (static_cast<std::uint32_t>(slices[i].size()) + 4095) / 4096 * 4096;
  }
  std::string out = w.out;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    // Fills the gap before each slice with zeros; nothing is added after the last one.
    out.resize(offsets[i], '\0');
    out += slices[i];
  }
  return out;
}

}  // namespace fixture
