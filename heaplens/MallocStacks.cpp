/*
 * Groups allocation nodes by call stack, then filters, browses and categorizes the groups.
 * setMallocData fetches unknown stacks through delegate_, stores the nodes and has
 * compressMallocData build one group per distinct stack in compressed_. Filters narrow filtered_
 * step by step; columnZeroData copies it as the first of columns_, and initColors copies it as the
 * "default" category. These lists share their groups, so a filter that must change a group works
 * on a copy. Groups point into nodes_ and ownedStacks_, which must outlive them.
 */
#include "heaplens/MallocStacks.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "plinthar/HVLog.h"

namespace {

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
    // The casts are needed because tolower is undefined for negative values other than EOF, and a
    // plain char may be negative.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != haystack.end();
}

// A GNU regular expression compiled once for a filter.
class CompiledExpression {
 public:
  explicit CompiledExpression(const std::string& text) {
    // Zeroed fields make the library allocate its own pattern storage, and let the destructor call
    // regfree even after a failed compilation.
    std::memset(&buffer_, 0, sizeof buffer_);
    // The library's default syntax; the setting is process-wide, so it is
    // put back at once.
    reg_syntax_t saved = re_syntax_options;
    re_syntax_options = RE_SYNTAX_EMACS;
    ok_ = re_compile_pattern(text.data(), text.size(), &buffer_) == nullptr;
    re_syntax_options = saved;
    // Set after compiling, because re_compile_pattern sets this field itself. Just the fact of a
    // match is wanted, so no group positions are needed.
    buffer_.no_sub = 1;
  }
  ~CompiledExpression() { regfree(&buffer_); }
  bool ok() const { return ok_; }
  // re_search tries every start from 0 to n and answers the position found, -1 for none or -2 for
  // an internal error, so an error counts as no match.
  bool matches(const std::string& s) {
    auto n = static_cast<regoff_t>(s.size());
    return re_search(&buffer_, s.data(), n, 0, n, nullptr) >= 0;
  }

 private:
  re_pattern_buffer buffer_;
  bool ok_ = false;
};

}  // namespace

std::uint64_t MallocGroup::bytes() const {
  std::uint64_t total = 0;
  for (std::size_t i = 0, n = nodeCount(); i < n; ++i) total += nodeAt(i)->size;
  return total;
}

MallocStacks::MallocStacks() { initUniqueStacks(); }
MallocStacks::~MallocStacks() = default;

// The lists that point at nodes and stacks are emptied before their storage, and ownedStacks_ goes
// last because stacks_ holds plain pointers to its members. Ids are forgotten too, so the next
// setMallocData asks for them again.
void MallocStacks::initUniqueStacks() {
  colors_.clear();
  columns_.clear();
  filtered_.clear();
  compressed_.clear();
  filteredOwn_ = false;
  nodes_.clear();
  idMap_.clear();
  stacks_.clear();
  ownedStacks_.clear();
}

// Each step shifts the earlier value by 4 bits, so the order of the counters matters. The single
// counter 0x100000002 folds to 3 and gives 3 + 3 * 65521 = 196566. Sums wrap at 32 bits.
std::uint32_t MallocStacks::stackHash(const MallocStack& stack) {
  // Program counters are 64-bit here: each is folded to 32 bits first.
  std::uint32_t h = 0;
  for (std::uint64_t pc : stack.pcs) {
    std::uint32_t w = static_cast<std::uint32_t>(pc) ^ static_cast<std::uint32_t>(pc >> 32);
    h = (h << 4) + w;
    h ^= h >> 24;
  }
  return h + ((h & 0xFFFF) ^ (h >> 16)) * 65521u;
}

std::string MallocStacks::describeStack(const MallocStack& stack) {
  std::string out;
  for (std::size_t i = 0; i < stack.pcs.size(); ++i)
    out += (i ? ", " : "") + std::to_string(stack.pcs[i]);
  return out;
}

