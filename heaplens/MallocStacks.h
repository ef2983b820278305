// MallocStacks: what one inspected program reported, folded for viewing.
// Blocks with the same call stack become one group; the call-tree browser
// asks for its columns (one stack frame per column, outermost caller first
// or, inverted, allocating function first), frame tallies, zone and
// category totals, and narrows the groups with filters. Each process window
// owns one model and is its delegate (names program counters, fetches
// stacks). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libheaplens/HeaplensProtocol.h"

// A unique name string: equal names are the same object, so names compare
// by address. The delegate hands them out and keeps them alive.
using HeaplensName = const std::string*;

// A call stack, innermost frame first. Members of the model's unique-stack
// set compare by identity.
struct MallocStack {
  std::vector<std::uint64_t> pcs;
  std::uint32_t length() const { return static_cast<std::uint32_t>(pcs.size()); }
};

// A block as the model keeps it: the record with its stack ids replaced by
// the unique stacks they name (null for id 0).
struct MallocNode {
  std::uint64_t address = 0;
  const MallocStack* stack = nullptr;
  const MallocStack* stack2 = nullptr;
  std::uint64_t size = 0;
  std::uint64_t sequence = 0;
  std::uint32_t kind = 0;
  std::uint32_t zone = 0;
};

using MallocNodeList = std::vector<const MallocNode*>;

// One distinct stack of a data set and its blocks: a single node, or a list
// (shared between the grouped set and the filtered sets made from it).
struct MallocGroup {
  const MallocStack* stack = nullptr;
  const MallocNode* node = nullptr;
  std::shared_ptr<const MallocNodeList> list;
  std::uint32_t lengthAndFlag = 0;  // (stack length << 1) + has-list flag

  std::uint32_t length() const { return lengthAndFlag >> 1; }
  bool hasList() const { return lengthAndFlag & 1; }
  std::size_t nodeCount() const { return hasList() ? list->size() : (node ? 1 : 0); }
  const MallocNode* nodeAt(std::size_t i) const { return hasList() ? (*list)[i] : node; }
  std::uint64_t bytes() const;
};

using MallocGroupRef = std::shared_ptr<const MallocGroup>;
using ColumnData = std::vector<MallocGroupRef>;

// What the model asks of its window.
class MallocStacksDelegate {
 public:
  virtual ~MallocStacksDelegate() = default;
  // The unique name of a program counter.
  virtual HeaplensName nameForPC(std::uint64_t pc) = 0;
  // The stacks of the ids: for each in order its program counters and a 0.
  // False when the library could not be asked (the load is then dropped).
  virtual bool getStacks(const std::uint32_t* ids, std::size_t bytesNeeded, std::size_t stacksNeeded,
                         std::vector<std::uint64_t>& stackData) = 0;
};

// Text filter kinds.
enum MallocMatchType { MatchExact = 0, MatchSubstring = 1, MatchRegex = 2 };

class MallocStacks {
 public:
  MallocStacks();
  ~MallocStacks();
  MallocStacks(const MallocStacks&) = delete;
  MallocStacks& operator=(const MallocStacks&) = delete;

  // Makes the unique-stack set, or empties it (with the id map and data).
  void initUniqueStacks();

  // The delegate is not owned: the window owns the model.
  void setDelegate(MallocStacksDelegate* delegate) { delegate_ = delegate; }
  MallocStacksDelegate* delegate() const { return delegate_; }
  void setInverted(bool inverted) { inverted_ = inverted; }
  bool inverted() const { return inverted_; }

  // Loads node records: fetches the stacks of ids not seen before and
  // groups the nodes. False (nothing changed) when the stacks could not be
  // had or did not hold one stack per id.
  bool setMallocData(const heaplens::NodeRecord* records, std::size_t count);
  const ColumnData& compressedData() const { return compressed_; }
  const ColumnData& filteredData() const { return filtered_; }
  bool isFiltered() const { return filteredOwn_; }
  std::size_t nodeCount() const { return nodeCount_; }
  std::size_t uniqueStackCount() const { return stacks_.size(); }

  // The unique member equal to the given stack (entered the first time).
  const MallocStack* uniqueStack(std::vector<std::uint64_t> pcs);
  static std::uint32_t stackHash(const MallocStack& stack);
  static std::string describeStack(const MallocStack& stack);

