// The messages the allocation library answers on "Heaplens-<pid>", shared by
// the library (the server) and Heaplens (the client). Header only, no
// dependencies: the library is loaded into programs that know nothing of us.
//
// Transport: a Unix-domain socket in the per-user name directory; each
// message travels as a 32-bit little-endian length and its bytes, and the
// reply comes back on the connection the request came on.
//
// Layout: every word is 32-bit little-endian. A message is a 24-byte header
// (simple flag in bits 24-31 of word 0, size, type 256, reply port, remote
// port, id) and typed items. The declared size covers the header and items;
// out-of-line bytes follow the items inside the same frame, in descriptor
// order, and a descriptor's last word is their offset from the start of the
// message, so a message can be copied or moved without rewriting it.
//
// Addresses and sizes are 64-bit: node records carry 64-bit addresses,
// sizes and sequence numbers; stacks are 64-bit program counters ended by a
// 64-bit 0; the mark and node numbers of routines 4 and 5 are 64-bit integer
// items. Stack ids stay 32-bit.
//
// What the library reports:
// - Data sets ("which" of getMallocData): 0 every live block; 1 the blocks
//   allocated since the mark; 2 the blocks allocated before the mark. With
//   no mark set every block counts as allocated since it. 4 and 5 (the
//   protected-heap sets) answer HeaplensCodeNotAvailable. getUnreferencedData
//   answers data set 3: the live blocks a conservative scan of the program's
//   stacks, registers, writable data and blocks does not reach (kind 0), or
//   HeaplensCodeNotAvailable when a thread could not be stopped.
// - The mark is a sequence number: resetMalloc sets it to the next number to
//   be given out, setMallocMarkNumber to any number; 0 means no mark.
// - Node kinds: 0 a block; 2 (">") a block allocated since the mark, given
//   only in data set 0 while a mark is set. Kinds 1, 3 and 4 belong to heap
//   protection and are never given.
// - The second stack id is always 0. There is one zone, index 0, "default".
// - canProtectHeap answers 0; protectHeap and unprotectHeap answer
//   HeaplensCodeNotAvailable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace heaplens {

enum Routine : std::uint32_t {
  RoutineCanProtectHeap = 0,
  RoutineGetMallocData = 1,
  RoutineGetUnreferencedData = 2,
  RoutineResetMalloc = 3,
  RoutineSetMallocMarkNumber = 4,
  RoutineGetCurrentMallocNodeNumber = 5,
  RoutineGetZoneNames = 6,
  RoutineProtectHeap = 7,
  RoutineUnprotectHeap = 8,
  RoutineGetStacks = 9,
  RoutineCount = 10,
};
inline constexpr std::uint32_t ReplyIdOffset = 100;

inline constexpr std::uint32_t MsgTypeRPC = 256;
inline constexpr std::size_t HeaderSize = 24;
inline constexpr std::uint32_t TypeInteger32 = 0x10012002;
// One inline 64-bit integer (type 11, size 64 bits, count 1, inline).
inline constexpr std::uint32_t TypeInteger64 = 0x1001400B;
// Long-form out-of-line descriptor words.
inline constexpr std::uint32_t DescriptorLongForm = 0x20000000;
inline constexpr std::uint32_t DescriptorCharacters = 0x00080008;
inline constexpr std::size_t DescriptorSize = 16;

// Codes in replies (besides 0, success).
inline constexpr std::int32_t HeaplensCodeInvalidArgument = 4;  // bad data set, unknown stack id
inline constexpr std::int32_t HeaplensCodeNotAvailable = 5;     // heap protection; a scan that could not stop a thread
inline constexpr std::int32_t HeaplensCodeTooLarge = 6;         // the answer would not fit one message
inline constexpr std::int32_t MigTypeError = -300;              // reply or request of the wrong shape
inline constexpr std::int32_t MigReplyMismatch = -301;          // reply to another routine
inline constexpr std::int32_t MigBadId = -303;                  // request for no routine we know

// Call results of the transport (the values of the message system it replaces).
inline constexpr std::int32_t SendInvalidPort = -102;
inline constexpr std::int32_t SendTimedOut = -103;
inline constexpr std::int32_t RcvInvalidPort = -202;
inline constexpr std::int32_t RcvTimedOut = -203;
inline constexpr std::int32_t RcvTooLarge = -204;

