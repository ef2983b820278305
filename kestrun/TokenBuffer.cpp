/*
 * Keeps a stream of tokens packed end to end, four or eight bytes each, in a chain of memory
 * blocks, and finds its way among them by address. Tokens hold no links: a step forward adds the
 * token's size, a step back inspects the words before it or walks from the block's start.
 * Stepping, comparing, rewinding and computing offsets depend on blockAt to tell which block holds
 * an address. It reads tail_ and byAddress_, so code that adds or drops blocks must update both
 * before asking it anything.
 */
#include "kestrun/TokenBuffer.h"

#include "kestrun/StringTable.h"
#include "kestrun/TokenPrinter.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kestrun {

// At least 8 bytes, so that a token with a value word fits into a block.
TokenBuffer::TokenBuffer(uint32_t blockSize, const StringTable* strings)
    : blockSize_(blockSize < 8 ? 8 : blockSize), strings_(strings) {
  newBlock();
}

// Works on tokens in the caller's memory, which must outlive the buffer. The block has no storage
// of its own, and its limit equals its end, so it has no spare room.
TokenBuffer::TokenBuffer(Token* first, Token* end, const StringTable* strings) : blockSize_(8192), strings_(strings) {
  Block& b = blocks_.emplace_back();
  b.start = reinterpret_cast<char*>(first);
  b.end = b.limit = reinterpret_cast<char*>(end);
  b.startOffset = 0;
  // Must be set before prevToken is called below, which reaches it through blockAt.
  tail_ = &b;
  reindex();
  last_ = first == end ? nullptr : prevToken(end);
}

TokenBuffer::~TokenBuffer() = default;

void TokenBuffer::newBlock() {
  // Continues from the bytes used, not from the capacity: after a first block filled to 8188 of
  // 8192 bytes, the next one starts at 8188.
  const uint32_t startOffset =
      blocks_.empty() ? 0 : blocks_.back().startOffset + uint32_t(blocks_.back().end - blocks_.back().start);
  std::unique_ptr<uint32_t[]> reused;
  // A windowed buffer reuses its second block's memory: blocks 0, 1, 2 become 0, 2 and the new
  // one. The tokens of the dropped block are lost and pointers to them turn stale, while block 0
  // stays and later blocks keep their offsets.
  if (windowed_ && blocks_.size() >= 3 && blocks_[1].storage) {
    reused = std::move(blocks_[1].storage);
    // Has to be asked before the erase, while index 1 still means this block. Moving the storage
    // out leaves start and end in place, and blockOf needs only those.
    if (lastEscape_ && blockOf(lastEscape_) == 1) lastEscape_ = nullptr;
    blocks_.erase(blocks_.begin() + 1);
    // The blocks after the erased one have moved down, so the old entries would name the wrong
    // ones.
    byAddress_.clear();
  }
  Block& b = blocks_.emplace_back();
  // blockSize_ bytes of tokens, rounded up to whole words, and two words
  // to spare after them.
  const uint32_t words = (blockSize_ + 3) / 4;
  b.storage = reused ? std::move(reused) : std::make_unique_for_overwrite<uint32_t[]>(words + 2);  // not cleared
  b.start = b.end = reinterpret_cast<char*>(b.storage.get());
  b.limit = b.start + blockSize_;
  b.startOffset = startOffset;
  tail_ = &b;
  if (blocks_.size() > ScanBlocks) {
    if (byAddress_.empty()) {
      reindex();
    } else {
      // New memory may lie below older blocks, so the entry goes to its sorted place rather than
      // to the end.
      const std::pair<uintptr_t, uint32_t> e{reinterpret_cast<uintptr_t>(b.start), uint32_t(blocks_.size() - 1)};
      byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), e), e);
    }
  }
}

Token* TokenBuffer::addEscapeToken(const Token& t) { return lastEscape_ = addSmallToken(t); }

// Line and column start at 0, to be filled in through the returned pointer.
Token* TokenBuffer::allocSmallToken(unsigned type) {
  Token t{Token::makeWord(type, 0, 0), 0};
  return addSmallToken(t);
}