  // Browser columns.
  const ColumnData& columnZeroData();
  const ColumnData* dataInColumn(std::size_t column) const;
  const ColumnData* dataInColumn(std::size_t column, HeaplensName selectedName);
  ColumnData leafDataInColumn(std::size_t column, HeaplensName selectedName);
  std::size_t columnDataCount(const ColumnData& data) const { return data.size(); }
  // Frame of a stack at a depth (0 = first column); 0 when it has none.
  std::uint64_t frameAt(const MallocStack* stack, std::size_t depth) const;

  // Tallies: program counter -> (amount << 1) + leaf flag.
  const std::unordered_map<std::uint64_t, std::uint64_t>& pcsForColumnData(const ColumnData& data,
                                                                           std::size_t column, bool showSizes);
  const std::unordered_map<std::uint64_t, std::uint64_t>& allPcsForColumnData(const ColumnData& data,
                                                                              bool showSizes);
  std::uint64_t countColumnData(const ColumnData& data, bool showSizes) const;
  std::uint64_t mallocSizeOfData(const ColumnData& data, std::size_t* nodeCount);
  std::map<std::uint32_t, std::uint64_t> zoneInfoShowingSizes(bool showSizes) const;
  std::map<std::uint32_t, std::uint64_t> unfilteredZoneInfoShowingSizes(bool showSizes) const;
  bool allStacksSame(const ColumnData& data) const;
  MallocNodeList mallocDataFromColumnData(const ColumnData& data, const MallocStack** stack) const;

  // Narrowing; each works on the groups shown now.
  bool filterDataWith(HeaplensName text, int matchType);
  void filterWithColor(const std::string& color);
  void forgetStacksWithRange(std::uint64_t start, std::uint64_t length);
  void forgetStacksInColumn(std::size_t column, HeaplensName selectedName);
  void forgetStacksWithZoneIndex(std::uint32_t zone);
  void removeFilters();

  // Categories; "default" holds the groups not moved elsewhere.
  void initColors();
  const ColumnData& defaultData() { return dataForColor("default"); }
  void setDefaultData(ColumnData data) { colors_["default"] = std::move(data); }
  ColumnData& dataForColor(const std::string& color) { return colors_[color]; }
  bool validColor(const std::string& color) const { return colors_.count(color) != 0; }
  void moveStacksInColumn(std::size_t column, HeaplensName selectedName, const std::string& color);
  void moveStacksWithString(HeaplensName text, const std::string& color);
  void moveStacksInZone(std::uint32_t zone, const std::string& color);
  std::map<std::string, std::uint64_t> colorInfoShowingSizes(bool showSizes) const;

 private:
  struct StackHash {
    std::size_t operator()(const MallocStack* s) const { return stackHash(*s); }
  };
  struct StackEqual {
    bool operator()(const MallocStack* a, const MallocStack* b) const { return a->pcs == b->pcs; }
  };

  void compressMallocData();
  HeaplensName nameOf(std::uint64_t pc);
  bool groupHasName(const MallocGroup& g, std::size_t depth, HeaplensName name);
  void setFiltered(ColumnData data);
  void moveToColor(const ColumnData& groups, const std::string& color);
  static std::uint64_t amountOf(const MallocGroup& g, bool showSizes) {
    return showSizes ? g.bytes() : g.nodeCount();
  }

  MallocStacksDelegate* delegate_ = nullptr;
  std::unordered_set<const MallocStack*, StackHash, StackEqual> stacks_;
  std::vector<std::unique_ptr<MallocStack>> ownedStacks_;
  std::unordered_map<std::uint32_t, const MallocStack*> idMap_;
  std::vector<MallocNode> nodes_;
  ColumnData compressed_;
  ColumnData filtered_;
  bool filteredOwn_ = false;  // filtered_ is a set of its own, not compressed_
  std::vector<ColumnData> columns_;
  std::unordered_map<std::uint64_t, std::uint64_t> pcmap_;
  std::map<std::string, ColumnData> colors_;
  std::size_t nodeCount_ = 0;
  bool inverted_ = false;
};
