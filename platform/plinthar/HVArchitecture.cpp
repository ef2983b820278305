/*
 * Looks up processor architectures in one fixed table and picks the slice of a fat file that suits
 * a CPU. Lookups by name or by CPU type scan the table from the start, so its order decides which
 * entry wins. Slice choice uses the table only to learn a family's "all" subtype, then makes
 * passes over the slices from the closest match to looser ones. Results are pointers into the
 * table or indexes into the caller's slices; nothing is allocated.
 */
#include "plinthar/HVArchitecture.h"

#include <array>

namespace {

// The order matters. The first entry of a CPU type must be its family entry, and index 3 must stay
// aarch64, because named() refers to it by position. Of two names for one subtype the earlier is
// what forCPU() answers: "pentium", not "i586".
constexpr std::array<HVArchInfo, 19> kTable{{
    {"m68k", HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All, HVByteOrder::Big, "Motorola 68K family"},
    {"i386", HVCPUTypeX86, HVCPUSubtypeI386All, HVByteOrder::Little, "Intel 80x86"},
    {"x86_64", HVCPUTypeX86_64, HVCPUSubtypeX86_64All, HVByteOrder::Little, "Intel x86-64"},
    {"aarch64", HVCPUTypeARM64, HVCPUSubtypeARM64All, HVByteOrder::Little, "ARM 64-bit"},
    {"ppc", HVCPUTypePowerPC, HVCPUSubtypePowerPCAll, HVByteOrder::Big, "PowerPC"},
    {"ppc64", HVCPUTypePowerPC64, HVCPUSubtypePowerPCAll, HVByteOrder::Big, "PowerPC 64-bit"},
    {"sparc", HVCPUTypeSPARC, HVCPUSubtypeSPARCAll, HVByteOrder::Big, "SPARC"},
    {"hppa", HVCPUTypeHPPA, HVCPUSubtypeHPPAAll, HVByteOrder::Big, "HP-PA"},
    {"m68030", HVCPUTypeMC680x0, HVCPUSubtypeMC68030Only, HVByteOrder::Big, "Motorola 68030"},
    {"m68040", HVCPUTypeMC680x0, HVCPUSubtypeMC68040, HVByteOrder::Big, "Motorola 68040"},
    {"i486", HVCPUTypeX86, HVCPUSubtypeI486, HVByteOrder::Little, "Intel 80486"},
    {"i486SX", HVCPUTypeX86, HVCPUSubtypeI486SX, HVByteOrder::Little, "Intel 80486SX"},
    {"pentium", HVCPUTypeX86, HVCPUSubtypePentium, HVByteOrder::Little, "Intel Pentium"},
    {"i586", HVCPUTypeX86, HVCPUSubtypePentium, HVByteOrder::Little, "Intel 80586"},
    {"pentpro", HVCPUTypeX86, HVCPUSubtypePentiumPro, HVByteOrder::Little, "Intel Pentium Pro"},
    {"i686", HVCPUTypeX86, HVCPUSubtypePentiumPro, HVByteOrder::Little, "Intel Pentium Pro"},
    {"hppa7100LC", HVCPUTypeHPPA, HVCPUSubtypeHPPA7100LC, HVByteOrder::Big, "HP-PA 7100LC"},
    {"arm64", HVCPUTypeARM64, HVCPUSubtypeARM64All, HVByteOrder::Little, "ARM 64-bit"},
    {"arm", HVCPUTypeARM, 0, HVByteOrder::Little, "ARM"},
}};

// Drops the capability bits, so that subtypes differing only in them compare equal.
std::int32_t model(std::int32_t subtype) { return subtype & ~HVCPUSubtypeMask; }

const HVArchInfo* familyOf(std::int32_t cputype) {
  for (const HVArchInfo& a : kTable)
    if (a.cputype == cputype) return &a;  // the family entry comes first
  return nullptr;
}

// Families whose models are ordered, so that a newer processor runs the code
// of an older one. An x86 subtype is its generation in the low four bits and
// a variant above them (the 486SX is a 486).
bool hasOrderedModels(std::int32_t cputype) { return cputype == HVCPUTypeX86; }
// For example 0x84 (486SX) gives 4, the same as a 486, and 0x16 (Pentium Pro) gives 6.
std::int32_t generation(std::int32_t subtype) { return model(subtype) & 0x0f; }

}  // namespace

std::span<const HVArchInfo> HVArchInfo::all() { return kTable; }

// Either ARM 64-bit name gives the same entry, so callers may compare the pointers.
const HVArchInfo* HVArchInfo::named(std::string_view name) {
  for (const HVArchInfo& a : kTable)
    if (name == a.name) return a.cputype == HVCPUTypeARM64 ? &kTable[3] : &a;
  return nullptr;
}

const HVArchInfo* HVArchInfo::forCPU(std::int32_t cputype, std::int32_t cpusubtype) {
  for (const HVArchInfo& a : kTable)
    if (a.cputype == cputype && model(a.cpusubtype) == model(cpusubtype)) return &a;
  return familyOf(cputype);
}

const HVArchInfo* HVArchInfo::local() {
#if defined(__x86_64__)
  return named("x86_64");
#elif defined(__aarch64__)
  return named("aarch64");
#elif defined(__i386__)
  return named("i386");
#elif defined(__powerpc64__)
  return named("ppc64");
#elif defined(__powerpc__)
  return named("ppc");
#elif defined(__sparc__)
  return named("sparc");
#elif defined(__hppa__)
  return named("hppa");
#elif defined(__m68k__)
  return named("m68k");
#else
  return nullptr;
#endif
}

std::optional<std::size_t> HVFindBestFatArch(std::int32_t cputype, std::int32_t cpusubtype,
                                             std::span<const HVFatArch> slices) {
  const std::int32_t wanted = model(cpusubtype);
  const HVArchInfo* family = familyOf(cputype);
  // For a CPU type that is not in the table the wanted model counts as "all", so the last pass may
  // still pick one of its slices.
  const std::int32_t all = family ? model(family->cpusubtype) : wanted;

  for (std::size_t i = 0; i < slices.size(); ++i)
    if (slices[i].cputype == cputype && model(slices[i].cpusubtype) == wanted) return i;
  for (std::size_t i = 0; i < slices.size(); ++i)
    if (slices[i].cputype == cputype && model(slices[i].cpusubtype) == all) return i;

  std::optional<std::size_t> best;
  // Asked for a 486SX with slices for 486 and Pentium, this takes the 486: generation 4 is not
  // above 4, while 5 is. On a tie the earlier slice stays.
  if (hasOrderedModels(cputype) && wanted != all) {
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const std::int32_t g = generation(slices[i].cpusubtype);
      if (slices[i].cputype != cputype || g > generation(wanted)) continue;
      if (!best || g > generation(slices[*best].cpusubtype)) best = i;
    }
    return best;
  }
  // A specific model of an unordered family gets no substitute: a 68030 is not given a 68040
  // slice.
  if (wanted == all) {
    for (std::size_t i = 0; i < slices.size(); ++i) {
      if (slices[i].cputype != cputype) continue;
      if (!best || model(slices[i].cpusubtype) < model(slices[*best].cpusubtype)) best = i;
    }
  }
  return best;
}

std::optional<std::size_t> HVFindBestFatArchForLocal(std::span<const HVFatArch> slices) {
  const HVArchInfo* local = HVArchInfo::local();
  if (!local) return std::nullopt;
  return HVFindBestFatArch(local->cputype, local->cpusubtype, slices);
}