Token* TokenBuffer::allocLargeToken(unsigned type) {
  Token t{Token::makeWord(type, 0, 0), 0};
  return addLargeToken(t);
}

Token* TokenBuffer::allocEscapeToken(unsigned type) { return lastEscape_ = allocSmallToken(type); }

Token* TokenBuffer::firstToken() const {
  for (const auto& b : blocks_)
    if (b.end != b.start) return reinterpret_cast<Token*>(b.start);
  return nullptr;
}

// The index of the block holding p, or -1. With endCounts the address just past a block's last
// token belongs to it too, which lets callers pass an end position.
int TokenBuffer::blockAt(const char* p, bool endCounts) const {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  auto holds = [&](const Block& b) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(b.start), end = reinterpret_cast<uintptr_t>(b.end);
    return a >= start && (a < end || (endCounts && a == end));
  };
  // Most questions are about the newest tokens.
  if (holds(*tail_)) return int(blocks_.size() - 1);
  if (byAddress_.empty()) {
    // Starts at the last block but one, since the tail has just been tried.
    for (size_t i = blocks_.size() - 1; i-- > 0;)
      if (holds(blocks_[i])) return int(i);
    return -1;
  }
  // Finds the first block starting above a; the one before it is the only candidate. UINT32_MAX
  // makes a block that starts exactly at a sort below the key, so the step back lands on it.
  auto it = std::upper_bound(byAddress_.begin(), byAddress_.end(), std::pair<uintptr_t, uint32_t>{a, UINT32_MAX});
  if (it == byAddress_.begin()) return -1;
  --it;
  return holds(blocks_[it->second]) ? int(it->second) : -1;
}

int TokenBuffer::blockOf(const Token* t) const { return blockAt(reinterpret_cast<const char*>(t), false); }

void TokenBuffer::reindex() {
  byAddress_.clear();
  // An empty index tells blockAt to scan the blocks instead.
  if (blocks_.size() <= ScanBlocks) return;
  byAddress_.reserve(blocks_.size() * 2);
  for (size_t i = 0; i < blocks_.size(); ++i)
    byAddress_.emplace_back(reinterpret_cast<uintptr_t>(blocks_[i].start), uint32_t(i));
  std::sort(byAddress_.begin(), byAddress_.end());
}

// Gives nullptr after the last token and for a token that is not in this buffer. Empty blocks are
// passed over.
Token* TokenBuffer::nextToken(const Token* t) const {
  int i = blockOf(t);
  if (i < 0) return nullptr;
  const char* next = reinterpret_cast<const char*>(t) + t->size();
  if (next < blocks_[size_t(i)].end) return reinterpret_cast<Token*>(const_cast<char*>(next));
  for (size_t j = size_t(i) + 1; j < blocks_.size(); ++j)
    if (blocks_[j].end != blocks_[j].start) return reinterpret_cast<Token*>(blocks_[j].start);
  return nullptr;
}

Token* TokenBuffer::nextToken(const Token* t, size_t& hint) const {
  const char* p = reinterpret_cast<const char*>(t);
  std::less<const char*> lt;
  // The hint is the block index of the previous step. It is checked against the block's range
  // first, so a sequential walk looks up a block only when the hint does not fit.
  if (hint >= blocks_.size() || lt(p, blocks_[hint].start) || !lt(p, blocks_[hint].end)) {
    int i = blockOf(t);
    if (i < 0) return nullptr;
    hint = size_t(i);
  }
  const char* next = p + t->size();
  if (next < blocks_[hint].end) return reinterpret_cast<Token*>(const_cast<char*>(next));
  for (size_t j = hint + 1; j < blocks_.size(); ++j)
    if (blocks_[j].end != blocks_[j].start) {
      hint = j;
      return reinterpret_cast<Token*>(blocks_[j].start);
    }
  return nullptr;
}

