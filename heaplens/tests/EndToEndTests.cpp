/*
 * Follows a running program's blocks from the live process to the rows a browser would show. The
 * client, found by process id, fetches the node records and the model groups them, turning to the
 * delegate for stacks, which come over the same client, and for names, which come from the
 * fixture's symbols. The grouping is checked from the innermost frame first and then from main
 * down. The client and the symbols must outlive the delegate, which holds only references to them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "heaplens/HeaplensClient.h"
#include "heaplens/MallocStacks.h"
#include "libheaplens/tests/ElfSymbols.h"
#include "libheaplens/tests/PreloadedProgram.h"

using namespace heaplens;
using namespace heaplens::testing;

namespace {

const std::string fixture = std::string(BW_FIXTURE_DIR) + "/heaplens_fixture";

// What a process window gives its model: names from the program's own
// symbols, stacks from the library.
class ProgramDelegate : public MallocStacksDelegate {
 public:
  ProgramDelegate(HeaplensClient& client, const ElfSymbols& symbols) : client_(client), symbols_(symbols) {}
  // Equal strings come back as one address, and a set's elements stay put as it grows, so a name
  // handed out stays valid as long as the delegate.
  HeaplensName unique(const std::string& s) { return &*names_.insert(s).first; }
  HeaplensName nameForPC(std::uint64_t pc) override {
    std::string name = symbols_.nameFor(pc);
    return unique(name.empty() ? "0x" + std::to_string(pc) : name);
  }
  bool getStacks(const std::uint32_t* ids, std::size_t bytes, std::size_t count,
                 std::vector<std::uint64_t>& data) override {
    return client_.getStacks(ids, bytes, count, data) == 0;
  }

 private:
  HeaplensClient& client_;
  const ElfSymbols& symbols_;
  std::set<std::string> names_;
};

// Function name -> (nodes, bytes), merged as the browser merges its rows.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rowsAt(MallocStacks& model, ProgramDelegate& names,
                                                                      const ColumnData& data, std::size_t column) {
  // Several program counters can lie in one function, so both passes add to the row of that name.
  // The shift drops the lowest bit of a value: 100 and 101 both read as 50.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rows;
  for (auto& [pc, value] : model.pcsForColumnData(data, column, false)) rows[*names.nameForPC(pc)].first += value >> 1;
  for (auto& [pc, value] : model.pcsForColumnData(data, column, true)) rows[*names.nameForPC(pc)].second += value >> 1;
  return rows;
}

}  // namespace

TEST(HeaplensEndToEnd, TheFixturesBlocksGroupUnderTheFunctionsThatAllocatedThem) {
  PreloadedProgram program({fixture, "sizes"});
  ASSERT_EQ(program.readLine(), "ready");
  auto client = HeaplensClient::forProcess(program.pid());
  ASSERT_NE(client, nullptr);
  ElfSymbols symbols(fixture);
  ProgramDelegate delegate(*client, symbols);

  int canProtect = -1;
  ASSERT_EQ(client->canProtectHeap(&canProtect), 0);
  EXPECT_EQ(canProtect, 0);
  std::vector<NodeRecord> nodes;
  ASSERT_EQ(client->getMallocData(DataSetAll, nodes), 0);
  std::vector<std::string> zones;
  ASSERT_EQ(client->getZoneNames(zones), 0);
  EXPECT_EQ(zones, std::vector<std::string>{"default"});

  MallocStacks model;
  model.setDelegate(&delegate);
  ASSERT_TRUE(model.setMallocData(nodes.data(), nodes.size()));

  // Allocated in: the innermost frames, inverted.
  model.setInverted(true);
  const ColumnData& zero = model.columnZeroData();
  auto innermost = rowsAt(model, delegate, zero, 0);
  EXPECT_EQ(innermost["small_blocks"], std::make_pair(std::uint64_t(50), std::uint64_t(50 * 24)));
  EXPECT_EQ(innermost["large_blocks"], std::make_pair(std::uint64_t(10), std::uint64_t(40960)));
  EXPECT_EQ(innermost["mixed_blocks"],
            std::make_pair(std::uint64_t(8), std::uint64_t(63 + 5000 + 100 + 512 + 300 + 33 + 77 + 1)));
  ColumnData small = model.leafDataInColumn(0, delegate.unique("small_blocks"));
  // The fifty blocks share one call path, so they form a single group and one stack stands for
  // them all.
  ASSERT_EQ(small.size(), 1u);
  EXPECT_TRUE(model.allStacksSame(small));
  const MallocStack* stack = nullptr;
  auto smallNodes = model.mallocDataFromColumnData(small, &stack);
  EXPECT_EQ(smallNodes.size(), 50u);
  ASSERT_NE(stack, nullptr);
  // Frame 0 is the innermost and frame 1 its caller; the assertion ends the test before a shorter
  // stack is indexed.
  ASSERT_GE(stack->length(), 2u);
  EXPECT_EQ(*delegate.nameForPC(stack->pcs[1]), "main");

  // The tree from main down: main's callees in column 1.
  model.setInverted(false);
  ASSERT_TRUE(model.filterDataWith(delegate.unique("main"), MatchExact));
  // Column 0 is asked for again after the filter changed and before column 1 is; its result is not
  // needed here.
  model.columnZeroData();
  const ColumnData* callees = model.dataInColumn(1, delegate.unique("main"));
  ASSERT_NE(callees, nullptr);
  auto rows = rowsAt(model, delegate, *callees, 1);
  EXPECT_EQ(rows["small_blocks"].first, 50u);
  EXPECT_EQ(rows["large_blocks"].first, 10u);
  EXPECT_EQ(rows["mixed_blocks"].first, 8u);

  // A mark taken now: nothing new since.
  ASSERT_EQ(client->resetMalloc(), 0);
  // The list still holds the first fetch's records, so finding it empty also shows that the call
  // replaces old contents.
  ASSERT_EQ(client->getMallocData(DataSetSinceMark, nodes), 0);
  EXPECT_TRUE(nodes.empty());
  EXPECT_NE(client->protectHeap(), 0);
  EXPECT_EQ(client->getUnreferencedData(nodes), 0);

  program.closeInput();
  EXPECT_EQ(program.finish(), 0);
}
