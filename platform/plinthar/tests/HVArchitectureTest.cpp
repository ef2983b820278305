/*
 * Checks the architecture table and the choice of a slice from a multi-architecture file. Lookups
 * by name and by CPU numbers are compared with known entries, and the table is also walked to see
 * that its numbers lead back to themselves. The slice tests pass small lists and expect an index
 * into the list or no result. Checks on the local machine adapt to the host they run on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plinthar/HVArchitecture.h"

TEST(HVArchitecture, LookupByName) {
  struct Case {
    const char* name;
    std::int32_t cputype;
    std::int32_t subtype;
    HVByteOrder order;
  };
  const Case cases[] = {
      {"m68k", HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All, HVByteOrder::Big},
      {"i386", HVCPUTypeX86, HVCPUSubtypeI386All, HVByteOrder::Little},
      {"x86_64", HVCPUTypeX86_64, HVCPUSubtypeX86_64All, HVByteOrder::Little},
      {"aarch64", HVCPUTypeARM64, HVCPUSubtypeARM64All, HVByteOrder::Little},
      {"ppc", HVCPUTypePowerPC, HVCPUSubtypePowerPCAll, HVByteOrder::Big},
      {"sparc", HVCPUTypeSPARC, HVCPUSubtypeSPARCAll, HVByteOrder::Big},
      {"hppa", HVCPUTypeHPPA, HVCPUSubtypeHPPAAll, HVByteOrder::Big},
      {"m68040", HVCPUTypeMC680x0, HVCPUSubtypeMC68040, HVByteOrder::Big},
      {"i486", HVCPUTypeX86, HVCPUSubtypeI486, HVByteOrder::Little},
  };
  for (const Case& c : cases) {
    const HVArchInfo* a = HVArchInfo::named(c.name);
    // A fatal assertion, because the lines after it dereference the pointer.
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_STREQ(a->name, c.name);
    EXPECT_EQ(a->cputype, c.cputype) << c.name;
    EXPECT_EQ(a->cpusubtype, c.subtype) << c.name;
    EXPECT_EQ(a->byteOrder, c.order) << c.name;
  }
  // An alias leads to the entry under its main name, so the name returned can differ from the one
  // asked for.
  EXPECT_STREQ(HVArchInfo::named("arm64")->name, "aarch64");
  EXPECT_EQ(HVArchInfo::named("vax"), nullptr);
  EXPECT_EQ(HVArchInfo::named(""), nullptr);
  EXPECT_EQ(HVArchInfo::named("I386"), nullptr);  // names are case-sensitive
}

TEST(HVArchitecture, LookupByCPU) {
  EXPECT_STREQ(HVArchInfo::forCPU(HVCPUTypeX86, HVCPUSubtypeI386All)->name, "i386");
  EXPECT_STREQ(HVArchInfo::forCPU(HVCPUTypeX86, HVCPUSubtypeI486)->name, "i486");
  EXPECT_STREQ(HVArchInfo::forCPU(HVCPUTypeMC680x0, HVCPUSubtypeMC68040)->name, "m68040");
  // Capability bits in the subtype's top byte do not matter.
  EXPECT_STREQ(HVArchInfo::forCPU(HVCPUTypeX86_64, HVCPUSubtypeX86_64All | HVCPUSubtypeMask)->name, "x86_64");
  // An unknown model falls back to its family; an unknown CPU type to nothing.
  EXPECT_STREQ(HVArchInfo::forCPU(HVCPUTypeMC680x0, 77)->name, "m68k");
  EXPECT_EQ(HVArchInfo::forCPU(99, 0), nullptr);
  // Every entry is found again by its own numbers as itself or an alias of it.
  for (const HVArchInfo& a : HVArchInfo::all()) {
    // Only the numbers are compared, not the names: entries that share a type and subtype cannot
    // be told apart by them, and the lookup may return either.
    const HVArchInfo* b = HVArchInfo::forCPU(a.cputype, a.cpusubtype);
    ASSERT_NE(b, nullptr) << a.name;
    EXPECT_EQ(b->cputype, a.cputype);
    EXPECT_EQ(b->cpusubtype, a.cpusubtype);
  }
}

TEST(HVArchitecture, LocalArchitectureIsTheHost) {
  const HVArchInfo* local = HVArchInfo::local();
#if defined(__x86_64__)
  ASSERT_NE(local, nullptr);
  EXPECT_STREQ(local->name, "x86_64");
#elif defined(__aarch64__)
  ASSERT_NE(local, nullptr);
  EXPECT_STREQ(local->name, "aarch64");
#endif
  // On hosts other than the two above, a null result is accepted and the byte order is left
  // unchecked.
  if (local) {
    const std::uint16_t one = 1;
    // The value 1 is stored as bytes 01 00 on a little-endian host and 00 01 on a big-endian one,
    // so the first byte tells the order without relying on the table under test.
    const bool little = *reinterpret_cast<const unsigned char*>(&one) == 1;
    EXPECT_EQ(local->byteOrder, little ? HVByteOrder::Little : HVByteOrder::Big);
  }
}

TEST(HVArchitecture, BestFatSlice) {
  const HVFatArch m68k{HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All, 0x1000, 10, 12};
  const HVFatArch m68040{HVCPUTypeMC680x0, HVCPUSubtypeMC68040, 0x2000, 10, 12};
  const HVFatArch i386{HVCPUTypeX86, HVCPUSubtypeI386All, 0x3000, 10, 12};
  const HVFatArch i486{HVCPUTypeX86, HVCPUSubtypeI486, 0x4000, 10, 12};
  const HVFatArch pentium{HVCPUTypeX86, HVCPUSubtypePentium, 0x5000, 10, 12};
  const HVFatArch x64{HVCPUTypeX86_64, HVCPUSubtypeX86_64All, 0x6000, 10, 12};
  const HVFatArch arm64{HVCPUTypeARM64, HVCPUSubtypeARM64All, 0x7000, 10, 12};

  struct Case {
    const char* what;
    std::vector<HVFatArch> slices;
    std::int32_t cputype, subtype;
    // The expected position in slices, not a subtype; nullopt means that no slice can run.
    std::optional<std::size_t> want;
  };
  // Several lists put the wanted slice second, so taking the first of the right family would fail.
  // With {pentium, i486}, a Pentium Pro takes index 0, the newest model not above it. A 486SX
  // takes index 1, as pentium is too new, and a request for all i386 also takes 1, the older
  // model.
  const Case cases[] = {
      {"exact model beats family", {m68k, m68040}, HVCPUTypeMC680x0, HVCPUSubtypeMC68040, 1},
      {"family slice for a model", {m68040, m68k}, HVCPUTypeMC680x0, HVCPUSubtypeMC68030Only, 1},
      {"68040 code does not run on a 68030", {m68040}, HVCPUTypeMC680x0, HVCPUSubtypeMC68030Only, std::nullopt},
      {"asking for all takes the oldest model", {m68040}, HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All, 0},
      {"newest x86 not above the one asked", {pentium, i486}, HVCPUTypeX86, HVCPUSubtypePentiumPro, 0},
      {"486SX runs 486 code, not pentium", {pentium, i486}, HVCPUTypeX86, HVCPUSubtypeI486SX, 1},
      {"i386 all with only models", {pentium, i486}, HVCPUTypeX86, HVCPUSubtypeI386All, 1},
      {"i386 slice among others", {m68k, i386, x64}, HVCPUTypeX86, HVCPUSubtypeI386All, 1},
      {"x86_64 never takes i386", {i386, i486}, HVCPUTypeX86_64, HVCPUSubtypeX86_64All, std::nullopt},
      {"capability bits ignored", {m68k, {HVCPUTypeX86_64, HVCPUSubtypeX86_64All | HVCPUSubtypeMask, 0, 0, 0}},
       HVCPUTypeX86_64, HVCPUSubtypeX86_64All, 1},
      {"no slices", {}, HVCPUTypeX86, HVCPUSubtypeI386All, std::nullopt},
      {"other family only", {arm64}, HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HVFindBestFatArch(c.cputype, c.subtype, c.slices), c.want) << c.what;

  const std::vector<HVFatArch> universal{m68k, i386, x64, arm64};
  const HVArchInfo* local = HVArchInfo::local();
  // The list has slices only for these two 64-bit families, so other hosts skip the check.
  if (local && (local->cputype == HVCPUTypeX86_64 || local->cputype == HVCPUTypeARM64)) {
    auto best = HVFindBestFatArchForLocal(universal);
    ASSERT_TRUE(best);
    // The index should be 2 on an x86_64 host and 3 on an ARM64 one; comparing CPU types covers
    // both.
    EXPECT_EQ(universal[*best].cputype, local->cputype);
    // Neither remaining slice fits a 64-bit host: x86_64 does not fall back to i386 here.
    EXPECT_FALSE(HVFindBestFatArchForLocal(std::vector<HVFatArch>{m68k, i386}));
  }
}