// Gives equal counter lists the same object, which lets compressMallocData and allStacksSame
// compare stacks by pointer. The lookup goes by contents, as the probe is a local object. Growth
// of ownedStacks_ moves the owning pointers but not the stacks, so the returned pointer holds
// until initUniqueStacks.
const MallocStack* MallocStacks::uniqueStack(std::vector<std::uint64_t> pcs) {
  MallocStack probe{std::move(pcs)};
  auto it = stacks_.find(&probe);
  if (it != stacks_.end()) return *it;
  ownedStacks_.push_back(std::make_unique<MallocStack>(std::move(probe)));
  const MallocStack* member = ownedStacks_.back().get();
  stacks_.insert(member);
  return member;
}

// Replaces the nodes and rebuilds the groups. When it answers false, the earlier nodes, groups and
// filters are unchanged. Ids known from earlier calls are not asked for again, so an id must keep
// meaning the same stack until initUniqueStacks. Id 0 means no stack. A delegate is required even
// when no new id turns up.
bool MallocStacks::setMallocData(const heaplens::NodeRecord* records, std::size_t count) {
  // Each new id is asked for once, however many nodes carry it: asking per
  // node would make the answer grow with the heap instead of with its
  // distinct stacks, and overflow the reply for large heaps.
  std::vector<std::uint32_t> ids;
  std::unordered_set<std::uint32_t> asked;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::uint32_t id : {records[i].stackId, records[i].stackId2})
      if (id && !idMap_.count(id) && asked.insert(id).second) ids.push_back(id);
  }
  std::vector<std::uint64_t> answer;
  if (!delegate_ || !delegate_->getStacks(ids.data(), ids.size() * sizeof(std::uint32_t), ids.size(), answer))
    return false;
  // Every id must find its stack before any is entered: a short answer
  // leaves the model as it was.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // Ids 7 and 9 with the answer 5 6 0 8 0 give the spans 0 to 2 and 3 to 4, the end being the
  // position of the 0.
  std::size_t at = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::size_t end = at;
    while (end < answer.size() && answer[end] != 0) ++end;
    if (end >= answer.size()) return false;
    spans.emplace_back(at, end);
    at = end + 1;
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto [from, to] = spans[i];
    idMap_[ids[i]] = uniqueStack(std::vector<std::uint64_t>(answer.begin() + std::ptrdiff_t(from),
                                                            answer.begin() + std::ptrdiff_t(to)));
  }
  answer.clear();
  answer.shrink_to_fit();

  // Every non-zero id has an entry by now, known before or added just above, so the lookup does
  // not create empty ones.
  auto stackOf = [&](std::uint32_t id) -> const MallocStack* { return id ? idMap_[id] : nullptr; };
  std::vector<MallocNode> nodes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& r = records[i];
    nodes[i] = MallocNode{r.address, stackOf(r.stackId), stackOf(r.stackId2), r.size, r.sequence, r.kind, r.zone};
  }
  // Groups and categories point into the old nodes: they go first.
  colors_.clear();
  columns_.clear();
  filtered_.clear();
  compressed_.clear();
  nodes_ = std::move(nodes);
  compressMallocData();
  return true;
}

