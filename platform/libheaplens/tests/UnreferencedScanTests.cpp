// The conservative scan: the tracing over memory of the test's own, and the
// whole scan inside a fixture that loses some blocks and keeps others
// reachable only from a stack, a global, another block and another thread.
#include <gtest/gtest.h>

#include <map>

#include "PreloadedProgram.h"
#include "UnreferencedScan.h"

using namespace heaplens;
using namespace heaplens::testing;

namespace {

const std::string fixture = std::string(BW_FIXTURE_DIR) + "/heaplens_fixture";

TEST(Reachability, RootsReachBlocksThroughInteriorPointersAndChainsButNotCycles) {
  // Six "blocks" of 64 bytes in one array of words, in address order.
  alignas(8) std::uint64_t heap[6][8] = {};
  auto at = [&](int i, int word = 0) { return reinterpret_cast<std::uint64_t>(&heap[i][word]); };
  heap[0][3] = at(1, 5);  // 0 -> 1, into its middle
  heap[1][7] = at(2);     // 1 -> 2, from its last word
  heap[3][0] = at(4);     // 3 <-> 4: a cycle nothing reaches
  heap[4][0] = at(3);
  heap[5][1] = 12345;     // 5 holds no pointer and none points to it
  std::uint64_t roots[] = {0, at(0, 2), 77};

  Reachability r;
  ASSERT_TRUE(r.reserve(6));
  for (int i = 0; i < 6; ++i) r.addBlock(at(i), 64);
  r.scanRange(reinterpret_cast<std::uint64_t>(roots), reinterpret_cast<std::uint64_t>(roots + 3));
  r.trace();
  std::vector<bool> reached;
  for (std::size_t i = 0; i < r.blockCount(); ++i) reached.push_back(r.reached(i));
  EXPECT_EQ(reached, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_EQ(r.blockHolding(at(5) + 64), -1);  // one past the last byte
  EXPECT_EQ(r.blockHolding(at(2) + 63), 2);
}

TEST(UnreferencedScan, ReportsTheLostBlocksAndNoneThatAreStillReachable) {
  PreloadedProgram program({fixture, "leaks"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  ASSERT_TRUE(client.connected());
  for (int round = 0; round < 2; ++round) {
    auto reply = client.call(simpleRequest(RoutineGetUnreferencedData));
    ASSERT_GE(reply.size(), 32u);
    ASSERT_EQ(readWord(reply.data() + 28), 0u) << "the scan answered a code";
    std::map<std::uint64_t, int> sizes;
    for (const auto& n : nodesOf(reply)) ++sizes[n.size];
    EXPECT_EQ(sizes[1111], 3) << "round " << round;
    for (std::uint64_t kept : {2222, 3333, 4444, 5555, 6666}) EXPECT_EQ(sizes.count(kept), 0u) << kept;
  }
  // The stopped threads went on: the program ends as it should.
  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}

}  // namespace
