// Interns every token text, file name and macro name of the engine so that
// equal texts share one handle. A handle is the text's offset in the
// concatenation of all chunks, which is also its offset in a written image.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace kestrun {

namespace detail {
struct Powers613 {
  static constexpr size_t Count = 64;
  uint32_t v[Count];
  constexpr Powers613() : v() {
    v[0] = 1;
    for (size_t i = 1; i < Count; ++i) v[i] = v[i - 1] * 613u;
  }
};
inline constexpr Powers613 powers613{};
}  // namespace detail

class StringTable {
 public:
  static constexpr uint32_t ChunkText = 8000;
  static constexpr uint32_t BucketCount = 1009;

  StringTable();
  // A table that will be given about expected texts: its index is made
  // large enough for them at once.
  explicit StringTable(size_t expected);
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The handle of text, interning it when new.
  uint32_t lookup(std::string_view text) { return lookup(text, hash(text)); }
  // The same with the text's hash already known (see HashScan). Inline:
  // the lexer calls it for nearly every token.
  [[gnu::always_inline]] uint32_t lookup(std::string_view text, uint32_t hash) {
    size_t slot = 0;
    const uint32_t handle = find(text, hash, slot);
    return handle != Absent ? handle : insert(text, hash, slot);
  }
  uint32_t lookup(const char* text, size_t length) { return lookup(std::string_view(text, length)); }
  // The NUL-terminated text of a handle made by this table.
  const char* text(uint32_t handle) const;
  uint32_t length(uint32_t handle) const;
  // Offset of an address inside the table's chunks, -1 for any other.
  int64_t string2offset(const char* address) const;
  // Every chunk's used bytes in chain order.
  void write(std::ostream& out) const;
  uint32_t usedBytes() const { return total_; }
  size_t sizeof_strings() const { return chunks_.size() * 8008; }
  size_t sizeof_buckets() const;
  size_t count() const { return count_; }

  static uint32_t hash(std::string_view text);
  // Equal bytes? Most texts are short words: compared here, a word at a
  // time, rather than through a library call.
  static bool sameBytes(const char* a, const char* b, size_t n) {
    uint64_t x, y;
    for (; n >= 8; n -= 8, a += 8, b += 8) {
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    if (n >= 4) {
      uint32_t u, v;
      std::memcpy(&u, a, 4);
      std::memcpy(&v, b, 4);
      if (u != v) return false;
      n -= 4, a += 4, b += 4;
    }
    for (; n > 0; --n)
      if (*a++ != *b++) return false;
    return true;
  }
  // hash() of a text computed while it is scanned: step() for each byte,
  // then value() with the length.
  struct HashScan {
    static constexpr uint32_t K1 = 613u, K2 = K1 * K1, K3 = K2 * K1, K4 = K3 * K1;
    static uint32_t v(unsigned char c) { return uint32_t(int32_t(static_cast<signed char>(c))); }
    uint32_t sum = 0;
    void step(char c) { sum = sum * K1 + v(static_cast<unsigned char>(c)); }
    // Four bytes at once: the multiplications do not wait on each other.
    void step4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
      sum = sum * K4 + v(a) * K3 + v(b) * K2 + v(c) * K1 + v(d);
    }
    uint32_t value(size_t length) const { return uint32_t(length) * power613(length) + sum; }
  };
  // 613 to the n, modulo 2^32.
  static uint32_t power613(size_t n);

 private:
  // No handle is this.
  static constexpr uint32_t Absent = UINT32_MAX;
  // The handle of text, or Absent with slot set to where insert enters it.
  uint32_t find(std::string_view text, uint32_t hash, size_t& slot) const {
    const size_t mask = slotCount_ - 1;
    const uint32_t lengthPlus1 = uint32_t(text.size()) + 1;
    for (size_t i = slotIndex(hash, mask);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.lengthPlus1) {
        slot = i;
        return Absent;
      }
      if (s.hash == hash && s.lengthPlus1 == lengthPlus1) {
        const Chunk& c = chunkOf(s.handle);
        if (sameBytes(c.data.get() + (s.handle - c.start), text.data(), text.size())) return s.handle;
      }
    }
  }
  // Interns text, which find answered Absent for, at the slot it gave
  // (nothing may be interned between the two).
  uint32_t insert(std::string_view text, uint32_t hash, size_t slot);
  struct Chunk {
    uint32_t start;  // offset of its first byte
    uint32_t used;
    uint32_t capacity;
    std::unique_ptr<char[]> data;
  };
  // 12 bytes, so that the index stays small enough to be cached. All
  // zero is an empty slot (see emptySlots).
  struct Slot {
    uint32_t handle;
    uint32_t hash;
    uint32_t lengthPlus1;  // 0: an empty slot
  };
  // The high bits of a Fibonacci product spread the text hash over the slots.
  static size_t slotIndex(uint32_t h, size_t mask) {
    return size_t((uint64_t(h) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
  }
  static std::unique_ptr<Slot[]> emptySlots(size_t count);
  Chunk& newChunk(uint32_t need);
  void addPages();
  const Chunk& chunkOf(uint32_t handle) const {
    if (handle >= chunks_.back().start) [[likely]] return chunks_.back();
    // From the chunk of the handle's page, a step or two on.
    size_t i = pageChunk_[handle >> PageShift];
    while (i + 1 < chunks_.size() && chunks_[i + 1].start <= handle) ++i;
    return chunks_[i];
  }
  void grow();

  std::vector<Chunk> chunks_;
  uint32_t total_ = 0;
  // The chunk holding the first byte of each 4096-byte page of handles:
  // a handle's chunk is found with a step or two from there.
  static constexpr unsigned PageShift = 12;
  std::vector<uint32_t> pageChunk_;
  uint32_t pagesEnd_ = 0;  // the handles pageChunk_ covers
  // Open addressing index over the texts; the bucket layout of the image
  // format only matters for sizeof_buckets, which recomputes it.
  size_t slotCount_;  // a power of two
  std::unique_ptr<Slot[]> slots_;
  size_t count_ = 0;
};

inline uint32_t StringTable::power613(size_t n) {
  constexpr size_t count = detail::Powers613::Count;
  if (n < count) return detail::powers613.v[n];
  uint32_t p = detail::powers613.v[count - 1];
  for (size_t i = count - 1; i < n; ++i) p *= 613u;
  return p;
}

}  // namespace kestrun
