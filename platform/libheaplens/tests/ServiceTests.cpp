/*
 * Feeds request frames straight to HeaplensService::handle, with no socket or second process, and
 * checks the reply bytes. The fixture owns the block table, the stack table and the sequence
 * counter that the service works on, so a test fills them directly with invented addresses and
 * then asks the service about them. Requests and decoding come from the helpers the socket tests
 * use, while fixed offsets are read where the layout itself is under test.
 */
#include <gtest/gtest.h>

#include "HeaplensService.h"
#include "PreloadedProgram.h"

using namespace heaplens;
using namespace heaplens::testing;

namespace {

struct ServiceFixture : ::testing::Test {
  BlockTable blocks{};
  StackTable stacks{};
  std::atomic<std::uint64_t> sequence{1};
  HeaplensService service{blocks, stacks, sequence};

  void allocate(std::uint64_t address, std::uint64_t size, std::uint32_t stack) {
    // fetch_add returns the value before the addition, so the first block gets 1 and the counter
    // holds the next number to give out.
    blocks.insert(address, size, sequence.fetch_add(1), stack);
  }
  std::vector<std::uint8_t> call(const std::vector<std::uint8_t>& request) {
    std::vector<std::uint8_t> reply;
    EXPECT_TRUE(service.handle(request.data(), request.size(), reply));
    return reply;
  }
  ~ServiceFixture() override { blocks.clear(); }
};

}  // namespace

TEST_F(ServiceFixture, DataSetsFollowTheMark) {
  std::uint64_t s1[] = {0x401000, 0x402000};
  std::uint32_t id = stacks.intern(s1, 2);
  allocate(0x1000, 10, id);
  allocate(0x2000, 20, id);
  // The mark falls between the second and third block, which splits them into two old and one new.
  EXPECT_EQ(replyCode(call(simpleRequest(RoutineResetMalloc))), 0);
  allocate(0x3000, 30, id);

  auto all = nodesOf(call(mallocDataRequest(DataSetAll)));
  ASSERT_EQ(all.size(), 3u);
  for (auto& n : all) {
    EXPECT_EQ(n.stackId, id);
    EXPECT_EQ(n.stackId2, 0u);
    EXPECT_EQ(n.zone, 0u);
    // Only the full set has to tell new blocks from old ones by their kind; in the since-mark set
    // below, the same block is a plain NodeKindBlock.
    EXPECT_EQ(n.kind, n.address == 0x3000 ? NodeKindSinceMark : NodeKindBlock) << n.address;
  }
  auto since = nodesOf(call(mallocDataRequest(DataSetSinceMark)));
  ASSERT_EQ(since.size(), 1u);
  EXPECT_EQ(since[0].size, 30u);
  EXPECT_EQ(since[0].kind, NodeKindBlock);
  EXPECT_EQ(nodesOf(call(mallocDataRequest(DataSetBeforeMark))).size(), 2u);
}

