/*
 * Checks the allocation library from outside, by running real programs with it inserted. Most
 * fixture tests follow one path: start the fixture in a mode, wait for its "ready" line, connect a
 * client to the server named after its process id, and compare the decoded replies with what that
 * mode allocates. Waiting for "ready" matters, since a request sent earlier could see a half-built
 * heap. Stack ids become function names through a second request and the fixture's own symbol
 * table.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "ElfSymbols.h"
#include "PreloadedProgram.h"

using namespace heaplens;
using namespace heaplens::testing;

namespace {

const std::string fixture = std::string(BW_FIXTURE_DIR) + "/heaplens_fixture";

// Blocks of the fixture by size: how many, and through which stack ids.
std::map<std::uint64_t, std::vector<NodeRecord>> bySize(const std::vector<NodeRecord>& nodes) {
  std::map<std::uint64_t, std::vector<NodeRecord>> m;
  for (auto& n : nodes) m[n.size].push_back(n);
  return m;
}

// The innermost frame's function of each stack id.
std::map<std::uint32_t, std::string> innermostNames(RawClient& client, const std::vector<std::uint32_t>& ids,
                                                     const ElfSymbols& symbols) {
  std::map<std::uint32_t, std::string> names;
  auto stacks = stacksOf(client.call(stacksRequest(ids)));
  // The reply carries no ids, only stacks in request order, so a stack belongs to the id at the
  // same index. A differing count is reported here, and the loop then stays within the shorter
  // list.
  EXPECT_EQ(stacks.size(), ids.size());
  for (std::size_t i = 0; i < stacks.size() && i < ids.size(); ++i)
    names[ids[i]] = stacks[i].empty() ? std::string() : symbols.nameFor(stacks[i][0]);
  return names;
}

}  // namespace

TEST(Preload, RecordsTheFixturesBlocksWithTheirSizesAndCallers) {
  PreloadedProgram program({fixture, "sizes"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  ASSERT_TRUE(client.connected());
  auto blocks = bySize(nodesOf(client.call(mallocDataRequest(DataSetAll))));

  // Half of the 100 small blocks were freed again; realloc moved 10 to 5000.
  EXPECT_EQ(blocks[24].size(), 50u);
  EXPECT_EQ(blocks[4096].size(), 10u);
  // No block of size 10 may remain: a moved block has to leave the table under its old size as
  // well as enter it under the new one.
  EXPECT_EQ(blocks[10].size(), 0u);
  for (std::uint64_t size : {63, 5000, 100, 512, 300, 33, 77, 1}) EXPECT_EQ(blocks[size].size(), 1u) << size;
  for (auto& n : blocks[24]) EXPECT_EQ(n.stackId, blocks[24][0].stackId);
  // These two blocks also show that aligned allocations are recorded at the address the program
  // received: multiples of 256 and of 64.
  EXPECT_EQ(blocks[512][0].address % 256, 0u);
  EXPECT_EQ(blocks[100][0].address % 64, 0u);

  ElfSymbols symbols(fixture);
  ASSERT_FALSE(symbols.empty());
  // One representative block is enough for each size, because a stack id stands for a whole call
  // path.
  std::vector<std::uint32_t> ids = {blocks[24][0].stackId, blocks[4096][0].stackId, blocks[5000][0].stackId,
                                    blocks[63][0].stackId, blocks[1][0].stackId};
  auto names = innermostNames(client, ids, symbols);
  EXPECT_EQ(names[ids[0]], "small_blocks");
  EXPECT_EQ(names[ids[1]], "large_blocks");
  EXPECT_EQ(names[ids[2]], "mixed_blocks");
  EXPECT_EQ(names[ids[3]], "mixed_blocks");
  EXPECT_EQ(names[ids[4]], "mixed_blocks");
  // Every call site is a stack of its own; the same loop shares one.
  EXPECT_NE(ids[2], ids[3]);
  auto stacks = stacksOf(client.call(stacksRequest({ids[0]})));
  ASSERT_EQ(stacks.size(), 1u);
  // Entry 0 is the innermost frame and entry 1 its caller, so at least two are needed to find main
  // directly above small_blocks.
  ASSERT_GE(stacks[0].size(), 2u);
  EXPECT_EQ(symbols.nameFor(stacks[0][1]), "main");

  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
  // A program that ends takes its name with it.
  struct stat st;
  EXPECT_NE(::stat(nameSocketPath("Heaplens-" + std::to_string(program.pid())).c_str(), &st), 0);
}

TEST(Preload, TheMarkSeparatesOldBlocksFromNewOnes) {
  PreloadedProgram program({fixture, "sizes"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  auto before = nodesOf(client.call(mallocDataRequest(DataSetAll)));
  ASSERT_EQ(replyCode(client.call(simpleRequest(RoutineResetMalloc))), 0);
  // The fixture is idle after "ready", so nothing is newer than the mark and every earlier block
  // falls on its old side.
  EXPECT_EQ(nodesOf(client.call(mallocDataRequest(DataSetSinceMark))).size(), 0u);
  EXPECT_EQ(nodesOf(client.call(mallocDataRequest(DataSetBeforeMark))).size(), before.size());
  auto r = client.call(simpleRequest(RoutineCanProtectHeap));
  EXPECT_EQ(replyCode(r), 0);
  // The answer is the last word of the 48-byte reply, after the reply code; 0 means the heap
  // cannot be protected.
  EXPECT_EQ(readWord(r.data() + 44), 0u);
}

TEST(Preload, ThreadsAllocatingAtOnceAreAllCounted) {
  PreloadedProgram program({fixture, "threads"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  auto blocks = bySize(nodesOf(client.call(mallocDataRequest(DataSetAll))));
  for (std::uint64_t size : {16, 32, 48, 64}) EXPECT_EQ(blocks[size].size(), 100u) << size;
  // Counts how often each sequence number occurs. Two threads that drew the same number would show
  // up here as a count of 2, even if no block was lost.
  std::map<std::uint64_t, int> sequences;
  for (auto& [size, list] : blocks)
    for (auto& n : list) ++sequences[n.sequence];
  for (auto& [seq, count] : sequences) EXPECT_EQ(count, 1) << "sequence " << seq << " given twice";
}

TEST(Preload, AForkedChildServesUnderItsOwnProcessId) {
  PreloadedProgram program({fixture, "fork"});
  std::string line = program.readLine();
  ASSERT_EQ(line.rfind("child ", 0), 0u) << line;
  // Skips the six characters of "child ", so "child 4321" gives 4321.
  pid_t child = std::stoi(line.substr(6));
  ASSERT_EQ(program.readLine(), "ready");

  // Parent and child are asked separately, each under the name made from its own process id.
  RawClient parentClient(program.pid()), childClient(child);
  ASSERT_TRUE(parentClient.connected());
  ASSERT_TRUE(childClient.connected());
  auto parentBlocks = bySize(nodesOf(parentClient.call(mallocDataRequest(DataSetAll))));
  auto childBlocks = bySize(nodesOf(childClient.call(mallocDataRequest(DataSetAll))));
  // The 777-byte blocks are allocated after the fork in the child alone, so the parent must not
  // list them.
  EXPECT_EQ(parentBlocks[777].size(), 0u);
  EXPECT_EQ(childBlocks[777].size(), 7u);
  // The child's heap is a copy of the parent's: the older blocks are there too.
  EXPECT_EQ(childBlocks[4096].size(), 10u);
  ElfSymbols symbols(fixture);
  auto names = innermostNames(childClient, {childBlocks[777][0].stackId}, symbols);
  EXPECT_EQ(names[childBlocks[777][0].stackId], "child_blocks");
  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}

TEST(Preload, SystemProgramsRunUnchanged) {
  const std::string input = usePrivateNameDirectory() + "/sort-input.txt";
  {
    std::ofstream f(input);
    // 20011 is prime and larger than the line count, so all keys differ and sort has no ties to
    // break. They start 0, 7919, 15838, 3746, which is far from sorted.
    for (int i = 0; i < 20000; ++i) f << (i * 7919) % 20011 << " line " << i << "\n";
  }
  struct Case {
    std::vector<std::string> argv;
  };
  std::vector<Case> cases = {
      {{"/bin/ls", "-la", "/usr/bin"}},
      {{"/usr/bin/sort", "-n", input}},
      {{"/bin/sh", "-c", "echo one; /bin/echo two | /usr/bin/tr a-z A-Z"}},
  };
  for (auto& c : cases) {
    // The plain run has LD_PRELOAD taken out of its environment even if the test program itself
    // was started with one.
    PreloadedProgram plain(c.argv, false), preloaded(c.argv, true);
    // Output is read to its end before finish() waits, since a program blocked on a full pipe
    // would never exit.
    std::string expected = plain.readAll(), got = preloaded.readAll();
    EXPECT_EQ(plain.finish(), 0) << c.argv[0];
    EXPECT_EQ(preloaded.finish(), 0) << c.argv[0];
    EXPECT_FALSE(got.empty()) << c.argv[0];
    EXPECT_EQ(got, expected) << c.argv[0];
  }
}

TEST(Preload, AProgramThatClosesTheLibrarysDescriptorsRunsOn) {
  PreloadedProgram program({fixture, "closefds"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  // Either outcome will do: no connection, or a connection that ends without a reply. The && keeps
  // call() from running on a client that has no socket.
  EXPECT_FALSE(client.connected() && !client.call(simpleRequest(RoutineCanProtectHeap)).empty());
  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}

TEST(Preload, ForksWhileOtherThreadsAllocateNeitherHangNorLoseTheLibrary) {
  PreloadedProgram program({fixture, "forkstorm"});
  ASSERT_EQ(program.readLine(), "ready");
  RawClient client(program.pid());
  EXPECT_EQ(replyCode(client.call(mallocDataRequest(DataSetAll))), 0);
  program.closeInput();
  // finish() waits without a time limit, so a deadlock after a fork would show as a test that does
  // not end, and a crash as a status other than 0.
  EXPECT_EQ(program.finish(), 0);
}