// One node record as it travels: 40 bytes, little-endian.
struct NodeRecord {
  std::uint64_t address;
  std::uint32_t stackId;
  std::uint32_t stackId2;
  std::uint64_t size;
  std::uint64_t sequence;
  std::uint32_t kind;
  std::uint32_t zone;
};
static_assert(sizeof(NodeRecord) == 40, "node records are 40 bytes on the wire");
inline constexpr std::size_t NodeRecordSize = 40;

enum DataSet : std::int32_t {
  DataSetAll = 0,
  DataSetSinceMark = 1,
  DataSetBeforeMark = 2,
  DataSetUnreferenced = 3,
};
enum NodeKind : std::uint32_t { NodeKindBlock = 0, NodeKindSinceMark = 2 };

inline constexpr const char* ServiceNamePrefix = "Heaplens-";

// Request and reply sizes per routine; a reply of ShortReplySize carries a
// non-zero code alone.
struct RoutineShape {
  std::uint32_t requestSize;
  bool requestSimple;
  std::uint32_t replySize;
  bool replySimple;
};
inline constexpr RoutineShape RoutineShapes[RoutineCount] = {
    {24, true, 48, true},   // canProtectHeap: flag
    {32, true, 64, false},  // getMallocData: which -> nodes, count
    {24, true, 64, false},  // getUnreferencedData -> nodes, count
    {24, true, 40, true},   // resetMalloc
    {36, true, 40, true},   // setMallocMarkNumber: 64-bit number
    {24, true, 52, true},   // getCurrentMallocNodeNumber -> 64-bit number
    {24, true, 64, false},  // getZoneNames -> names, count
    {24, true, 40, true},   // protectHeap
    {24, true, 40, true},   // unprotectHeap
    {48, false, 56, false}, // getStacks: ids, count -> stacks
};
inline constexpr std::uint32_t ShortReplySize = 32;
// Longest message either side sends: byte counts and the frame length are
// 32-bit, and the length stays below 2^31.
inline constexpr std::uint64_t MaxMessageSize = 0x7FFFFFFF;

inline std::uint32_t readWord(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void writeWord(std::uint8_t* p, std::uint32_t w) {
  p[0] = std::uint8_t(w);
  p[1] = std::uint8_t(w >> 8);
  p[2] = std::uint8_t(w >> 16);
  p[3] = std::uint8_t(w >> 24);
}
inline std::uint64_t readWord64(const std::uint8_t* p) {
  return std::uint64_t(readWord(p)) | std::uint64_t(readWord(p + 4)) << 32;
}
inline void writeWord64(std::uint8_t* p, std::uint64_t w) {
  writeWord(p, std::uint32_t(w));
  writeWord(p + 4, std::uint32_t(w >> 32));
}

inline void writeHeader(std::uint8_t* p, bool simple, std::uint32_t size, std::uint32_t localPort,
                        std::uint32_t remotePort, std::uint32_t id) {
  writeWord(p, simple ? 1u << 24 : 0u);
  writeWord(p + 4, size);
  writeWord(p + 8, MsgTypeRPC);
  writeWord(p + 12, localPort);
  writeWord(p + 16, remotePort);
  writeWord(p + 20, id);
}
inline void writeDescriptor(std::uint8_t* p, std::uint32_t byteCount, std::uint32_t offset) {
  writeWord(p, DescriptorLongForm);
  writeWord(p + 4, DescriptorCharacters);
  writeWord(p + 8, byteCount);
  writeWord(p + 12, offset);
}

// The record at p (NodeRecordSize bytes) and back.
inline NodeRecord readNode(const std::uint8_t* p) {
  NodeRecord r;
  r.address = readWord64(p);
  r.stackId = readWord(p + 8);
  r.stackId2 = readWord(p + 12);
  r.size = readWord64(p + 16);
  r.sequence = readWord64(p + 24);
  r.kind = readWord(p + 32);
  r.zone = readWord(p + 36);
  return r;
}
inline void writeNode(std::uint8_t* p, const NodeRecord& r) {
  writeWord64(p, r.address);
  writeWord(p + 8, r.stackId);
  writeWord(p + 12, r.stackId2);
  writeWord64(p + 16, r.size);
  writeWord64(p + 24, r.sequence);
  writeWord(p + 32, r.kind);
  writeWord(p + 36, r.zone);
}

}  // namespace heaplens
