// Interns every token text, file name and macro name of the engine so that
// equal texts share one handle. A handle is the text's offset in the
// concatenation of all chunks, which is also its offset in a written image.
#pragma once

#include <cstdint>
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
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The handle of text, interning it when new.
  uint32_t lookup(std::string_view text) { return lookup(text, hash(text)); }
  // The same with the text's hash already known (see HashScan).
  uint32_t lookup(std::string_view text, uint32_t hash);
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
  struct Chunk {
    uint32_t start;  // offset of its first byte
    uint32_t used;
    uint32_t capacity;
    std::unique_ptr<char[]> data;
  };
  // 12 bytes, so that the index stays small enough to be cached.
  struct Slot {
    uint32_t handle;
    uint32_t hash;
    uint32_t lengthPlus1 = 0;  // 0: an empty slot
  };
  uint32_t append(std::string_view text);
  // A text the index does not hold, entered at slot i.
  uint32_t insert(std::string_view text, uint32_t hash, size_t i);
  const Chunk& chunkOf(uint32_t handle) const {
    if (handle >= chunks_.back().start) [[likely]] return chunks_.back();
    return earlierChunkOf(handle);
  }
  const Chunk& earlierChunkOf(uint32_t handle) const;
  void grow();

  std::vector<Chunk> chunks_;
  uint32_t total_ = 0;
  // The chunk holding the first byte of each 4096-byte page of handles:
  // a handle's chunk is found with a step or two from there.
  static constexpr unsigned PageShift = 12;
  std::vector<uint32_t> pageChunk_;
  // Open addressing index over the texts; the bucket layout of the image
  // format only matters for sizeof_buckets, which recomputes it.
  std::vector<Slot> slots_;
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
