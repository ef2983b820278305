// FatFile: finds the Mach-O header for an architecture in a mapped file, a
// fat file (big-endian table of slices) or a thin one of the host's byte
// order, checking the table and every slice against the file's size. Used
// by folioscan.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plinthar/HVArchitecture.h"

class FatFile {
 public:
  static constexpr std::uint32_t kFatMagic = 0xCAFEBABE;

  enum class Result { Found, NotFound, Malformed };

  explicit FatFile(std::span<const std::uint8_t> file) : file_(file) {}

  // On Found, `header` is the bytes from the chosen header to the end of its
  // slice (of the file, for a thin file). On Malformed, `error` says why.
  Result headerFor(const HVArchInfo& arch, std::span<const std::uint8_t>& header, std::string& error) const;

 private:
  std::span<const std::uint8_t> file_;
};