// Makes one group per distinct stack, in the order the stacks first appear, and drops any filter.
// Nodes without a stack share one group under the null key. The groups keep the addresses of
// elements of nodes_, so that vector must not be resized while they are in use.
void MallocStacks::compressMallocData() {
  removeFilters();
  compressed_.clear();
  struct Building {
    // A plain pointer suffices: groups owns the object, which stays in place when that vector
    // grows.
    MallocGroup* group;
    // The same list the group gets, kept here so that later nodes can still be added.
    std::shared_ptr<MallocNodeList> list;
  };
  std::unordered_map<const MallocStack*, Building> seen;
  std::vector<std::shared_ptr<MallocGroup>> groups;
  for (const MallocNode& node : nodes_) {
    auto it = seen.find(node.stack);
    if (it == seen.end()) {
      auto g = std::make_shared<MallocGroup>();
      g->stack = node.stack;
      g->node = &node;
      // The stack length sits above the low bit, which tells whether the group has a list. Three
      // frames give 6 with a single node and 7 once there is a list.
      g->lengthAndFlag = (node.stack ? node.stack->length() : 0) << 1;
      seen.emplace(node.stack, Building{g.get(), nullptr});
      groups.push_back(std::move(g));
      continue;
    }
    Building& b = it->second;
    // A group's first node is held directly, which spares a list for stacks seen once. The second
    // node moves the first into a new list, and from then on the node pointer is null.
    if (!b.list) {
      b.list = std::make_shared<MallocNodeList>();
      b.list->push_back(b.group->node);
      b.group->node = nullptr;
      b.group->list = b.list;
      b.group->lengthAndFlag |= 1;
    }
    b.list->push_back(&node);
  }
  compressed_.assign(groups.begin(), groups.end());
  filtered_ = compressed_;
  filteredOwn_ = false;
}

HeaplensName MallocStacks::nameOf(std::uint64_t pc) { return delegate_ ? delegate_->nameForPC(pc) : nullptr; }

// Depth 0 is the last stored counter, or the first when inverted. For the counters 1 2 3, depth 0
// gives 3, or 1 inverted. A null stack or a depth past the end gives 0.
std::uint64_t MallocStacks::frameAt(const MallocStack* stack, std::size_t depth) const {
  if (!stack || depth >= stack->pcs.size()) return 0;
  return inverted_ ? stack->pcs[depth] : stack->pcs[stack->pcs.size() - 1 - depth];
}

// Names are compared by identity, not by text, so the selected name must be the very object the
// delegate returns. A null name matches frames that have none.
bool MallocStacks::groupHasName(const MallocGroup& g, std::size_t depth, HeaplensName name) {
  if (!g.stack || depth >= g.stack->pcs.size()) return false;
  return nameOf(frameAt(g.stack, depth)) == name;
}

// Starts browsing afresh from filtered_ and drops the columns to the right. The reference returned
// holds until columns_ next changes.
const ColumnData& MallocStacks::columnZeroData() {
  columns_.clear();
  columns_.push_back(filtered_);
  return columns_[0];
}

const ColumnData* MallocStacks::dataInColumn(std::size_t column) const {
  return column < columns_.size() ? &columns_[column] : nullptr;
}

// Builds a column from the one to its left, keeping the groups whose frame there has the selected
// name: column 2 is column 1 filtered at depth 1. Columns from this one on are discarded first,
// since they rest on an older selection. A column that would leave a gap answers null.
const ColumnData* MallocStacks::dataInColumn(std::size_t column, HeaplensName selectedName) {
  if (column == 0) return &columnZeroData();
  if (column > columns_.size()) return nullptr;
  columns_.resize(column);
  ColumnData next;
  for (const auto& g : columns_[column - 1])
    if (groupHasName(*g, column - 1, selectedName)) next.push_back(g);
  columns_.push_back(std::move(next));
  return &columns_[column];
}

// Applies the selection within the column itself and leaves columns_ alone. A column not built yet
// gives an empty result.
ColumnData MallocStacks::leafDataInColumn(std::size_t column, HeaplensName selectedName) {
  ColumnData out;
  if (column >= columns_.size()) return out;
  for (const auto& g : columns_[column])
    if (groupHasName(*g, column, selectedName)) out.push_back(g);
  return out;
}

