// HVArchitecture: the table of processor architectures the suite knows by
// name and by Mach-O CPU type and subtype, the host's own entry, and the
// choice of the best slice of a fat file. Used by the build options
// (architecture names), kestrun, cpusift and folioscan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class HVByteOrder { Little, Big };

// Mach-O CPU types. A 64-bit type is its 32-bit family with the ABI bit set.
inline constexpr std::int32_t HVCPUArchABI64 = 0x01000000;
inline constexpr std::int32_t HVCPUTypeAny = -1;
inline constexpr std::int32_t HVCPUTypeMC680x0 = 6;
inline constexpr std::int32_t HVCPUTypeX86 = 7;
inline constexpr std::int32_t HVCPUTypeX86_64 = HVCPUTypeX86 | HVCPUArchABI64;
inline constexpr std::int32_t HVCPUTypeHPPA = 11;
inline constexpr std::int32_t HVCPUTypeARM = 12;
inline constexpr std::int32_t HVCPUTypeARM64 = HVCPUTypeARM | HVCPUArchABI64;
inline constexpr std::int32_t HVCPUTypeSPARC = 14;
inline constexpr std::int32_t HVCPUTypePowerPC = 18;
inline constexpr std::int32_t HVCPUTypePowerPC64 = HVCPUTypePowerPC | HVCPUArchABI64;

// Subtypes; the top byte of a subtype holds capability bits that are ignored
// when subtypes are compared.
inline constexpr std::int32_t HVCPUSubtypeMask = static_cast<std::int32_t>(0xff000000u);
inline constexpr std::int32_t HVCPUSubtypeMC680x0All = 1;
inline constexpr std::int32_t HVCPUSubtypeMC68040 = 2;
inline constexpr std::int32_t HVCPUSubtypeMC68030Only = 3;
inline constexpr std::int32_t HVCPUSubtypeI386All = 3;
inline constexpr std::int32_t HVCPUSubtypeI486 = 4;
inline constexpr std::int32_t HVCPUSubtypeI486SX = 0x84;
inline constexpr std::int32_t HVCPUSubtypePentium = 5;
inline constexpr std::int32_t HVCPUSubtypePentiumPro = 0x16;
inline constexpr std::int32_t HVCPUSubtypeX86_64All = 3;
inline constexpr std::int32_t HVCPUSubtypeHPPAAll = 0;
inline constexpr std::int32_t HVCPUSubtypeHPPA7100LC = 1;
inline constexpr std::int32_t HVCPUSubtypeSPARCAll = 0;
inline constexpr std::int32_t HVCPUSubtypePowerPCAll = 0;
inline constexpr std::int32_t HVCPUSubtypeARM64All = 0;

struct HVArchInfo {
  const char* name;  // "m68k", "i386", "x86_64", "aarch64"...
  std::int32_t cputype;
  std::int32_t cpusubtype;
  HVByteOrder byteOrder;
  const char* description;  // "Intel 80x86"...

  // Every known architecture; the family entries (subtype "all") come first,
  // then the specific models.
  static std::span<const HVArchInfo> all();
  // The entry of that name (exact, case-sensitive; "arm64" is also accepted
  // for aarch64); nullptr for an unknown name.
  static const HVArchInfo* named(std::string_view name);
  // The entry for a CPU type and subtype (capability bits ignored); when the
  // subtype is not known, the family entry of that CPU type; nullptr when the
  // CPU type is unknown.
  static const HVArchInfo* forCPU(std::int32_t cputype, std::int32_t cpusubtype);
  // The architecture this program runs on; nullptr on a host the table does
  // not know.
  static const HVArchInfo* local();
};

// One entry of a fat file's table, in host byte order.
struct HVFatArch {
  std::int32_t cputype = 0;
  std::int32_t cpusubtype = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t align = 0;
};

// The index of the slice that best runs code of the given CPU type and
// subtype: the same type and subtype; else the family's "all" slice; else,
// for families whose models are ordered (i386), the highest model not above
// the one asked for; else, when "all" was asked for, the lowest model of the
// family. Slices of another CPU type never match. None when nothing fits.
std::optional<std::size_t> HVFindBestFatArch(std::int32_t cputype, std::int32_t cpusubtype,
                                             std::span<const HVFatArch> slices);
// The same for the local architecture; none on an unknown host.
std::optional<std::size_t> HVFindBestFatArchForLocal(std::span<const HVFatArch> slices);
