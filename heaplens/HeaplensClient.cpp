/*
 * Calls the allocation library's routines over a transport and unpacks their replies. A routine
 * starts its message with request, adds its arguments, and hands it to call, which checks the
 * reply's header, size and return code. It then reads its own values at fixed offsets and answers
 * resultOf. Those reads do not test the length themselves: they rely on call having matched the
 * reply to its entry in RoutineShapes.
 */
#include "heaplens/HeaplensClient.h"

using namespace heaplens;

void MsgError(int) {}

namespace {

// Where the out-of-line bytes of a descriptor lie in the reply; false when
// the descriptor is not long-form characters or points outside the reply.
bool outOfLine(const std::vector<std::uint8_t>& r, std::size_t at, const std::uint8_t** bytes, std::size_t* count) {
  if (readWord(r.data() + at) != DescriptorLongForm || readWord(r.data() + at + 4) != DescriptorCharacters)
    return false;
  std::uint64_t n = readWord(r.data() + at + 8), offset = readWord(r.data() + at + 12);
  // The first test keeps r.size() - offset from wrapping. In a 100-byte reply, offset 64 leaves
  // room for at most 36 bytes.
  if (offset > r.size() || n > r.size() - offset) return false;
  *bytes = r.data() + offset;
  *count = std::size_t(n);
  return true;
}

// Bytes the header does not cover stay zero until the caller writes its arguments, which begin at
// byte 24.
std::vector<std::uint8_t> request(std::uint32_t routine, std::uint32_t replyPort) {
  const RoutineShape& shape = RoutineShapes[routine];
  std::vector<std::uint8_t> m(shape.requestSize);
  writeHeader(m.data(), shape.requestSimple, shape.requestSize, replyPort, 0, routine);
  return m;
}

// The routine's own result, apart from the return code at byte 28 that call checks. It may be read
// once call has answered 0.
std::int32_t resultOf(const std::vector<std::uint8_t>& r) { return static_cast<std::int32_t>(readWord(r.data() + 36)); }

}  // namespace

std::unique_ptr<HeaplensClient> HeaplensClient::forProcess(pid_t pid) {
  auto transport = HeaplensSocketTransport::forProcess(pid);
  if (!transport) return nullptr;
  return std::make_unique<HeaplensClient>(std::move(transport));
}

// Hands the code back so that a failing check can report and return in one statement.
int HeaplensClient::fail(int code) {
  MsgError(code);
  return code;
}

int HeaplensClient::call(std::uint32_t routine, const std::vector<std::uint8_t>& req, std::vector<std::uint8_t>& r) {
  // Every routine has the time-out, canProtectHeap too: a library that
  // never answered it would otherwise hold the caller for ever.
  int status = transport_->rpc(req, r, timeout_);
  if (status != 0) {
    // A reply that may still come must never answer a later call.
    if (status == RcvInvalidPort || status == RcvTimedOut) transport_->reset();
    return fail(status);
  }
  // The size test comes first because the id is read from the header. The matching id is what
  // makes this routine's shape the right one to measure the reply against.
  if (r.size() < HeaderSize || readWord(r.data() + 20) != routine + ReplyIdOffset) return fail(MigReplyMismatch);
  const RoutineShape& shape = RoutineShapes[routine];
  std::uint32_t size = readWord(r.data() + 4);
  bool simple = (readWord(r.data()) >> 24) == 1;
  if (size > r.size() || size < ShortReplySize) return fail(MigTypeError);
  std::int32_t code = static_cast<std::int32_t>(readWord(r.data() + 28));
  // Two layouts pass: the routine's full reply, or the short one, which must carry a non-zero code
  // because it has no room for values.
  bool full = size == shape.replySize && simple == shape.replySimple;
  bool shortWithCode = size == ShortReplySize && simple && code != 0;
  if (!full && !shortWithCode) return fail(MigTypeError);
  if (readWord(r.data() + 24) != TypeInteger32) return fail(MigTypeError);
  // A full reply with a non-zero code ends here too, so the callers go on to read values after
  // success only.
  if (code != 0) return fail(code);
  // This type word belongs to the result that resultOf reads at byte 36.
  if (readWord(r.data() + 32) != TypeInteger32) return fail(MigTypeError);
  return 0;
}

int HeaplensClient::simpleRoutine(std::uint32_t routine) {
  std::vector<std::uint8_t> r;
  if (int rc = call(routine, request(routine, nextReplyPort_++), r)) return rc;
  return resultOf(r);
}

// *canProtect is written even when the routine's own result is non-zero, but stays untouched when
// call or the type check fails.
int HeaplensClient::canProtectHeap(int* canProtect) {
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineCanProtectHeap, request(RoutineCanProtectHeap, nextReplyPort_++), r)) return rc;
  if (readWord(r.data() + 40) != TypeInteger32) return fail(MigTypeError);
  if (canProtect) *canProtect = static_cast<int>(readWord(r.data() + 44));
  return resultOf(r);
}

namespace {
// The descriptor fills bytes 40 to 55, then come the count's type word at 56 and the count at 60.
// The error is returned unreported, and the callers pass it to fail.
int readNodes(const std::vector<std::uint8_t>& r, std::vector<NodeRecord>& nodes) {
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (!outOfLine(r, 40, &bytes, &count) || readWord(r.data() + 56) != TypeInteger32) return MigTypeError;
  // The count is multiplied in 64 bits below: a 32-bit product could wrap to a small number and
  // pass the test.
  std::uint32_t n = readWord(r.data() + 60);
  // The node count must fit in the bytes sent.
  if (std::uint64_t(n) * NodeRecordSize > count) return MigTypeError;
  nodes.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) nodes[i] = readNode(bytes + std::size_t(i) * NodeRecordSize);
  return 0;
}
}  // namespace