// Sums the groups by their frame at this depth, with the amount stored above a low bit that marks
// a leaf. Groups of 3 and 4 nodes that both end at one frame give 7, then (3 + 4) * 2 + 1 = 15.
// The result lives in pcmap_, which allPcsForColumnData fills too, so it holds until the next call
// of either.
const std::unordered_map<std::uint64_t, std::uint64_t>& MallocStacks::pcsForColumnData(const ColumnData& data,
                                                                                      std::size_t column,
                                                                                      bool showSizes) {
  pcmap_.clear();
  for (const auto& g : data) {
    std::size_t length = g->length();
    // A stack that ends before this depth has no frame to count.
    if (column >= length) continue;
    std::uint64_t& v = pcmap_[frameAt(g->stack, column)];
    bool leaf = column + 1 >= length;
    v = (((v >> 1) + amountOf(*g, showSizes)) << 1) | (leaf ? 1 : 0);
  }
  return pcmap_;
}

// Walks whole stacks instead of one depth. Entries have the form used by pcsForColumnData, here
// with the low bit set throughout, so readers must shift by one as well.
const std::unordered_map<std::uint64_t, std::uint64_t>& MallocStacks::allPcsForColumnData(const ColumnData& data,
                                                                                         bool showSizes) {
  pcmap_.clear();
  for (const auto& g : data) {
    if (!g->stack) continue;
    std::uint64_t amount = amountOf(*g, showSizes);
    for (std::uint64_t pc : g->stack->pcs) {
      std::uint64_t& v = pcmap_[pc];
      v = (((v >> 1) + amount) << 1) | 1;
    }
  }
  return pcmap_;
}

std::uint64_t MallocStacks::countColumnData(const ColumnData& data, bool showSizes) const {
  std::uint64_t total = 0;
  for (const auto& g : data) total += amountOf(*g, showSizes);
  return total;
}

// The node count is also kept in nodeCount_, whether or not the caller passes a pointer for it.
std::uint64_t MallocStacks::mallocSizeOfData(const ColumnData& data, std::size_t* nodeCount) {
  std::uint64_t bytes = 0;
  std::size_t nodes = 0;
  for (const auto& g : data) {
    bytes += g->bytes();
    nodes += g->nodeCount();
  }
  nodeCount_ = nodes;
  if (nodeCount) *nodeCount = nodes;
  return bytes;
}

namespace {
// Counts node by node, because the nodes of a group share a stack but not necessarily a zone.
std::map<std::uint32_t, std::uint64_t> zoneTotals(const ColumnData& data, bool showSizes) {
  std::map<std::uint32_t, std::uint64_t> zones;
  for (const auto& g : data)
    for (std::size_t i = 0, n = g->nodeCount(); i < n; ++i) {
      const MallocNode* node = g->nodeAt(i);
      zones[node->zone] += showSizes ? node->size : 1;
    }
  return zones;
}
}  // namespace

// Reads column zero as last built, so filters applied since then do not show. Before the first
// columnZeroData the result is empty.
std::map<std::uint32_t, std::uint64_t> MallocStacks::zoneInfoShowingSizes(bool showSizes) const {
  return columns_.empty() ? std::map<std::uint32_t, std::uint64_t>{} : zoneTotals(columns_[0], showSizes);
}

// Reads filtered_ directly, so filters show at once without rebuilding the columns.
std::map<std::uint32_t, std::uint64_t> MallocStacks::unfilteredZoneInfoShowingSizes(bool showSizes) const {
  return zoneTotals(filtered_, showSizes);
}

// Empty data answers true, and front is then not reached.
bool MallocStacks::allStacksSame(const ColumnData& data) const {
  // Stacks are unique: equal words mean the same member.
  for (const auto& g : data)
    if (g->stack != data.front()->stack) return false;
  return true;
}

// *stack receives the first group's stack, which speaks for all the nodes only when allStacksSame
// holds.
MallocNodeList MallocStacks::mallocDataFromColumnData(const ColumnData& data, const MallocStack** stack) const {
  MallocNodeList out;
  for (const auto& g : data)
    for (std::size_t i = 0, n = g->nodeCount(); i < n; ++i) out.push_back(g->nodeAt(i));
  if (stack) *stack = data.empty() ? nullptr : data.front()->stack;
  return out;
}

void MallocStacks::setFiltered(ColumnData data) {
  filtered_ = std::move(data);
  filteredOwn_ = true;
}