Token* TokenBuffer::prevToken(const Token* t) const {
  const char* p = reinterpret_cast<const char*>(t);
  const int i = blockAt(p, true);  // the end of a block counts as in it
  if (i < 0) return nullptr;
  const Block& b = blocks_[size_t(i)];
  // Text handles stay far below 0xc8000000, so a value word never reads
  // as a type of 200 or more.
  if (p - b.start >= 8) {
    // The eight-byte case must come first. With a token of type 210 and value 5 before p, the word
    // at p - 4 is 5 and reads as type 0, so testing it first would return an address inside that
    // token.
    auto* c = reinterpret_cast<const Token*>(p - 8);
    if (c->type() > 1 && hasValueWord(c->type())) return const_cast<Token*>(c);
  }
  if (p - b.start >= 4) {
    auto* c = reinterpret_cast<const Token*>(p - 4);
    if (!hasValueWord(c->type())) return const_cast<Token*>(c);
  }
  // Walk: within the block when t is inside it, else the previous
  // non-empty block's last token.
  const Block* walk = &b;
  if (p == b.start) {
    walk = nullptr;
    for (int k = i - 1; k >= 0; --k)
      if (blocks_[size_t(k)].end != blocks_[size_t(k)].start) {
        walk = &blocks_[size_t(k)];
        p = walk->end;
        break;
      }
    if (!walk) return nullptr;
  }
  // Sizes are known only going forward, so this steps from the block's start and keeps the last
  // token that begins before p.
  const char* q = walk->start;
  const char* prev = nullptr;
  while (q < p) {
    prev = q;
    q += reinterpret_cast<const Token*>(q)->size();
  }
  return reinterpret_cast<Token*>(const_cast<char*>(prev));
}

int TokenBuffer::tokenCmp(const Token* a, const Token* b) const {
  int ba = blockOf(a), bb = blockOf(b);
  // Block order is stream order, whereas addresses in different blocks say nothing about it. A
  // token not in the buffer has block -1 and sorts before those that are.
  if (ba != bb) return ba < bb ? -1 : 1;
  std::less<const Token*> lt;
  return lt(a, b) ? -1 : (lt(b, a) ? 1 : 0);
}

// Drops t and everything after it; null empties the buffer but keeps its first block. A t that is
// not in the buffer changes nothing.
void TokenBuffer::rewind(const Token* t) {
  if (!t) {
    blocks_.resize(1);
    tail_ = &blocks_.back();
    reindex();
    Block& b = blocks_[0];
    b.end = b.start;
    b.startOffset = 0;
    if (!b.storage) b.limit = b.start;  // outside memory: nothing left
    b.markersBuiltFor = UINT32_MAX;
    last_ = lastEscape_ = nullptr;
    return;
  }
  int i = blockOf(t);
  if (i < 0) return;
  Block& b = blocks_[size_t(i)];
  b.end = const_cast<char*>(reinterpret_cast<const char*>(t));
  // The markers are cached by byte count alone, and new tokens could bring the block back to the
  // same count with other contents.
  b.markersBuiltFor = UINT32_MAX;
  blocks_.resize(size_t(i) + 1);
  tail_ = &blocks_.back();
  reindex();
  // t is now the block's end, which prevToken accepts. If the block became empty, it goes on to an
  // earlier one.
  last_ = (b.end == b.start && i == 0) ? nullptr : prevToken(t);
  // b.end has been lowered already, so an escape token cut off within this same block is noticed
  // as well.
  if (lastEscape_ && blockOf(lastEscape_) < 0) lastEscape_ = nullptr;
}

void TokenBuffer::reuse(uint32_t blockSize) {
  rewind(nullptr);
  windowed_ = false;
  blockSize_ = blockSize < 8 ? 8 : blockSize;
  Block& b = blocks_[0];
  // A first block that is large enough is kept: a request for 4096 keeps one of 8192, a request
  // for 16384 replaces it. Outside memory is always replaced.
  if (!b.storage || uint32_t(b.limit - b.start) < blockSize_) {
    blocks_.clear();
    newBlock();
  }
}

void TokenBuffer::append(const TokenBuffer& other) {
  for (Token* t = other.firstToken(); t; t = other.nextToken(t)) addToken(*t);
}

std::unique_ptr<TokenBuffer> TokenBuffer::copy() const {
  // One block is asked for that covers all bytes used, with 8 to spare. The copy shares the string
  // table, so handles keep their meaning.
  auto c = std::make_unique<TokenBuffer>(usedBytes() + 8, strings_);
  c->append(*this);
  return c;
}

