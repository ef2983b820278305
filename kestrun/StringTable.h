// Interns every token text, file name and macro name of the engine so that
// equal texts share one handle. A handle is the text's offset in the
// concatenation of all chunks, which is also its offset in a written image.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace kestrun {

namespace detail {
// Masks that keep the first n bytes of a block of 16, for n up to 16.
struct FirstBytes {
  uint64_t lo, hi;
};
struct FirstBytesTable {
  FirstBytes v[17];
  constexpr FirstBytesTable() : v() {
    for (unsigned n = 0; n <= 16; ++n) {
      v[n].lo = n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
      v[n].hi = n >= 16 ? ~uint64_t(0) : n <= 8 ? 0 : (uint64_t(1) << (8 * (n - 8))) - 1;
    }
  }
};
constexpr FirstBytesTable firstBytes{};  // one in each file, read directly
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
  // The same with the text's hash already known (see HashBlocks). Inline:
  // the lexer calls it for nearly every token.
  [[gnu::always_inline]] uint32_t lookup(std::string_view text, uint32_t hash) {
    size_t slot = 0;
    const uint32_t handle = find(text, hash, slot);
    return handle != Absent ? handle : insert(text, hash, slot);
  }
  // The same for a text whose next 16 bytes may be read (see hashPadded).
  [[gnu::always_inline]] uint32_t lookupPadded(std::string_view text, uint32_t hash) {
    size_t slot = 0;
    const uint32_t handle = find(text, hash, slot);
    return handle != Absent ? handle : insertPadded(text, hash, slot);
  }
  // The same for a padded text of 1 to 16 bytes given also as its block
  // (see paddedBlock): its bytes as two halves in memory order, zeros past
  // its end. Texts are compared a block at a time, with no branch on their
  // length.
  [[gnu::always_inline]] uint32_t lookupShort(std::string_view text, uint32_t hash, uint64_t lo, uint64_t hi) {
    const size_t mask = slotCount_ - 1;
    const uint32_t lengthPlus1 = uint32_t(text.size()) + 1;
    const detail::FirstBytes& keep = detail::firstBytes.v[text.size()];
    for (size_t i = slotIndex(hash, mask);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.lengthPlus1) return insertPadded(text, hash, i);
      if (s.hash == hash && s.lengthPlus1 == lengthPlus1) {
        const char* t = address(s.handle);
        if constexpr (std::endian::native == std::endian::little) {
          if ((((load8(t) & keep.lo) ^ lo) | ((load8(t + 8) & keep.hi) ^ hi)) == 0) return s.handle;
        } else if (sameBytes(t, text.data(), text.size())) {
          return s.handle;
        }
      }
    }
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

