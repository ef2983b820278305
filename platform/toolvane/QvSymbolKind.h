// The bits of a symbol's type word: the kind in the low 16 bits, then the
// scope bits (member, parameter, local) and the role bits (forward
// declaration, declaration, definition, reference). Queries carry a mask
// of the same bits.
#pragma once

#include <cstdint>

namespace QvKind {
inline constexpr std::uint32_t Typedef = 1, Class = 2, CxxClass = 4, Category = 8, Protocol = 16, Function = 32,
                               EnumConstant = 64, Variable = 128, Tag = 256, Macro = 512, InstanceMethod = 1024,
                               ClassMethod = 2048, CxxMethod = 4096, CxxMethod2 = 8192, CxxClassTemplate = 16384,
                               CxxFunctionTemplate = 32768;
inline constexpr std::uint32_t KindMask = 0xFFFF;
inline constexpr std::uint32_t Member = 0x80000, Parameter = 0x100000, Local = 0x200000, Always = 0x400000;
inline constexpr std::uint32_t ScopeMask = Member | Parameter | Local;
inline constexpr std::uint32_t ForwardDeclaration = 0x1000000, Declaration = 0x2000000, Definition = 0x4000000,
                               Reference = 0x8000000;
inline constexpr std::uint32_t RoleMask = ForwardDeclaration | Declaration | Definition | Reference;
// Relations for traverse:.
inline constexpr int Members = 2, EnclosingClass = 4, Superclass = 32;

// Whether a symbol of this type word answers a query of this mask: its kind
// and role are asked for, and so is its scope when it has one.
inline bool matches(std::uint32_t type, std::uint32_t mask) {
  const std::uint32_t scope = type & ScopeMask;
  if (scope && !(scope & mask)) return false;
  if (!(type & mask & KindMask) && !(scope & mask)) return false;
  if ((type & ForwardDeclaration) && !(mask & ForwardDeclaration)) return false;
  return (type & mask & RoleMask) != 0;
}
}  // namespace QvKind