// Keeps the groups with a matching frame and cuts each stack so that the match nearest depth 0
// becomes depth 0. With counters 1 2 3 and a match on 2, the rest is 1 2, or 2 3 when inverted. A
// null text or a bad expression leaves filtered_ as it was, but a search without matches empties
// it; all three answer false. Groups whose cut stacks become equal are not merged.
bool MallocStacks::filterDataWith(HeaplensName text, int matchType) {
  if (!text) return false;
  std::unique_ptr<CompiledExpression> expression;
  if (matchType == MatchRegex) {
    expression = std::make_unique<CompiledExpression>(*text);
    if (!expression->ok()) return false;
  }
  auto matches = [&](HeaplensName name) {
    if (!name) return false;
    switch (matchType) {
      // Exact means the same name object, while the substring test compares letters without regard
      // to case.
      case MatchExact: return name == text;
      case MatchSubstring: return containsIgnoringCase(*name, *text);
      default: return expression->matches(*name);
    }
  };
  ColumnData next;
  for (const auto& g : filtered_) {
    if (!g->stack) continue;
    const auto& pcs = g->stack->pcs;
    std::size_t n = pcs.size();
    std::vector<std::uint64_t> part;
    bool found = false;
    if (inverted_) {
      for (std::size_t i = 0; i < n && !found; ++i)
        if (matches(nameOf(pcs[i]))) {
          part.assign(pcs.begin() + std::ptrdiff_t(i), pcs.end());
          found = true;
        }
    } else {
      // k is lowered inside the test, so the body sees n - 1 down to 0 and the unsigned index does
      // not wrap before use.
      for (std::size_t k = n; k-- > 0 && !found;)
        if (matches(nameOf(pcs[k]))) {
          part.assign(pcs.begin(), pcs.begin() + std::ptrdiff_t(k) + 1);
          found = true;
        }
    }
    if (!found) continue;
    // compressed_ may share this group, and removeFilters must bring its full stack back, so the
    // cut goes into a copy.
    auto copy = std::make_shared<MallocGroup>(*g);
    copy->stack = uniqueStack(std::move(part));
    copy->lengthAndFlag = (copy->stack->length() << 1) | (g->hasList() ? 1 : 0);
    next.push_back(std::move(copy));
  }
  bool any = !next.empty();
  setFiltered(std::move(next));
  return any;
}

void MallocStacks::filterWithColor(const std::string& color) {
  auto it = colors_.find(color);
  // A category without an entry filters everything away.
  setFiltered(it == colors_.end() ? ColumnData{} : it->second);
}

void MallocStacks::forgetStacksWithRange(std::uint64_t start, std::uint64_t length) {
  ColumnData next;
  for (const auto& g : filtered_) {
    bool inRange = false;
    // Testing pc >= start first keeps the difference from wrapping, and comparing the difference
    // avoids overflow in start + length. Start 100 with length 10 covers 109 but not 110. Groups
    // without a stack stay.
    if (g->stack)
      for (std::uint64_t pc : g->stack->pcs)
        if (pc >= start && pc - start < length) inRange = true;
    if (!inRange) next.push_back(g);
  }
  setFiltered(std::move(next));
}

// Groups are dropped by identity, so the column must hold the very groups now in filtered_. Those
// a filter has since replaced by copies are not found.
void MallocStacks::forgetStacksInColumn(std::size_t column, HeaplensName selectedName) {
  ColumnData leaves = leafDataInColumn(column, selectedName);
  std::unordered_set<const MallocGroup*> drop;
  for (const auto& g : leaves) drop.insert(g.get());
  ColumnData next;
  for (const auto& g : filtered_)
    if (!drop.count(g.get())) next.push_back(g);
  setFiltered(std::move(next));
}

