// One macro of the engine's table: its parameter count and replacement
// list (parameter uses are tokens of type 220), or the raw text of a
// definition not parsed yet. Records stay in the table once made.
#pragma once

#include "kestrun/Token.h"
#include "kestrun/TokenBuffer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

class TokenStream;

struct Macro {
  uint32_t name = 0;                // string-table handle
  std::optional<std::string> text;  // a definition not parsed yet
  int nParams = -1;                 // -1 object-like, 0 for "()"
  bool variadic = false;            // the last parameter takes the rest ("..." or "rest...")
  std::unique_ptr<TokenBuffer> body;
  TokenStream* definitionSource = nullptr;
  // How many precompiled headers were in use when the record was made:
  // only those used later can hold a newer definition.
  size_t scope = 0;
  std::optional<Token> definitionToken;  // the name token of its #define
  int expanding = 0;                     // expansion sources of this macro on the stack
  bool undefined = false;
  bool referenced = false;
  bool hasPaste = false;
  bool badParameters = false;            // a failed parameter list: never expanded
  std::vector<uint32_t> selfReferences;  // body offsets of tokens naming the macro
  std::vector<uint32_t> formals;         // parameter names, for listings
};

}  // namespace kestrun
