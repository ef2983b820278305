// A token stream over a token buffer or a range of it; the engine reads
// macro expansions and arguments through these.
#pragma once

#include "kestrun/TokenBuffer.h"
#include "kestrun/TokenStream.h"

namespace kestrun {

class TokenBufferStream : public TokenStream {
 public:
  // Reads [first, end) of buffer; null first is the buffer's first token,
  // null end its end. An owner answers questions about values and places.
  TokenBufferStream(TokenBuffer* buffer, TokenStream* owner = nullptr, Token* first = nullptr, Token* end = nullptr);

  Token* nextToken() override;
  Token* peekToken() override;
  Token* currToken() override { return current_; }
  Token* prevToken() override;
  void rewind() override { current_ = nullptr; }
  const char* name() override { return owner_ ? owner_->name() : nullptr; }
  uint32_t tokenValue(const Token* t) override;
  const char* tokenSource(const Token* t) override;
  unsigned tokenLine(const Token* t) override;
  unsigned tokenPositionInLine(const Token* t) override;
  unsigned tokenPosition(const Token* t) override;
  bool tokenIsIn(const Token* t) override { return buffer_->tokenIsIn(t); }
  int tokenCmp(const Token* a, const Token* b) override { return buffer_->tokenCmp(a, b); }
  int mytype() const override { return BufferStream; }
  const StringTable* stringTable() override;

  TokenBuffer* tokenBuffer() const { return buffer_; }
  bool atEnd() const { return current_ == &Token_eos; }

 private:
  TokenBuffer* buffer_;
  TokenStream* owner_;
  Token* first_;
  Token* end_;
  Token* current_ = nullptr;
  unsigned eosLine_ = 0;
  size_t hint_ = 0;
};

}  // namespace kestrun