// The list is cleared first, so a failed call or a malformed reply leaves it empty rather than
// holding the records of an earlier call.
int HeaplensClient::getMallocData(int which, std::vector<NodeRecord>& nodes) {
  nodes.clear();
  auto req = request(RoutineGetMallocData, nextReplyPort_++);
  writeWord(req.data() + 24, TypeInteger32);
  writeWord(req.data() + 28, static_cast<std::uint32_t>(which));
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineGetMallocData, req, r)) return rc;
  if (int rc = readNodes(r, nodes)) return fail(rc);
  return resultOf(r);
}

int HeaplensClient::getUnreferencedData(std::vector<NodeRecord>& nodes) {
  nodes.clear();
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineGetUnreferencedData, request(RoutineGetUnreferencedData, nextReplyPort_++), r)) return rc;
  if (int rc = readNodes(r, nodes)) return fail(rc);
  return resultOf(r);
}

int HeaplensClient::resetMalloc() { return simpleRoutine(RoutineResetMalloc); }
int HeaplensClient::protectHeap() { return simpleRoutine(RoutineProtectHeap); }
int HeaplensClient::unprotectHeap() { return simpleRoutine(RoutineUnprotectHeap); }

int HeaplensClient::setMallocMarkNumber(std::uint64_t number) {
  auto req = request(RoutineSetMallocMarkNumber, nextReplyPort_++);
  writeWord(req.data() + 24, TypeInteger64);
  writeWord64(req.data() + 28, number);
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineSetMallocMarkNumber, req, r)) return rc;
  return resultOf(r);
}

int HeaplensClient::getCurrentMallocNodeNumber(std::uint64_t* number) {
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineGetCurrentMallocNodeNumber, request(RoutineGetCurrentMallocNodeNumber, nextReplyPort_++), r))
    return rc;
  if (readWord(r.data() + 40) != TypeInteger64) return fail(MigTypeError);
  if (number) *number = readWord64(r.data() + 44);
  return resultOf(r);
}

// Names are gathered in a local list and handed over at the end, so a broken reply leaves the
// caller's list empty. The bytes a 0 0 b 0 with three zones give "a", "" and "b"; a fourth zone
// would start at the buffer's end and fail.
int HeaplensClient::getZoneNames(std::vector<std::string>& names) {
  names.clear();
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineGetZoneNames, request(RoutineGetZoneNames, nextReplyPort_++), r)) return rc;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (!outOfLine(r, 40, &bytes, &count) || readWord(r.data() + 56) != TypeInteger32) return fail(MigTypeError);
  std::uint32_t zones = readWord(r.data() + 60);
  // Every name must end inside the buffer.
  std::size_t at = 0;
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < zones; ++i) {
    std::size_t end = at;
    while (end < count && bytes[end] != 0) ++end;
    if (end >= count) return fail(MigTypeError);
    out.emplace_back(reinterpret_cast<const char*>(bytes + at), end - at);
    at = end + 1;
  }
  names = std::move(out);
  return resultOf(r);
}

int HeaplensClient::getStacks(const std::uint32_t* ids, std::size_t idsByteCount, std::size_t stackCount,
                              std::vector<std::uint64_t>& stackData) {
  stackData.clear();
  // The limit keeps the byte count within the 32-bit words of the message. It also catches a
  // stackCount whose product with 4 wrapped and happened to equal idsByteCount.
  if (idsByteCount != stackCount * 4 || stackCount > 0xFFFFFFFFu / 4) return fail(MigTypeError);
  auto req = request(RoutineGetStacks, nextReplyPort_++);
  // The ids follow the fixed part directly, so their offset is the request's size before it grows.
  // The descriptor must therefore be written before the resize.
  writeDescriptor(req.data() + 24, static_cast<std::uint32_t>(idsByteCount), static_cast<std::uint32_t>(req.size()));
  writeWord(req.data() + 40, TypeInteger32);
  writeWord(req.data() + 44, static_cast<std::uint32_t>(stackCount));
  std::size_t at = req.size();
  req.resize(at + idsByteCount);
  for (std::size_t i = 0; i < stackCount; ++i) writeWord(req.data() + at + 4 * i, ids[i]);
  std::vector<std::uint8_t> r;
  if (int rc = call(RoutineGetStacks, req, r)) return rc;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (!outOfLine(r, 40, &bytes, &count) || count % 8 != 0) return fail(MigTypeError);
  // One stack, ended by its 0, per id asked for.
  std::vector<std::uint64_t> words(count / 8);
  std::size_t ended = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = readWord64(bytes + 8 * i);
    if (words[i] == 0) ++ended;
  }
  // Counting zeros is not enough, as the last stack could be left open. For two ids, 5 7 0 9 0
  // passes, while 5 0 0 9 has two zeros but is refused. No ids and no words pass as well.
  if (ended != stackCount || (!words.empty() && words.back() != 0)) return fail(MigTypeError);
  stackData = std::move(words);
  return resultOf(r);
}
