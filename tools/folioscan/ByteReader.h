// ByteReader: bounds-checked reads of 32-bit and 16-bit words of a chosen
// byte order from a byte span. Used by folioscan's file readers.
#pragma once

#include <cstdint>
#include <span>

class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

  std::size_t size() const { return bytes_.size(); }
  // Whether `length` bytes from `offset` lie inside the span (without overflow).
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Callers check has() first.
  std::uint32_t u32(std::size_t offset) const {
    const std::uint8_t* p = bytes_.data() + offset;
    return big_ ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
                : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }
  std::uint16_t u16(std::size_t offset) const {
    const std::uint8_t* p = bytes_.data() + offset;
    return big_ ? std::uint16_t((p[0] << 8) | p[1]) : std::uint16_t((p[1] << 8) | p[0]);
  }
  std::uint8_t u8(std::size_t offset) const { return bytes_[offset]; }
  const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }

  static bool hostIsBigEndian() {
    const std::uint16_t probe = 1;
    return *reinterpret_cast<const std::uint8_t*>(&probe) == 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_;
};
