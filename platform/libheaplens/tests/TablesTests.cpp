/*
 * Checks the two tables against models kept by the tests: BlockTable against a std::unordered_map
 * that goes through the same operations, StackTable against the ids and arrays the tests hold.
 * Each test has its own function-local static table, which keeps the table off the stack and free
 * of another test's entries.
 */
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "BlockTable.h"
#include "StackTable.h"

using namespace heaplens;

TEST(BlockTable, MatchesAReferenceMapThroughRandomInsertsAndRemoves) {
  static BlockTable table;
  std::unordered_map<std::uint64_t, std::uint64_t> reference;
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  for (int step = 0; step < 200000; ++step) {
    // Few distinct addresses, so that removals, re-inserts and long probe
    // chains all happen.
    std::uint64_t address = 0x10000 + (rng() % 5000) * 16;
    // About two steps in three insert and one removes. erase() returns 1 only for a present
    // address, so remove() must agree with it, and both lose the entry together.
    if (rng() % 3) {
      table.insert(address, step, step, 1);
      reference[address] = std::uint64_t(step);
    } else {
      EXPECT_EQ(table.remove(address), reference.erase(address) == 1);
    }
  }
  EXPECT_EQ(table.count(), reference.size());
  // The walk finds entries the reference lacks and the count finds repeated ones; the find() loop
  // afterwards proves that every entry can also be reached by its address.
  std::size_t seen = 0;
  table.forEach([&](const BlockEntry& e) {
    ++seen;
    auto it = reference.find(e.address);
    ASSERT_NE(it, reference.end());
    EXPECT_EQ(e.size, it->second);
  });
  EXPECT_EQ(seen, reference.size());
  for (auto& [address, size] : reference) {
    BlockEntry e{};
    ASSERT_TRUE(table.find(address, &e));
    EXPECT_EQ(e.size, size);
  }
  table.clear();
  EXPECT_EQ(table.count(), 0u);
}

TEST(BlockTable, ReinsertingAnAddressReplacesItsBlock) {
  static BlockTable table;
  table.insert(0x1000, 10, 1, 3);
  table.insert(0x1000, 20, 2, 4);
  BlockEntry e{};
  ASSERT_TRUE(table.find(0x1000, &e));
  EXPECT_EQ(e.size, 20u);
  EXPECT_EQ(e.stackId, 4u);
  EXPECT_EQ(table.count(), 1u);
  EXPECT_FALSE(table.remove(0x2000));
  EXPECT_FALSE(table.insert(0, 1, 1, 1));
  table.clear();
}

TEST(StackTable, EqualStacksShareAnIdAndDifferentOnesDoNot) {
  static StackTable table;
  // b differs from a only in its last word and c is a prefix of a, so both contents and length
  // must count.
  std::uint64_t a[] = {1, 2, 3}, b[] = {1, 2, 4}, c[] = {1, 2};
  std::uint32_t ia = table.intern(a, 3), ib = table.intern(b, 3), ic = table.intern(c, 2);
  std::uint32_t empty = table.intern(nullptr, 0);
  EXPECT_NE(ia, 0u);
  EXPECT_EQ(table.intern(a, 3), ia);
  EXPECT_NE(ia, ib);
  EXPECT_NE(ia, ic);
  EXPECT_NE(empty, 0u);
  EXPECT_EQ(table.intern(nullptr, 0), empty);
  const std::uint64_t* pcs = nullptr;
  std::uint32_t n = 0;
  ASSERT_TRUE(table.lookup(ib, &pcs, &n));
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(pcs[2], 4u);
  ASSERT_TRUE(table.lookup(empty, &pcs, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(table.lookup(0, &pcs, &n));
  EXPECT_FALSE(table.lookup(table.count() + 1, &pcs, &n));
}

TEST(StackTable, ManyStacksKeepTheirIds) {
  static StackTable table;
  std::vector<std::uint32_t> ids;
  for (std::uint64_t i = 0; i < 100000; ++i) {
    std::uint64_t s[] = {i, i * 7, 99};
    ids.push_back(table.intern(s, 3));
  }
  // Lookups start after the last insert, so an early id that later growth disturbed would show.
  for (std::uint64_t i = 0; i < 100000; i += 997) {
    const std::uint64_t* pcs = nullptr;
    std::uint32_t n = 0;
    ASSERT_TRUE(table.lookup(ids[i], &pcs, &n));
    EXPECT_EQ(pcs[1], i * 7);
  }
  EXPECT_EQ(table.count(), 100000u);
}