TEST_F(ServiceFixture, ReplyShapesMatchTheirRoutines) {
  // What a reply must look like: its total length, whether its header is marked simple, and its
  // reply code.
  struct Case {
    std::vector<std::uint8_t> request;
    std::uint32_t size;
    bool simple;
    std::int32_t code;
  };
  // 36 bytes: a 24-byte header, a 4-byte type word and the 8-byte mark.
  std::vector<std::uint8_t> setMark(36);
  writeHeader(setMark.data(), true, 36, 7, 0, RoutineSetMallocMarkNumber);
  writeWord(setMark.data() + 24, TypeInteger64);
  writeWord64(setMark.data() + 28, 5);
  // The order counts: setMark comes after RoutineResetMalloc, so the mark still holds 5 when it is
  // checked after the loop.
  std::vector<Case> cases = {
      {simpleRequest(RoutineCanProtectHeap), 48, true, 0},
      {mallocDataRequest(0), 64, false, 0},
      {mallocDataRequest(3), 32, true, HeaplensCodeNotAvailable},
      {mallocDataRequest(4), 32, true, HeaplensCodeNotAvailable},
      {mallocDataRequest(9), 32, true, HeaplensCodeInvalidArgument},
      {simpleRequest(RoutineGetUnreferencedData), 32, true, HeaplensCodeNotAvailable},
      {simpleRequest(RoutineResetMalloc), 40, true, 0},
      {setMark, 40, true, 0},
      {simpleRequest(RoutineGetCurrentMallocNodeNumber), 52, true, 0},
      {simpleRequest(RoutineGetZoneNames), 64, false, 0},
      {simpleRequest(RoutineProtectHeap), 32, true, HeaplensCodeNotAvailable},
      {simpleRequest(RoutineUnprotectHeap), 32, true, HeaplensCodeNotAvailable},
      {simpleRequest(42), 32, true, MigBadId},
      {simpleRequest(RoutineGetMallocData), 32, true, MigTypeError},  // too short for its routine
      {stacksRequest({12345}), 32, true, HeaplensCodeInvalidArgument},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto r = call(cases[i].request);
    ASSERT_GE(r.size(), 32u) << i;
    std::uint32_t id = readWord(cases[i].request.data() + 20);
    // A reply carries its request's id plus 100, unknown ids included: 42 is answered with 142.
    EXPECT_EQ(readWord(r.data() + 20), id + 100) << i;
    EXPECT_EQ(readWord(r.data() + 4), cases[i].size) << i;
    EXPECT_EQ((readWord(r.data()) >> 24) == 1, cases[i].simple) << i;
    EXPECT_EQ(readWord(r.data() + 8), MsgTypeRPC) << i;
    // The 7 that the request builders pass to writeHeader has to come back unchanged.
    EXPECT_EQ(readWord(r.data() + 12), 7u) << i;
    EXPECT_EQ(readWord(r.data() + 24), TypeInteger32) << i;
    EXPECT_EQ(replyCode(r), cases[i].code) << i;
  }
  EXPECT_EQ(service.mark(), 5u);
  std::vector<std::uint8_t> none;
  // Ten bytes cannot hold the 24-byte header, and the empty vector has no data to read, so the
  // length alone must lead to the refusal.
  EXPECT_FALSE(service.handle(none.data(), 10, none));
}

TEST_F(ServiceFixture, StacksComeBackInRequestOrderEachEndedByZero) {
  std::uint64_t a[] = {0x10, 0x20, 0x30}, b[] = {0x99};
  std::uint32_t ia = stacks.intern(a, 3), ib = stacks.intern(b, 1), ie = stacks.intern(nullptr, 0);
  // The repeated id is answered twice and the empty stack is a lone zero, so the reply data is 99
  // 0 10 20 30 0 0 99 0 in hexadecimal words.
  auto got = stacksOf(call(stacksRequest({ib, ia, ie, ib})));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], std::vector<std::uint64_t>{0x99});
  EXPECT_EQ(got[1], (std::vector<std::uint64_t>{0x10, 0x20, 0x30}));
  EXPECT_TRUE(got[2].empty());
  EXPECT_EQ(got[3], std::vector<std::uint64_t>{0x99});
  // An empty list of ids is a valid request, answered with success and no stacks.
  auto r = call(stacksRequest({}));
  EXPECT_EQ(replyCode(r), 0);
  EXPECT_TRUE(stacksOf(r).empty());

  // A descriptor that claims more ids than the request holds is refused.
  auto bad = stacksRequest({ia});
  // Count and byte length agree with each other (1000 ids of 4 bytes), so only a comparison with
  // the real request length, 48 + 4 = 52 bytes, can expose the claim.
  writeWord(bad.data() + 44, 1000);
  writeWord(bad.data() + 32, 4000);
  EXPECT_EQ(replyCode(call(bad)), MigTypeError);
}

TEST_F(ServiceFixture, ZoneNamesAndNodeNumber) {
  auto r = call(simpleRequest(RoutineGetZoneNames));
  ASSERT_EQ(replyCode(r), 0);
  EXPECT_EQ(readWord(r.data() + 60), 1u);
  std::uint32_t bytes = readWord(r.data() + 48), offset = readWord(r.data() + 52);
  // The length of 8 takes in the zero that ends the name's seven letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + offset), bytes), std::string("default", 8));
  // A value above 32 bits shows that both halves are sent: the high word is 256 and the low word
  // 3.
  sequence = (1ull << 40) + 3;
  r = call(simpleRequest(RoutineGetCurrentMallocNodeNumber));
  EXPECT_EQ(readWord(r.data() + 40), TypeInteger64);
  EXPECT_EQ(readWord64(r.data() + 44), (1ull << 40) + 3);
}
