// The abstract source of tokens. The lexer, token-buffer streams and the
// preprocessor engine implement it; the parser and printers read through it.
#pragma once

#include "kestrun/Token.h"

#include <cstdint>
#include <ostream>

namespace kestrun {

class StringTable;

class TokenStream {
 public:
  virtual ~TokenStream() = default;
  virtual Token* nextToken() = 0;
  virtual Token* peekToken() = 0;
  virtual Token* currToken() = 0;
  virtual Token* prevToken() = 0;
  virtual void rewind() = 0;
  virtual const char* name() = 0;
  // The value word of a token of type 200 or above.
  virtual uint32_t tokenValue(const Token* t) = 0;
  virtual const char* tokenSource(const Token* t) = 0;
  virtual unsigned tokenLine(const Token* t) = 0;
  virtual unsigned tokenPositionInLine(const Token* t) = 0;
  virtual unsigned tokenPosition(const Token* t) = 0;
  virtual bool tokenIsIn(const Token* t) = 0;
  virtual int tokenCmp(const Token* a, const Token* b) = 0;
  virtual int mytype() const { return 0; }
  // The table that interns the texts of this stream's tokens.
  virtual const StringTable* stringTable() = 0;

  // The text of a token: spelling below type 200, interned text for
  // types 201-219, "" otherwise.
  const char* tokenText(const Token* t);
  size_t tokenPrint(const Token* t, std::ostream& out);
  void tokenPrintDebug(const Token* t, std::ostream& out);
};

enum StreamKind { LexStream = 1, BufferStream = 2, CppStream = 3 };

}  // namespace kestrun
