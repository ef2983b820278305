/*
 * Keeps a cursor over one range of a token buffer. The cursor, current_, is null before the first
 * token, then points into the buffer, and is the address of Token_eos once the range is used up.
 * nextToken and prevToken move it between these states, while peekToken only looks ahead.
 */
#include "kestrun/TokenBufferStream.h"

namespace kestrun {

TokenBufferStream::TokenBufferStream(TokenBuffer* buffer, TokenStream* owner, Token* first, Token* end)
    : buffer_(buffer), owner_(owner), first_(first ? first : buffer->firstToken()), end_(end) {
  // Without this the first nextToken would return first_, since only later tokens are compared
  // with end_.
  if (first_ && end_ && first_ == end_) first_ = nullptr;  // an empty range
}

Token* TokenBufferStream::nextToken() {
  if (current_ == &Token_eos) {
    // Streams share the one Token_eos, so the line is set again in case another stream changed it.
    Token_eos.setLine(eosLine_);
    return &Token_eos;
  }
  Token* next;
  if (!current_) {
    hint_ = 0;
    next = first_;
    if (!next) {
      eosLine_ = 0;
      current_ = &Token_eos;
      Token_eos.setLine(0);
      return current_;
    }
  } else {
    next = buffer_->nextToken(current_, hint_);
    if (!next || next == end_) {
      // A range with an end gives eos the line of its last token; one without an end gives 0.
      eosLine_ = (next || end_) ? current_->line() : 0;
      current_ = &Token_eos;
      Token_eos.setLine(eosLine_);
      return current_;
    }
  }
  current_ = next;
  return current_;
}

Token* TokenBufferStream::peekToken() {
  if (!current_) return first_ ? first_ : &Token_eos;
  if (current_ == &Token_eos) return &Token_eos;
  // A copy, so that looking ahead leaves the remembered block index matching current_.
  size_t h = hint_;
  Token* next = buffer_->nextToken(current_, h);
  return (!next || next == end_) ? &Token_eos : next;
}

Token* TokenBufferStream::prevToken() {
  if (!current_) return nullptr;
  if (current_ == &Token_eos) {
    // Step back from the end: the last token of the range.
    Token* last = end_ ? buffer_->prevToken(end_) : buffer_->lastToken();
    current_ = last;
    hint_ = 0;
    return current_;
  }
  if (current_ == first_) {
    // Back to the state before the start: the next nextToken returns first_ again.
    current_ = nullptr;
    return nullptr;
  }
  current_ = buffer_->prevToken(current_);
  hint_ = 0;
  return current_;
}

uint32_t TokenBufferStream::tokenValue(const Token* t) {
  if (owner_ && !buffer_->tokenIsIn(t)) return owner_->tokenValue(t);
  return buffer_->tokenValue(t);
}

const char* TokenBufferStream::tokenSource(const Token* t) {
  return owner_ ? owner_->tokenSource(t) : buffer_->tokenSource(t);
}

unsigned TokenBufferStream::tokenLine(const Token* t) { return t->line(); }
unsigned TokenBufferStream::tokenPositionInLine(const Token* t) { return t->column(); }
unsigned TokenBufferStream::tokenPosition(const Token* t) { return owner_ ? owner_->tokenPosition(t) : 0; }

const StringTable* TokenBufferStream::stringTable() {
  if (buffer_->strings()) return buffer_->strings();
  return owner_ ? owner_->stringTable() : nullptr;
}

}  // namespace kestrun
