/*
 * Checks a model that gathers heap nodes into groups by allocation stack and then lets the groups
 * be browsed, tallied, filtered and sorted into named colors. The fixture gives the model a fake
 * delegate that answers with stacks and frame names, and seven nodes whose sizes identify them. A
 * test loads first; column calls then build on column zero, which is asked for again after a
 * change of orientation. Filters accumulate on the filtered groups until they are removed or a new
 * load succeeds, while the grouped set stays as loaded.
 */
#include <gtest/gtest.h>

#include "FixtureDelegate.h"
#include "heaplens/MallocStacks.h"
#include "plinthar/HVLog.h"
#include "testsupport/HVTestLog.h"

using heaplens::NodeRecord;

namespace {

constexpr std::uint64_t Main = 0x100, Parse = 0x200, AllocNode = 0x300, MakeString = 0x400;

// The delegate is declared before the model because the model is given its address: members are
// destroyed in reverse order, so the delegate outlives the model.
struct ModelFixture : ::testing::Test {
  FixtureDelegate delegate;
  MallocStacks model;
  std::vector<NodeRecord> records;

  ModelFixture() {
    delegate.names = {{Main, "main"}, {Parse, "parse"}, {AllocNode, "alloc_node"}, {MakeString, "make_string"}};
    // Innermost frame first. Id 4 is the same stack as id 1.
    delegate.stacks = {{1, {AllocNode, Parse, Main}},
                       {2, {MakeString, Parse, Main}},
                       {3, {MakeString, Main}},
                       {4, {AllocNode, Parse, Main}},
                       {5, {Parse, Main}}};
    auto node = [](std::uint64_t address, std::uint32_t id, std::uint64_t size, std::uint32_t zone) {
      return NodeRecord{address, id, 0, size, address, 0, zone};
    };
    // Each node has its own size, so a list of sizes tells which nodes are present and in what
    // order. Zone 0 holds 10, 20, 40 and 70, zone 1 holds 30, 50 and 60: 140 each, 280 together.
    // Changing a size or a zone breaks the sums expected below.
    records = {node(0xA0, 1, 10, 0), node(0xA1, 2, 20, 0), node(0xA2, 1, 30, 1), node(0xA3, 3, 40, 0),
               node(0xA4, 4, 50, 1), node(0xA5, 2, 60, 1), node(0xA6, 5, 70, 0)};
    model.setDelegate(&delegate);
  }
  // A failed ASSERT here returns from this helper only; the test that called it goes on, with the
  // failure recorded.
  void load() { ASSERT_TRUE(model.setMallocData(records.data(), records.size())); }
  HeaplensName name(const char* s) { return delegate.unique(s); }
  // Flattens the nodes of the given groups, so the expected lists below depend on the order of the
  // groups as well as of the nodes within them.
  std::vector<std::uint64_t> sizesOf(const ColumnData& data) {
    std::vector<std::uint64_t> sizes;
    for (auto* n : model.mallocDataFromColumnData(data, nullptr)) sizes.push_back(n->size);
    return sizes;
  }
  // Names of the frames at a depth of each group.
  std::vector<std::string> framesAt(const ColumnData& data, std::size_t depth) {
    std::vector<std::string> out;
    for (auto& g : data) out.push_back(*delegate.nameForPC(model.frameAt(g->stack, depth)));
    return out;
  }
};

}  // namespace

TEST(MallocStacksUnique, HashAndDescriptionFollowTheirRules) {
  MallocStack s{{1, 2}};
  // h = 1, then (1 << 4) + 2 = 18; 18 + (18 ^ 0) * 65521.
  EXPECT_EQ(MallocStacks::stackHash(s), 1179396u);
  EXPECT_EQ(MallocStacks::describeStack(s), "1, 2");
  MallocStacks model;
  // Equal frames must give the same pointer, so stacks can be compared by address. The order of
  // frames counts: 5, 6, 7 and 7, 6, 5 are two stacks, which with 5, 6, 8 makes three.
  const MallocStack* a = model.uniqueStack({5, 6, 7});
  EXPECT_EQ(model.uniqueStack({5, 6, 7}), a);
  EXPECT_NE(model.uniqueStack({5, 6, 8}), a);
  EXPECT_NE(model.uniqueStack({7, 6, 5}), a);
  EXPECT_EQ(model.uniqueStackCount(), 3u);
}

