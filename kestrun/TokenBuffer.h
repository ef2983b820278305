// Tokens packed back to back (4 bytes below type 200, 8 bytes above) in a
// chain of blocks. Every lexer keeps its tokens in one, the engine builds
// its output in one, and macro bodies and arguments are buffers.
#pragma once

#include "kestrun/Token.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace kestrun {

class StringTable;

class TokenBuffer {
 public:
  static constexpr uint32_t BlockHeader = 28;

  explicit TokenBuffer(uint32_t blockSize = 8192, const StringTable* strings = nullptr);
  // A buffer over outside memory [first, end); the memory is not owned.
  TokenBuffer(Token* first, Token* end, const StringTable* strings = nullptr);
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;
  ~TokenBuffer();

  Token* addToken(const Token& t) { return hasValueWord(t.type()) ? addLargeToken(t) : addSmallToken(t); }
  Token* addSmallToken(const Token& t) {
    Token* at = reinterpret_cast<Token*>(reserve(4));
    at->word = t.word;
    return last_ = at;
  }
  Token* addLargeToken(const Token& t) {
    Token* at = reinterpret_cast<Token*>(reserve(8));
    at->word = t.word;
    at->value = t.value;
    return last_ = at;
  }
  Token* addEscapeToken(const Token& t);
  Token* allocToken(unsigned type) { return hasValueWord(type) ? allocLargeToken(type) : allocSmallToken(type); }
  Token* allocSmallToken(unsigned type);
  Token* allocLargeToken(unsigned type);
  Token* allocEscapeToken(unsigned type);

  Token* firstToken() const;
  Token* lastToken() const { return last_; }
  Token* lastEscape() const { return lastEscape_; }
  Token* nextToken(const Token* t) const;
  // The same with a block index remembered between calls.
  Token* nextToken(const Token* t, size_t& blockHint) const;
  Token* prevToken(const Token* t) const;
  bool tokenIsIn(const Token* t) const { return blockOf(t) >= 0; }
  int tokenCmp(const Token* a, const Token* b) const;
  // Remove t and everything after it (everything when t is null).
  void rewind(const Token* t);
  // Empty again, for use as a new buffer with the given block size; the
  // first block's memory is kept when it is large enough.
  void reuse(uint32_t blockSize);
  void append(const TokenBuffer& other);
  std::unique_ptr<TokenBuffer> copy() const;
  // Bytes from the first token to t; -1 when t lies in no block.
  int64_t token2offset(const Token* t) const;
  // Total bytes of tokens held.
  uint32_t usedBytes() const;
  bool empty() const { return firstToken() == nullptr; }

  void write(std::ostream& out, ByteOrder order) const;
  void printTokens(std::ostream& out) const;
  static void swapTokenRange(Token* first, Token* end);

  uint32_t tokenValue(const Token* t) const { return hasValueWord(t->type()) ? t->value : 0; }
  // Spelling for types below 200, text for text tokens, "" otherwise.
  const char* tokenText(const Token* t) const;
  unsigned tokenLine(const Token* t) const { return t->line(); }
  unsigned tokenPositionInLine(const Token* t) const { return t->column(); }
  // File name of the nearest marker before t, or nullptr.
  const char* tokenSource(const Token* t) const;
  size_t tokenPrint(const Token* t, std::ostream& out) const;

  // A buffer whose tokens are read once, forward: it keeps its first block
  // (the start of a file is looked at when it ends) and its two newest
  // ones only, reusing the older one's memory for the next, so that its
  // size does not grow with the tokens added. Offsets keep counting from
  // the first token ever added; tokens of dropped blocks are in no block.
  void setWindowed(bool f) { windowed_ = f; }
  bool windowed() const { return windowed_; }

  const StringTable* strings() const { return strings_; }
  void setStrings(const StringTable* s) { strings_ = s; }
  size_t blockCount() const { return blocks_.size(); }

 private:
  struct Block {
    char* start;
    char* end;
    char* limit;
    uint32_t startOffset;
    std::unique_ptr<uint32_t[]> storage;    // null over outside memory
    mutable std::vector<uint32_t> markers;          // offsets of marker tokens
    mutable uint32_t markersBuiltFor = UINT32_MAX;  // used bytes the index reflects
  };
  char* reserve(uint32_t bytes) {
    Block* b = tail_;
    if (b->limit - b->end < 8) [[unlikely]] {
      newBlock();
      b = tail_;
    }
    char* at = b->end;
    b->end += bytes;
    return at;
  }
  int blockOf(const Token* t) const;
  // The block whose [start, end] holds p (its end included), or -1.
  int blockAt(const char* p, bool endCounts) const;
  void reindex();
  void newBlock();
  const std::vector<uint32_t>& markersOf(const Block& b) const;

  uint32_t blockSize_;
  const StringTable* strings_;
  std::vector<Block> blocks_;
  Block* tail_ = nullptr;  // &blocks_.back()
  // Block start addresses with their indexes, in address order; kept only
  // once there are more blocks than a scan would visit quickly.
  static constexpr size_t ScanBlocks = 8;
  std::vector<std::pair<uintptr_t, uint32_t>> byAddress_;
  Token* last_ = nullptr;
  Token* lastEscape_ = nullptr;
  bool windowed_ = false;
};

}  // namespace kestrun
