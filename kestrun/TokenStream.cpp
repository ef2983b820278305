/*
 * Finds a token's text through the virtual calls of the concrete stream and hands it to
 * TokenPrinter.
 */
#include "kestrun/TokenStream.h"

#include "kestrun/StringTable.h"
#include "kestrun/TokenPrinter.h"

namespace kestrun {

const char* TokenStream::tokenText(const Token* t) {
  const unsigned type = t->type();
  // Types 201 to 219 only: their value word is a string-table handle, while 200 and those from 220
  // on give "".
  if (hasText(type)) {
    const StringTable* s = stringTable();
    return s ? s->text(tokenValue(t)) : "";
  }
  if (type < 200) {
    const char* s = Token::symbol(type);
    return s ? s : "";
  }
  return "";
}

size_t TokenStream::tokenPrint(const Token* t, std::ostream& out) {
  return TokenPrinter::print(*t, tokenText(t), tokenLine(t), out);
}

void TokenStream::tokenPrintDebug(const Token* t, std::ostream& out) {
  TokenPrinter::printDebug(*t, tokenText(t), tokenSource(t), out);
}

}  // namespace kestrun