TEST_F(ModelFixture, LoadingAsksForEachNewIdInNodeOrderAndGroupsByFirstAppearance) {
  load();
  ASSERT_EQ(delegate.asked.size(), 1u);
  // In node order, each new id once.
  EXPECT_EQ(delegate.asked[0], (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  // Ids 1 and 4 name equal stacks: one member, one group.
  EXPECT_EQ(model.uniqueStackCount(), 4u);
  const ColumnData& groups = model.compressedData();
  ASSERT_EQ(groups.size(), 4u);
  // Groups stand in the order their stack is first met: ids 1 and 4 share the first group, id 2
  // makes the second, id 3 the third and id 5 the fourth.
  EXPECT_EQ(sizesOf({groups[0]}), (std::vector<std::uint64_t>{10, 30, 50}));
  EXPECT_EQ(sizesOf({groups[1]}), (std::vector<std::uint64_t>{20, 60}));
  // A group of several nodes keeps a list, while a group of one points straight at its node. The
  // packed field holds the number of frames shifted left by one, with the low bit set for a list:
  // three frames with a list give 7, two frames without one give 4.
  EXPECT_TRUE(groups[0]->hasList());
  EXPECT_FALSE(groups[2]->hasList());
  EXPECT_EQ(groups[2]->node->size, 40u);
  EXPECT_EQ(groups[0]->lengthAndFlag, (3u << 1) + 1);
  EXPECT_EQ(groups[3]->lengthAndFlag, 2u << 1);
}

TEST_F(ModelFixture, ALoadOfKnownIdsStillAsksAndARefusalKeepsThePreviousGroups) {
  load();
  model.columnZeroData();
  ASSERT_TRUE(model.filterDataWith(name("make_string"), MatchExact));
  // Drops the only node with id 5, so the group of parse under main goes and three remain. The new
  // load also ends the filter set just above.
  records.pop_back();
  load();
  ASSERT_EQ(delegate.asked.size(), 2u);
  EXPECT_TRUE(delegate.asked[1].empty());
  EXPECT_FALSE(model.isFiltered());
  EXPECT_EQ(model.compressedData().size(), 3u);

  // Id 9 is new, so the delegate has to answer for it. Neither a refusal nor an incomplete answer
  // may let the node in: the total below stays at 210, without its size of 5.
  records.push_back(NodeRecord{0xB0, 9, 0, 5, 99, 0, 0});
  delegate.stacks[9] = {Main};
  delegate.refuse = true;
  EXPECT_FALSE(model.setMallocData(records.data(), records.size()));
  delegate.refuse = false;
  delegate.shortAnswer = true;
  EXPECT_FALSE(model.setMallocData(records.data(), records.size()));
  EXPECT_EQ(model.compressedData().size(), 3u);
  EXPECT_EQ(model.countColumnData(model.compressedData(), true), 10u + 20 + 30 + 40 + 50 + 60);
}

TEST_F(ModelFixture, ColumnsFollowTheSelectedNamesInBothOrientations) {
  load();
  const ColumnData& zero = model.columnZeroData();
  EXPECT_EQ(framesAt(zero, 0), (std::vector<std::string>{"main", "main", "main", "main"}));
  const ColumnData* one = model.dataInColumn(1, name("main"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->size(), 4u);
  // Column 2 narrows column 1 by the name at depth 1, so the columns must be opened from left to
  // right. Column 5 has no column 4 to narrow and is null.
  const ColumnData* two = model.dataInColumn(2, name("parse"));
  ASSERT_NE(two, nullptr);
  // make_string <- main is not under parse; parse <- main is, and has no
  // frame at depth 2 (0 names none).
  EXPECT_EQ(framesAt(*two, 2), (std::vector<std::string>{"alloc_node", "make_string", "0x0"}));
  EXPECT_EQ(model.pcsForColumnData(*two, 2, false).size(), 2u);
  EXPECT_EQ(model.dataInColumn(5, name("main")), nullptr);
  // Only the stack that ends in make_string at depth 1 counts as a leaf there; the other
  // make_string lies at depth 2, under parse.
  EXPECT_EQ(model.leafDataInColumn(1, name("make_string")).size(), 1u);
  EXPECT_EQ(model.dataInColumn(3), nullptr);

  // Inverted, depth 0 is the innermost frame, so the two make_string stacks meet in column 0 and
  // part at their callers, parse and main.
  model.setInverted(true);
  model.columnZeroData();
  const ColumnData* inv = model.dataInColumn(1, name("make_string"));
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(framesAt(*inv, 1), (std::vector<std::string>{"parse", "main"}));
  EXPECT_TRUE(model.allStacksSame(model.leafDataInColumn(0, name("alloc_node"))));
  EXPECT_FALSE(model.allStacksSame(*inv));
}

TEST_F(ModelFixture, TalliesCarryTheLeafFlagOfTheGroupCountedLast) {
  load();
  const ColumnData& zero = model.columnZeroData();
  // A tally is the count or size shifted left by one, with the leaf flag in the low bit. A reader
  // must shift right before using the number.
  auto depth1 = model.pcsForColumnData(zero, 1, false);
  // parse: 3 + 2 + 1 nodes; leaf in the last group (parse <- main) only.
  EXPECT_EQ(depth1[Parse], (6u << 1) | 1);
  EXPECT_EQ(depth1[MakeString], (1u << 1) | 1);
  EXPECT_EQ(depth1.count(Main), 0u);
  auto sizes = model.pcsForColumnData(zero, 2, true);
  EXPECT_EQ(sizes[AllocNode], ((10u + 30 + 50) << 1) | 1);
  EXPECT_EQ(sizes[MakeString], ((20u + 60) << 1) | 1);

  // Not a leaf when the group counted last goes deeper.
  ColumnData reordered = {zero[3], zero[0]};
  EXPECT_EQ(model.pcsForColumnData(reordered, 1, false).at(Parse), 4u << 1);

  auto flat = model.allPcsForColumnData(zero, false);
  EXPECT_EQ(flat[Main], (7u << 1) | 1);
  EXPECT_EQ(flat[MakeString], (3u << 1) | 1);
  std::size_t nodes = 0;
  EXPECT_EQ(model.mallocSizeOfData(zero, &nodes), 280u);
  EXPECT_EQ(nodes, 7u);
  EXPECT_EQ(model.nodeCount(), 7u);
  EXPECT_EQ(model.zoneInfoShowingSizes(true), (std::map<std::uint32_t, std::uint64_t>{{0, 140}, {1, 140}}));
  EXPECT_EQ(model.zoneInfoShowingSizes(false), (std::map<std::uint32_t, std::uint64_t>{{0, 4}, {1, 3}}));
}

TEST_F(ModelFixture, TextFiltersCutEachStackAtItsMatchingFrame) {
  load();
  struct Case {
    const char* text;
    int type;
    bool inverted;
    std::vector<std::string> firstColumn;
    std::size_t lengthOfFirst;
  };
  // A match keeps the frames from the matching one onward in the current orientation. For main,
  // parse, alloc_node the text parse leaves two frames; inverted, it leaves parse and main, again
  // two. Groups without a match are dropped. Substrings ignore case, and expressions need
  // backslashes before grouping and alternation.
  std::vector<Case> cases = {
      {"parse", MatchExact, false, {"parse", "parse", "parse"}, 2},
      {"parse", MatchExact, true, {"parse", "parse", "parse"}, 2},
      {"PARS", MatchExact, false, {}, 0},
      {"MAKE_s", MatchSubstring, false, {"make_string", "make_string"}, 1},
      {"^alloc", MatchRegex, true, {"alloc_node"}, 3},
      {"a\\(lloc\\|ke\\)_", MatchRegex, false, {"alloc_node", "make_string", "make_string"}, 1},
      {"Parse", MatchRegex, false, {}, 0},  // expressions are case-sensitive
  };
  for (auto& c : cases) {
    // Filters stack, so each case must start from the full set.
    model.removeFilters();
    model.setInverted(c.inverted);
    bool any = model.filterDataWith(name(c.text), c.type);
    EXPECT_EQ(any, !c.firstColumn.empty()) << c.text;
    EXPECT_EQ(framesAt(model.filteredData(), 0), c.firstColumn) << c.text;
    if (any) {
      EXPECT_EQ(model.filteredData()[0]->length(), c.lengthOfFirst) << c.text;
    }
  }
  model.setInverted(false);
  model.removeFilters();
  // A failed compile answers NO and changes nothing.
  ASSERT_TRUE(model.filterDataWith(name("parse"), MatchExact));
  EXPECT_FALSE(model.filterDataWith(name("\\("), MatchRegex));
  EXPECT_EQ(model.filteredData().size(), 3u);
  // Filters stack: of the three, one is under alloc_node.
  EXPECT_TRUE(model.filterDataWith(name("alloc"), MatchSubstring));
  EXPECT_EQ(model.filteredData().size(), 1u);
  // The filtered groups still hold their nodes.
  EXPECT_EQ(sizesOf(model.filteredData()), (std::vector<std::uint64_t>{10, 30, 50}));
  model.removeFilters();
  EXPECT_EQ(model.filteredData().size(), 4u);
  EXPECT_FALSE(model.isFiltered());
}

TEST_F(ModelFixture, ForgettingByRangeColumnAndZone) {
  load();
  // A range of one address from 0x300 covers alloc_node alone and removes the first group.
  model.forgetStacksWithRange(AllocNode, 1);
  EXPECT_EQ(model.filteredData().size(), 3u);
  model.columnZeroData();
  model.dataInColumn(1, name("main"));
  // Removes only the stack with make_string at depth 1. The one that has it at depth 2, holding
  // sizes 20 and 60, stays.
  model.forgetStacksInColumn(1, name("make_string"));
  EXPECT_EQ(sizesOf(model.filteredData()), (std::vector<std::uint64_t>{20, 60, 70}));

  model.removeFilters();
  model.forgetStacksWithZoneIndex(1);
  const ColumnData& left = model.filteredData();
  ASSERT_EQ(left.size(), 4u);
  // The first group loses 30 and 50 to zone 1. With one node left it must change from a list to
  // the plain node form.
  EXPECT_FALSE(left[0]->hasList());
  EXPECT_EQ(left[0]->node->size, 10u);
  EXPECT_EQ(sizesOf(left), (std::vector<std::uint64_t>{10, 20, 40, 70}));
  // The grouped set keeps its lists.
  EXPECT_EQ(model.compressedData()[0]->nodeCount(), 3u);
  model.forgetStacksWithZoneIndex(0);
  EXPECT_TRUE(model.filteredData().empty());
}

TEST_F(ModelFixture, CategoriesTakeGroupsOutOfDefault) {
  load();
  HVTestLogCapture capture;
  const std::vector<std::string>& log = capture.lines;
  model.columnZeroData();
  model.initColors();
  EXPECT_TRUE(model.validColor("default"));
  EXPECT_FALSE(model.validColor("red"));
  // Zone 0: two groups lie wholly in it; the two others only partly, and
  // each of those is logged once.
  model.moveStacksInZone(0, "red");
  EXPECT_EQ(sizesOf(model.dataForColor("red")), (std::vector<std::uint64_t>{40, 70}));
  EXPECT_EQ(sizesOf(model.defaultData()), (std::vector<std::uint64_t>{10, 30, 50, 20, 60}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Some malloc nodes cannot be moved"), std::string::npos);
  capture.stop();

  // Matches alloc_node whatever the case, and takes that group out of default.
  model.moveStacksWithString(name("NODE"), "blue");
  EXPECT_EQ(sizesOf(model.dataForColor("blue")), (std::vector<std::uint64_t>{10, 30, 50}));
  model.dataInColumn(1, name("main"));
  // Three stacks have parse at depth 1, but one is already blue and one red. Only the group still
  // in default becomes green.
  model.moveStacksInColumn(1, name("parse"), "green");
  EXPECT_EQ(sizesOf(model.dataForColor("green")), (std::vector<std::uint64_t>{20, 60}));
  EXPECT_TRUE(model.defaultData().empty());
  // Default stays in the result with 0 after its last group has left.
  EXPECT_EQ(model.colorInfoShowingSizes(true),
            (std::map<std::string, std::uint64_t>{{"blue", 90}, {"default", 0}, {"green", 80}, {"red", 110}}));
  model.filterWithColor("blue");
  EXPECT_EQ(model.filteredData().size(), 1u);
}