// Also counts blocks that a windowed buffer has dropped, because offsets are not renumbered.
uint32_t TokenBuffer::usedBytes() const {
  const Block& b = blocks_.back();
  return b.startOffset + uint32_t(b.end - b.start);
}

int64_t TokenBuffer::token2offset(const Token* t) const {
  const char* p = reinterpret_cast<const char*>(t);
  const int i = blockAt(p, true);
  if (i < 0) return -1;
  const Block& b = blocks_[size_t(i)];
  // In a block starting at 8188, a token 12 bytes in has offset 8200. The end of a block has an
  // offset too.
  return int64_t(b.startOffset) + (p - b.start);
}

void TokenBuffer::write(std::ostream& out, ByteOrder order) const {
  for (Token* t = firstToken(); t; t = nextToken(t)) t->write(out, order);
}

const char* TokenBuffer::tokenText(const Token* t) const {
  const unsigned type = t->type();
  // Without a string table a text token yields an empty string, as does a type that has neither
  // text nor symbol.
  if (hasText(type)) return strings_ ? strings_->text(t->value) : "";
  if (type < 200) {
    const char* s = Token::symbol(type);
    return s ? s : "";
  }
  return "";
}

void TokenBuffer::printTokens(std::ostream& out) const {
  for (Token* t = firstToken(); t; t = nextToken(t)) out << tokenText(t) << ' ';
}

void TokenBuffer::swapTokenRange(Token* first, Token* end) {
  char* p = reinterpret_cast<char*>(first);
  char* e = reinterpret_cast<char*>(end);
  while (p < e) {
    Token* t = reinterpret_cast<Token*>(p);
    // The word has to be converted before its type is read, as the type decides both whether a
    // value follows and how far to step. The range must therefore start in the opposite byte order
    // and end on a token boundary.
    t->word = byteSwap32(t->word);
    if (hasValueWord(t->type())) {
      t->value = byteSwap32(t->value);
      p += 8;
    } else {
      p += 4;
    }
  }
}

const std::vector<uint32_t>& TokenBuffer::markersOf(const Block& b) const {
  const uint32_t used = uint32_t(b.end - b.start);
  // The list is rebuilt when the block's used size has changed since the last call. A const call
  // may thus write to the block's cache.
  if (b.markersBuiltFor != used) {
    b.markers.clear();
    b.markers.reserve(used / 750 + 10);
    for (const char* q = b.start; q < b.end; q += reinterpret_cast<const Token*>(q)->size()) {
      const Token* t = reinterpret_cast<const Token*>(q);
      const unsigned ty = t->type();
      if ((ty >= fileStart && ty <= fileLine) || (ty == line && t->column() != 0))
        b.markers.push_back(uint32_t(q - b.start));
    }
    b.markersBuiltFor = used;
  }
  return b.markers;
}

// Searches backwards from t for the nearest file token and returns its text, or nullptr when none
// precedes t.
const char* TokenBuffer::tokenSource(const Token* t) const {
  int i = blockOf(t);
  if (i < 0) return nullptr;
  uint32_t limit = uint32_t(reinterpret_cast<const char*>(t) - blocks_[size_t(i)].start);
  for (; i >= 0; --i) {
    const Block& b = blocks_[size_t(i)];
    const auto& m = markersOf(b);
    for (size_t k = m.size(); k-- > 0;) {
      // With markers at 0, 400 and 900 and t at 900, t's own marker is skipped and 400 is tried
      // first. Line markers are passed over below.
      if (m[k] >= limit) continue;
      const Token* mk = reinterpret_cast<const Token*>(b.start + m[k]);
      if (mk->type() >= fileStart && mk->type() <= fileLine) return tokenText(mk);
    }
    // Earlier blocks lie wholly before t, so their markers all qualify.
    limit = UINT32_MAX;
  }
  return nullptr;
}

size_t TokenBuffer::tokenPrint(const Token* t, std::ostream& out) const {
  return TokenPrinter::print(*t, tokenText(t), t->line(), out);
}

}  // namespace kestrun
