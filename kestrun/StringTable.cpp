/*
 * Stores texts NUL-terminated in chunks and finds them through an open-addressed table of slots. A
 * text's handle is its offset in the used bytes of all chunks taken together, so write yields a
 * block in which handles are direct offsets. insert appends the text and fills its slot; chunks
 * are added but not resized, so text addresses stay valid while the table lives.
 */
#include "kestrun/StringTable.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace kestrun {

StringTable::StringTable() : StringTable(0) {}

namespace {
// At most half the slots are used; never fewer than 256 of them.
size_t slotsFor(size_t expected) {
  // The count must be a power of two for the probe mask in grow. Expecting 300 texts gives 1024
  // slots, the first doubling to reach 600.
  size_t slots = 256;
  while (slots < 2 * expected && slots < (size_t(1) << 20)) slots *= 2;
  return slots;
}
}  // namespace

StringTable::StringTable(size_t expected) : slotCount_(slotsFor(expected)), slots_(emptySlots(slotCount_)) {
  chunks_.push_back({0, 0, ChunkText, std::make_unique_for_overwrite<char[]>(ChunkText + ChunkPadding)});
  tailData_ = chunks_.back().data.get();
}

uint32_t StringTable::hash(std::string_view text) {
  HashBlocks h;
  size_t at = 0;
  // Stops with 1 to 16 bytes left for the last block, or none for an empty text; 40 bytes make two
  // full blocks and a rest of 8.
  for (; text.size() - at > 16; at += 16) h.add(load8(text.data() + at), load8(text.data() + at + 8));
  uint64_t lo, hi;
  copiedBlock(text.substr(at), lo, hi);
  return h.last(lo, hi, text.size());
}

uint32_t StringTable::hashPadded(std::string_view text) {
  HashBlocks h;
  size_t at = 0;
  for (; text.size() - at > 16; at += 16) h.add(load8(text.data() + at), load8(text.data() + at + 8));
  uint64_t lo, hi;
  paddedBlock(text.substr(at), lo, hi);
  return h.last(lo, hi, text.size());
}

size_t StringTable::sizeof_buckets() const {
  // As laid out in 1009 buckets with one inline entry each.
  std::vector<uint32_t> fill(BucketCount, 0);
  for (const Slot& s : std::span(slots_.get(), slotCount_))
    if (s.lengthPlus1) ++fill[(s.hash & 0x3fffffff) % BucketCount];
  // A bucket's first entry is inline, so three texts in one bucket add two more entries of 8
  // bytes.
  size_t chained = 0;
  for (uint32_t n : fill)
    if (n > 1) chained += n - 1;
  return 8 * (BucketCount + chained);
}

// Kept out of line so that a lookup that finds its text stays small.
uint32_t StringTable::insert(std::string_view text, uint32_t h, size_t i) {
  const uint32_t need = uint32_t(text.size()) + 1;
  Chunk* c = &chunks_.back();
  if (c->capacity - c->used < need) [[unlikely]]
    c = &newChunk(need);
  char* at = c->data.get() + c->used;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = 0;
  const uint32_t handle = total_;
  c->used += need;
  total_ += need;
  if (total_ > pagesEnd_) [[unlikely]]
    addPages();
  // need counts the NUL, so even an empty text gets a nonzero lengthPlus1, which marks the slot as
  // used.
  slots_[i] = {handle, h, need};
  if (++count_ * 2 > slotCount_) [[unlikely]]
    grow();
  return handle;
}

std::unique_ptr<StringTable::Slot[]> StringTable::emptySlots(size_t count) {
  auto slots = std::make_unique_for_overwrite<Slot[]>(count);
  std::memset(static_cast<void*>(slots.get()), 0, count * sizeof(Slot));
  return slots;
}

void StringTable::grow() {
  std::unique_ptr<Slot[]> old = std::exchange(slots_, emptySlots(slotCount_ * 2));
  const size_t oldCount = std::exchange(slotCount_, slotCount_ * 2);
  const size_t mask = slotCount_ - 1;
  for (const Slot& s : std::span(old.get(), oldCount)) {
    if (!s.lengthPlus1) continue;
    // The stored hash is enough to place an entry again, with no need to read or compare texts.
    size_t i = slotIndex(s.hash, mask);
    while (slots_[i].lengthPlus1) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

StringTable::Chunk& StringTable::newChunk(uint32_t need) {
  // A text too long for a normal chunk gets one of its own.
  const uint32_t cap = std::max(ChunkText, need);
  Chunk& c = chunks_.emplace_back(Chunk{total_, 0, cap, std::make_unique_for_overwrite<char[]>(cap + ChunkPadding)});
  tailStart_ = c.start;
  tailData_ = c.data.get();
  return c;
}

void StringTable::addPages() {
  // Every page that begins in the bytes just added lies in the last chunk.
  while (pagesEnd_ < total_) {
    // Records the chunk holding the page's first byte; a long text can begin several pages, hence
    // the loop.
    pageChunk_.push_back(uint32_t(chunks_.size() - 1));
    pagesEnd_ += uint32_t(1) << PageShift;
  }
}

const char* StringTable::text(uint32_t handle) const {
  if (handle >= total_) return "";
  return address(handle);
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
  // Only used bytes go out, which keeps offsets equal to handles even where a chunk has unused
  // room.
  for (const Chunk& c : chunks_) out.write(c.data.get(), c.used);
}

}  // namespace kestrun
