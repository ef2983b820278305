#include "kestrun/StringTable.h"

#include <algorithm>
#include <cstring>

namespace kestrun {

namespace {
// The high bits of a Fibonacci product spread the text hash over the slots.
inline size_t slotIndex(uint32_t h, size_t mask) { return size_t((uint64_t(h) * 0x9E3779B97F4A7C15ull) >> 40) & mask; }
}  // namespace

StringTable::StringTable() : slots_(256) {
  chunks_.push_back({0, 0, ChunkText, std::make_unique_for_overwrite<char[]>(ChunkText)});
}

uint32_t StringTable::hash(std::string_view text) {
  // h = c + 613 * h for each signed byte, four bytes a step so that the
  // multiplications do not wait on each other.
  constexpr uint32_t k1 = 613u, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
  auto v = [](char c) { return uint32_t(int32_t(static_cast<signed char>(c))); };
  uint32_t h = uint32_t(text.size());
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 4; n -= 4, p += 4) h = h * k4 + v(p[0]) * k3 + v(p[1]) * k2 + v(p[2]) * k1 + v(p[3]);
  for (; n > 0; --n, ++p) h = v(*p) + k1 * h;
  return h;
}

size_t StringTable::sizeof_buckets() const {
  // As laid out in 1009 buckets with one inline entry each.
  std::vector<uint32_t> fill(BucketCount, 0);
  for (const Slot& s : slots_)
    if (s.lengthPlus1) ++fill[(s.hash & 0x3fffffff) % BucketCount];
  size_t chained = 0;
  for (uint32_t n : fill)
    if (n > 1) chained += n - 1;
  return 8 * (BucketCount + chained);
}

uint32_t StringTable::lookup(std::string_view text, uint32_t h) {
  const size_t mask = slots_.size() - 1;
  size_t i = slotIndex(h, mask);
  const uint32_t lengthPlus1 = uint32_t(text.size()) + 1;
  while (slots_[i].lengthPlus1) {
    const Slot& s = slots_[i];
    if (s.hash == h && s.lengthPlus1 == lengthPlus1) {
      const Chunk& c = chunkOf(s.handle);
      const char* stored = c.data.get() + (s.handle - c.start);
      if (std::memcmp(stored, text.data(), text.size()) == 0) return s.handle;
    }
    i = (i + 1) & mask;
  }
  return insert(text, h, i);
}

// Kept out of line so that a lookup that finds its text stays small.
[[gnu::noinline]] uint32_t StringTable::insert(std::string_view text, uint32_t h, size_t i) {
  const uint32_t handle = append(text);
  slots_[i] = {handle, h, uint32_t(text.size()) + 1};
  if (++count_ * 2 > slots_.size()) grow();
  return handle;
}

void StringTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.lengthPlus1) continue;
    size_t i = slotIndex(s.hash, mask);
    while (slots_[i].lengthPlus1) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

uint32_t StringTable::append(std::string_view text) {
  const uint32_t need = uint32_t(text.size()) + 1;
  Chunk* c = &chunks_.back();
  if (c->used + need > c->capacity) {
    // A text too long for a normal chunk gets one of its own.
    const uint32_t cap = std::max(ChunkText, need);
    chunks_.push_back({total_, 0, cap, std::make_unique_for_overwrite<char[]>(cap)});
    c = &chunks_.back();
  }
  char* at = c->data.get() + c->used;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = 0;
  const uint32_t handle = c->start + c->used;
  c->used += need;
  total_ += need;
  // Every page that begins in the bytes just added lies in this chunk.
  while ((size_t(pageChunk_.size()) << PageShift) < total_) pageChunk_.push_back(uint32_t(chunks_.size() - 1));
  return handle;
}

const StringTable::Chunk& StringTable::earlierChunkOf(uint32_t handle) const {
  size_t i = pageChunk_[handle >> PageShift];
  while (i + 1 < chunks_.size() && chunks_[i + 1].start <= handle) ++i;
  return chunks_[i];
}

const char* StringTable::text(uint32_t handle) const {
  if (handle >= total_) return "";
  const Chunk& c = chunkOf(handle);
  return c.data.get() + (handle - c.start);
}

uint32_t StringTable::length(uint32_t handle) const { return uint32_t(std::strlen(text(handle))); }

int64_t StringTable::string2offset(const char* address) const {
  for (const Chunk& c : chunks_) {
    const char* base = c.data.get();
    if (address >= base && address < base + c.used) return int64_t(c.start) + (address - base);
  }
  return -1;
}

void StringTable::write(std::ostream& out) const {
  for (const Chunk& c : chunks_) out.write(c.data.get(), c.used);
}

}  // namespace kestrun