  // A text's hash, made from its bytes 16 at a time: each block of 16,
  // the last one (never empty unless the text is) with zeros after the
  // text and mixed with its length.
  static uint32_t hash(std::string_view text);
  // The same for a text whose next 16 bytes may be read (a lexer's text,
  // which is padded): no copy of the last block is made.
  static uint32_t hashPadded(std::string_view text);
  // Equal bytes? Most texts are short words: compared here, a word at a
  // time and with no loop over single bytes, rather than through a
  // library call. Nothing outside the n bytes is read.
  static bool sameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
      for (; n > 8; n -= 8, a += 8, b += 8)
        if (load8(a) != load8(b)) return false;
      return load8(a + n - 8) == load8(b + n - 8);  // the last 8, overlapping
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    // One to three bytes: the first, the middle one and the last.
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  }
  // hash() built a block at a time, as a scanner reads the text: add()
  // for each block but the last, last() for that one with the text's
  // length. A block is given as its two halves as they lie in memory.
  struct HashBlocks {
    uint64_t h = 0;
    void add(uint64_t lo, uint64_t hi) { h = mix(lo ^ h ^ 0x9E3779B97F4A7C15ull, hi ^ 0xC2B2AE3D27D4EB4Full); }
    uint32_t last(uint64_t lo, uint64_t hi, size_t length) const {
      const uint64_t v = mix(lo ^ h ^ 0x165667B19E3779F9ull, hi ^ 0xD6E8FEB86659FD93ull ^ uint64_t(length));
      return uint32_t(v ^ (v >> 32));
    }
    // Both halves of the 128-bit product folded: every input bit reaches
    // every output bit.
    static uint64_t mix(uint64_t a, uint64_t b) {
      __extension__ using Wide = unsigned __int128;
      const Wide r = Wide(a) * b;
      return uint64_t(r) ^ uint64_t(r >> 64);
    }
  };
  // The block of a text's first 16 bytes (zeros past its end), from a
  // copy: for any text.
  static void copiedBlock(std::string_view text, uint64_t& lo, uint64_t& hi) {
    char block[16] = {};
    std::memcpy(block, text.data(), text.size() < 16 ? text.size() : 16);
    lo = load8(block);
    hi = load8(block + 8);
  }
  // The same for a text of at most 16 bytes whose next 16 bytes may be
  // read (see lookupShort), with no copy.
  static void paddedBlock(std::string_view text, uint64_t& lo, uint64_t& hi) {
    if constexpr (std::endian::native == std::endian::little) {
      const detail::FirstBytes& keep = detail::firstBytes.v[text.size()];
      lo = load8(text.data()) & keep.lo;
      hi = load8(text.data() + 8) & keep.hi;
    } else {
      copiedBlock(text, lo, hi);
    }
  }
  static uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint32_t load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

 private:
  // No handle is this.
  static constexpr uint32_t Absent = UINT32_MAX;
  // The handle of text, or Absent with slot set to where insert enters it.
  [[gnu::always_inline]] uint32_t find(std::string_view text, uint32_t hash, size_t& slot) const {
    const size_t mask = slotCount_ - 1;
    const uint32_t lengthPlus1 = uint32_t(text.size()) + 1;
    for (size_t i = slotIndex(hash, mask);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.lengthPlus1) {
        slot = i;
        return Absent;
      }
      if (s.hash == hash && s.lengthPlus1 == lengthPlus1) {
        if (sameBytes(address(s.handle), text.data(), text.size())) return s.handle;
      }
    }
  }
  // Interns text, which find answered Absent for, at the slot it gave
  // (nothing may be interned between the two).
  uint32_t insert(std::string_view text, uint32_t hash, size_t slot);
  // The same for a text whose next 16 bytes may be read: a short one is
  // copied as one block, in place.
  [[gnu::always_inline]] uint32_t insertPadded(std::string_view text, uint32_t hash, size_t slot) {
    Chunk& c = chunks_.back();
    const uint32_t need = uint32_t(text.size()) + 1;
    if (need > 16 || c.capacity - c.used < need || total_ + need > pagesEnd_ || (count_ + 1) * 2 > slotCount_)
        [[unlikely]]
      return insert(text, hash, slot);
    // The block's bytes past the text lie past the chunk's used bytes (in
    // its padding at worst): the next text is written over them.
    char* at = c.data.get() + c.used;
    std::memcpy(at, text.data(), 16);
    at[text.size()] = 0;
    const uint32_t made = total_;
    c.used += need;
    total_ += need;
    slots_[slot] = {made, hash, need};
    ++count_;
    return made;
  }
  // A chunk's memory goes on this far past its capacity, so that a block
  // of 16 bytes may be read or written at any text in it.
  static constexpr uint32_t ChunkPadding = 16;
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
  // The hash is mixed well enough in all its bits to be a slot itself.
  static size_t slotIndex(uint32_t h, size_t mask) { return h & mask; }
  static std::unique_ptr<Slot[]> emptySlots(size_t count);
  Chunk& newChunk(uint32_t need);
  void addPages();
  // Where a handle's text lies: most handles are in the last chunk.
  const char* address(uint32_t handle) const {
    if (handle >= tailStart_) [[likely]] return tailData_ + (handle - tailStart_);
    const Chunk& c = chunkOf(handle);
    return c.data.get() + (handle - c.start);
  }
  // A handle's chunk, when it is not the last one (see address).
  const Chunk& chunkOf(uint32_t handle) const {
    // From the chunk of the handle's page, a step or two on.
    size_t i = pageChunk_[handle >> PageShift];
    while (i + 1 < chunks_.size() && chunks_[i + 1].start <= handle) ++i;
    return chunks_[i];
  }
  void grow();

  std::vector<Chunk> chunks_;
  // The last chunk's start and bytes.
  uint32_t tailStart_ = 0;
  char* tailData_ = nullptr;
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

}  // namespace kestrun
