// The records of a precompiled-header image as they lie in the file, in the
// host's byte order once read: the 140-byte header, macro/declaration/method
// records, header records, #ifndef records and the fat wrapper. Shared by
// the writer (PrecompWriter) and the reader (Precomp).
#pragma once

#include <cstdint>

namespace kestrun {

namespace precomp {

constexpr uint32_t Magic = 0xdeaddeaf;
constexpr uint32_t Version = 11;
constexpr uint32_t SwappedMagic = 0xafdeadde;
constexpr uint32_t SwappedVersion = 0x0b000000;
constexpr uint32_t FatMagic = 0xcafebabe;
constexpr uint32_t HeaderSize = 140;

}  // namespace precomp

// A half-open range of file offsets.
struct PrecompSection {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t size() const { return end - start; }
};

struct PrecompHeader {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t any_mustKeep = 0;
  uint32_t buildtime = 0;
  uint32_t buildDirectory = 0;
  PrecompSection strings, paths, tokens, entryMacros, entryMacroTokens, exitMacros, exitMacroTokens, decls, tags,
      methods, headers, gens, uniqueIdentifiers, ifdefsNotTaken, ifndefsTaken;

  static constexpr int SectionCount = 15;
  PrecompSection* sections() { return &strings; }
  const PrecompSection* sections() const { return &strings; }
};
static_assert(sizeof(PrecompHeader) == precomp::HeaderSize);

// Macro, declaration, tag and method record. The fourth word is a macro's
// parameter count (signed low 24 bits) and referenced flag (top byte), a
// declaration's kind and mustKeep bytes (bytes 12 and 13 as they lie in the
// file), or a method's class name.
struct PDef {
  uint32_t name = 0;
  uint32_t firstToken = 0;
  uint32_t lastToken = 0;
  uint32_t kind = 0;

  int nParams() const { return int32_t(kind << 8) >> 8; }
  bool referenced() const { return ((kind >> 24) & 1) != 0; }
  bool variadic() const { return ((kind >> 25) & 1) != 0; }
  static uint32_t macroKind(int nParams, bool referenced, bool variadic = false) {
    return (uint32_t(nParams) & 0xffffff) | (referenced ? 0x01000000u : 0u) | (variadic ? 0x02000000u : 0u);
  }
  // Bytes 12 and 13 of a declaration or tag record.
  uint8_t body() const { return reinterpret_cast<const uint8_t*>(&kind)[0]; }
  uint8_t mustKeep() const { return reinterpret_cast<const uint8_t*>(&kind)[1]; }
  void setDeclBytes(uint8_t k, uint8_t keep) {
    auto* b = reinterpret_cast<uint8_t*>(&kind);
    b[0] = k;
    b[1] = keep;
    b[2] = b[3] = 0;
  }
};
static_assert(sizeof(PDef) == 16);

// One header file that was read.
struct HDef {
  uint32_t userPath = 0;
  uint32_t extendedPath = 0;
  uint32_t absolutePath = 0;
  uint32_t firstToken = 0;
  uint32_t lastToken = 0;
  uint32_t firstGen = 0;
  uint32_t endGen = 0;
  uint32_t ifndef = 0;
  uint32_t modtime = 0;
  uint32_t inode = 0;
  uint16_t device = 0;
  uint16_t zero = 0;
  int16_t level = 0;
  uint8_t sys = 0;
  uint8_t import = 0;
};
static_assert(sizeof(HDef) == 48);

// An #ifndef clause taken whose macro was defined later.
struct IDef {
  uint32_t name = 0;
  uint32_t firstToken = 0;
  uint32_t lastToken = 0;
  uint32_t macrosStart = 0;
  uint32_t macrosEnd = 0;
  uint32_t header = 0;
  uint32_t ifndefLine = 0;
  uint32_t endifLine = 0;
};
static_assert(sizeof(IDef) == 32);

struct FatArch {
  uint32_t cputype = 0;
  uint32_t cpusubtype = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t align = 0;
};
static_assert(sizeof(FatArch) == 20);

}  // namespace kestrun
