/*
 * Turns one request message into one reply message. handle takes the routine id and port from the
 * header, compares the message with that routine's shape and then branches. A refusal is a short
 * reply with just a code; a success is a fixed part, followed for nodes, names and stacks by
 * out-of-line bytes that a descriptor locates by offset. The mark is an atomic number compared
 * with each block's sequence number, which is how the blocks are split into those before and
 * since.
 */
#include "HeaplensService.h"

namespace heaplens {

namespace {

// ZoneCount is kept in step by hand: it is sent as the number of names, while the bytes are built
// from this array.
constexpr const char* ZoneNames[] = {"default"};
constexpr std::uint32_t ZoneCount = 1;

// A reply of `size` bytes with its header, code and (when size > 32)
// result 0 filled in; the caller adds the routine's items.
std::vector<std::uint8_t>& startReply(std::vector<std::uint8_t>& r, std::uint32_t id, std::uint32_t localPort,
                                      std::uint32_t size, bool simple, std::int32_t code) {
  // The buffer is cleared as well as sized, so bytes the caller does not fill go out as 0 and
  // nothing of an earlier reply stays in it.
  r.assign(size, 0);
  writeHeader(r.data(), simple, size, localPort, 0, id + ReplyIdOffset);
  writeWord(r.data() + 24, TypeInteger32);
  writeWord(r.data() + 28, static_cast<std::uint32_t>(code));
  if (size > ShortReplySize) {
    writeWord(r.data() + 32, TypeInteger32);
    writeWord(r.data() + 36, 0);
  }
  return r;
}

void shortReply(std::vector<std::uint8_t>& r, std::uint32_t id, std::uint32_t localPort, std::int32_t code) {
  startReply(r, id, localPort, ShortReplySize, true, code);
}

// Out-of-line bytes at the end of the reply, described at offset `at`.
void appendOutOfLine(std::vector<std::uint8_t>& r, std::size_t at, const void* bytes, std::size_t count) {
  // The offset is the length before growing. The descriptor goes in first, and data() is asked for
  // again after resize, which may move the bytes.
  std::size_t offset = r.size();
  writeDescriptor(r.data() + at, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(offset));
  r.resize(offset + count);
  if (count) std::memcpy(r.data() + offset, bytes, count);
}

// Needs a whole header and an id below RoutineCount; handle checks both first. The announced size
// must match exactly, but length may be larger because out-of-line bytes follow the fixed part.
bool validRequest(const std::uint8_t* m, std::size_t length, std::uint32_t id) {
  const RoutineShape& shape = RoutineShapes[id];
  bool simple = (readWord(m) >> 24) == 1;
  return readWord(m + 4) == shape.requestSize && length >= shape.requestSize && simple == shape.requestSimple;
}

// A reply carrying node records out of line, and their count.
void nodesReply(std::vector<std::uint8_t>& r, std::uint32_t id, std::uint32_t localPort, const RoutineShape& shape,
                const std::vector<NodeRecord>& nodes) {
  // Tested before anything is written, so a result over the limit becomes a code alone and not a
  // cut-off list.
  std::size_t bytes = nodes.size() * NodeRecordSize;
  if (bytes + shape.replySize > MaxMessageSize) {
    shortReply(r, id, localPort, HeaplensCodeTooLarge);
    return;
  }
  startReply(r, id, localPort, shape.replySize, false, 0);
  writeWord(r.data() + 56, TypeInteger32);
  writeWord(r.data() + 60, static_cast<std::uint32_t>(nodes.size()));
  std::size_t offset = r.size();
  writeDescriptor(r.data() + 40, static_cast<std::uint32_t>(bytes), static_cast<std::uint32_t>(offset));
  r.resize(offset + bytes);
  for (std::size_t i = 0; i < nodes.size(); ++i) writeNode(r.data() + offset + i * NodeRecordSize, nodes[i]);
}

}  // namespace

// Returns false, with nodes untouched, for a set outside the range; handle picks the code to send.
bool HeaplensService::collectNodes(std::int32_t which, std::vector<NodeRecord>& nodes) {
  if (which < DataSetAll || which > DataSetBeforeMark) return false;
  // Read once, so a mark changed during the walk cannot sort blocks by two different values.
  std::uint64_t mark = this->mark();
  nodes.clear();
  nodes.reserve(blocks_.count() + 1024);
  blocks_.forEach([&](const BlockEntry& e) {
    // The block numbered exactly as the mark counts as since: with mark 100, 99 is before and 100
    // is since. With mark 0 every block is since.
    bool since = e.sequence >= mark;
    if (which == DataSetSinceMark && !since) return;
    if (which == DataSetBeforeMark && since) return;
    // Just the full set tells the two kinds apart, and not while the mark is 0; the other sets are
    // already filtered and carry the plain kind.
    std::uint32_t kind = which == DataSetAll && mark && since ? NodeKindSinceMark : NodeKindBlock;
    nodes.push_back(NodeRecord{e.address, e.stackId, 0, e.size, e.sequence, kind, 0});
  });
  return true;
}

bool HeaplensService::handle(const std::uint8_t* m, std::size_t length, std::vector<std::uint8_t>& r) {
  if (length < HeaderSize) return false;
  std::uint32_t id = readWord(m + 20);
  std::uint32_t localPort = readWord(m + 12);
  // Must come before validRequest, which uses the id as an index into RoutineShapes.
  if (id >= RoutineCount) {
    shortReply(r, id, localPort, MigBadId);
    return true;
  }
  if (!validRequest(m, length, id)) {
    shortReply(r, id, localPort, MigTypeError);
    return true;
  }
  const RoutineShape& shape = RoutineShapes[id];
  switch (id) {
    case RoutineCanProtectHeap:
      startReply(r, id, localPort, shape.replySize, true, 0);
      writeWord(r.data() + 40, TypeInteger32);
      writeWord(r.data() + 44, 0);
      return true;
    case RoutineGetMallocData: {
      if (readWord(m + 24) != TypeInteger32) {
        shortReply(r, id, localPort, MigTypeError);
        return true;
      }
      auto which = static_cast<std::int32_t>(readWord(m + 28));
      std::vector<NodeRecord> nodes;
      if (!collectNodes(which, nodes)) {
        // A refused 4 gets the not-available code, a refused 9 the invalid-argument code.
        shortReply(r, id, localPort, which >= 3 && which <= 5 ? HeaplensCodeNotAvailable : HeaplensCodeInvalidArgument);
        return true;
      }
      nodesReply(r, id, localPort, shape, nodes);
      return true;
    }
    case RoutineGetUnreferencedData: {
      std::vector<NodeRecord> nodes;
      // A nonzero code drops whatever records the finder has already added.
      int code = finder_ ? finder_(blocks_, nodes) : HeaplensCodeNotAvailable;
      if (code)
        shortReply(r, id, localPort, code);
      else
        nodesReply(r, id, localPort, shape, nodes);
      return true;
    }
    case RoutineProtectHeap:
    case RoutineUnprotectHeap:
      shortReply(r, id, localPort, HeaplensCodeNotAvailable);
      return true;
    case RoutineResetMalloc:
      // Blocks numbered from the current sequence value upward now count as since the mark; at
      // 500, block 500 does too.
      mark_.store(sequence_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      startReply(r, id, localPort, shape.replySize, true, 0);
      return true;
    case RoutineSetMallocMarkNumber:
      if (readWord(m + 24) != TypeInteger64) {
        shortReply(r, id, localPort, MigTypeError);
        return true;
      }
      // Taken as sent. A mark of 0 stops the full set from flagging blocks.
      mark_.store(readWord64(m + 28), std::memory_order_relaxed);
      startReply(r, id, localPort, shape.replySize, true, 0);
      return true;
    case RoutineGetCurrentMallocNodeNumber:
      startReply(r, id, localPort, shape.replySize, true, 0);
      writeWord(r.data() + 40, TypeInteger64);
      writeWord64(r.data() + 44, sequence_.load(std::memory_order_relaxed));
      return true;
    case RoutineGetZoneNames: {
      std::vector<std::uint8_t> names;
      // Names lie back to back, each with its closing zero byte; "default" makes 8 bytes.
      for (const char* n : ZoneNames) names.insert(names.end(), n, n + std::strlen(n) + 1);
      startReply(r, id, localPort, shape.replySize, false, 0);
      writeWord(r.data() + 56, TypeInteger32);
      writeWord(r.data() + 60, ZoneCount);
      appendOutOfLine(r, 40, names.data(), names.size());
      return true;
    }
    case RoutineGetStacks: {
      std::uint32_t count = readWord(m + 44);
      std::uint32_t bytes = readWord(m + 32);
      std::uint64_t offset = readWord(m + 36);
      // The product is formed in 64 bits: a count of 0x40000001 would wrap to 4 bytes in 32. The
      // offset is 64-bit too, so adding bytes cannot wrap, and it must lie past the fixed part.
      if (readWord(m + 24) != DescriptorLongForm || readWord(m + 28) != DescriptorCharacters ||
          readWord(m + 40) != TypeInteger32 || bytes != std::uint64_t(count) * 4 || offset < shape.requestSize ||
          offset + bytes > length) {
        shortReply(r, id, localPort, MigTypeError);
        return true;
      }
      std::vector<std::uint64_t> words;
      words.reserve(std::size_t(count) * 16);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t* pcs = nullptr;
        std::uint32_t n = 0;
        // One unknown id, 0 included, fails the whole request.
        if (!stacks_.lookup(readWord(m + offset + 4 * i), &pcs, &n)) {
          shortReply(r, id, localPort, HeaplensCodeInvalidArgument);
          return true;
        }
        words.insert(words.end(), pcs, pcs + n);
        // A 0 word closes each stack, so no lengths are sent: stacks (a, b) and (c) become a b 0 c
        // 0, 40 bytes. An empty stack is a lone 0.
        words.push_back(0);
        // Checked after each stack, so the list passes the limit by one stack at most.
        if (words.size() * 8 + shape.replySize > MaxMessageSize) {
          shortReply(r, id, localPort, HeaplensCodeTooLarge);
          return true;
        }
      }
      startReply(r, id, localPort, shape.replySize, false, 0);
      std::size_t at = r.size();
      writeDescriptor(r.data() + 40, static_cast<std::uint32_t>(words.size() * 8), static_cast<std::uint32_t>(at));
      r.resize(at + words.size() * 8);
      for (std::size_t i = 0; i < words.size(); ++i) writeWord64(r.data() + at + 8 * i, words[i]);
      return true;
    }
  }
  return true;
}

}  // namespace heaplens