// Works on nodes rather than whole groups: a group without nodes in the zone is shared as it is,
// one wholly inside it disappears, and a mixed one is replaced by a smaller copy.
void MallocStacks::forgetStacksWithZoneIndex(std::uint32_t zone) {
  ColumnData next;
  for (const auto& g : filtered_) {
    MallocNodeList kept;
    for (std::size_t i = 0, n = g->nodeCount(); i < n; ++i)
      if (g->nodeAt(i)->zone != zone) kept.push_back(g->nodeAt(i));
    if (kept.size() == g->nodeCount()) {
      next.push_back(g);
      continue;
    }
    if (kept.empty()) continue;
    auto copy = std::make_shared<MallocGroup>(*g);
    // A lone survivor is held directly again, so the list goes and the low bit is cleared. Zones 1
    // 1 2 without zone 1 end up here.
    if (kept.size() == 1) {
      copy->node = kept[0];
      copy->list.reset();
      copy->lengthAndFlag &= ~1u;
    } else {
      // Two or more nodes kept from a larger group mean it already had a list, so its low bit is
      // right as copied.
      copy->node = nullptr;
      copy->list = std::make_shared<const MallocNodeList>(std::move(kept));
    }
    next.push_back(std::move(copy));
  }
  setFiltered(std::move(next));
}

// Columns and categories keep what they hold; columnZeroData and initColors must run again to show
// the full set.
void MallocStacks::removeFilters() {
  filtered_ = compressed_;
  filteredOwn_ = false;
}

// Forgets earlier categories and puts every filtered group into "default", the list the move
// methods take from, so it comes before them.
void MallocStacks::initColors() {
  colors_.clear();
  colors_["default"] = filtered_;
}

// Takes groups out of "default" only. One that an earlier move put elsewhere stays there, so the
// order of moves decides. The target "default" is refused because source and destination would be
// the same list.
void MallocStacks::moveToColor(const ColumnData& groups, const std::string& color) {
  if (color == "default") return;
  std::unordered_set<const MallocGroup*> moving;
  for (const auto& g : groups) moving.insert(g.get());
  ColumnData& from = colors_["default"];
  ColumnData& to = dataForColor(color);
  ColumnData stay;
  for (auto& g : from) {
    if (moving.count(g.get()))
      to.push_back(g);
    else
      stay.push_back(g);
  }
  from = std::move(stay);
}

void MallocStacks::moveStacksInColumn(std::size_t column, HeaplensName selectedName, const std::string& color) {
  moveToColor(leafDataInColumn(column, selectedName), color);
}

// Matching groups are collected first and moved afterwards, since moveToColor rewrites the very
// list this loop walks.
void MallocStacks::moveStacksWithString(HeaplensName text, const std::string& color) {
  if (!text) return;
  ColumnData groups;
  for (const auto& g : colors_["default"]) {
    if (!g->stack) continue;
    for (std::uint64_t pc : g->stack->pcs) {
      HeaplensName name = nameOf(pc);
      if (name && (name == text || containsIgnoringCase(*name, *text))) {
        groups.push_back(g);
        break;
      }
    }
  }
  moveToColor(groups, color);
}

void MallocStacks::moveStacksInZone(std::uint32_t zone, const std::string& color) {
  ColumnData groups;
  for (const auto& g : colors_["default"]) {
    std::size_t in = 0, n = g->nodeCount();
    for (std::size_t i = 0; i < n; ++i)
      if (g->nodeAt(i)->zone == zone) ++in;
    // Groups move whole or not at all. With nodes in zones 1 1 2, a move of zone 1 finds 2 of 3,
    // so the group stays and the log says so.
    if (in == n && n)
      groups.push_back(g);
    else if (in)
      HVLog("Some malloc nodes cannot be moved");
  }
  moveToColor(groups, color);
}

// A category emptied by moves still appears, with a total of 0.
std::map<std::string, std::uint64_t> MallocStacks::colorInfoShowingSizes(bool showSizes) const {
  std::map<std::string, std::uint64_t> info;
  for (const auto& [color, groups] : colors_) info[color] = countColumnData(groups, showSizes);
  return info;
}
