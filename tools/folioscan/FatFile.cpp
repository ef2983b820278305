/*
 * Picks the bytes for one architecture in two stages: the magic number tells a fat file from a
 * thin one, then HVFindBestFatArch() chooses among the slices. The result is a view into the
 * caller's file bytes, not a copy, so those bytes must outlive it.
 */
#include "FatFile.h"

#include <vector>

#include "ByteReader.h"
#include "MachImage.h"

FatFile::Result FatFile::headerFor(const HVArchInfo& arch, std::span<const std::uint8_t>& header,
                                   std::string& error) const {
  if (file_.size() < 4) {
    error = "too short for a Mach-O or fat file";
    return Result::Malformed;
  }
  ByteReader big(file_, true);
  if (big.u32(0) == kFatMagic) {
    if (!big.has(0, 8)) {
      error = "fat header truncated";
      return Result::Malformed;
    }
    const std::uint32_t count = big.u32(4);
    // The product is taken in 64 bits because a large count would wrap in 32. Two entries need
    // bytes 8 to 47. Passing this test also bounds the allocation below by the file's size.
    if (!big.has(8, std::uint64_t(count) * 20)) {
      error = "fat table of " + std::to_string(count) + " entries lies past the end";
      return Result::Malformed;
    }
    std::vector<HVFatArch> slices(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t p = 8 + std::size_t(i) * 20;
      HVFatArch& s = slices[i];
      s.cputype = static_cast<std::int32_t>(big.u32(p));
      s.cpusubtype = static_cast<std::int32_t>(big.u32(p + 4));
      s.offset = big.u32(p + 8);
      s.size = big.u32(p + 12);
      s.align = big.u32(p + 16);
      // One bad slice refuses the whole file, even if another slice would have matched.
      if (!big.has(s.offset, s.size)) {
        error = "fat slice " + std::to_string(i) + " lies past the end";
        return Result::Malformed;
      }
    }
    auto best = HVFindBestFatArch(arch.cputype, arch.cpusubtype, slices);
    if (!best) return Result::NotFound;
    header = file_.subspan(slices[*best].offset, slices[*best].size);
    return Result::Found;
  }
  ByteReader host(file_, ByteReader::hostIsBigEndian());
  ByteReader foreign(file_, !ByteReader::hostIsBigEndian());
  if (host.u32(0) != MachImage::kMagic && foreign.u32(0) != MachImage::kMagic) {
    error = "not a Mach-O or fat file";
    return Result::Malformed;
  }
  if (file_.size() < MachImage::kHeaderSize) {
    error = "Mach-O header truncated";
    return Result::Malformed;
  }
  if (host.u32(0) == MachImage::kMagic) {
    // A thin file is treated as a table of one slice, so both kinds follow the same matching rule.
    HVFatArch thin;
    thin.cputype = static_cast<std::int32_t>(host.u32(4));
    thin.cpusubtype = static_cast<std::int32_t>(host.u32(8));
    thin.offset = 0;
    if (!HVFindBestFatArch(arch.cputype, arch.cpusubtype, std::span<const HVFatArch>(&thin, 1)))
      return Result::NotFound;
    header = file_;
    return Result::Found;
  }
  // A thin file of the other byte order is well formed but never matches.
  return Result::NotFound;
}
