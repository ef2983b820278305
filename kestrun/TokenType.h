// The token-type numbers of the preprocessor engine. The numbering is fixed:
// precompiled-header images store it, and the editor's syntax colouring
// includes this header to classify tokens. Never renumber.
#pragma once

#include <cstdint>

namespace kestrun {

enum TokenType : uint8_t {
  unknown = 0,
  eos = 1,
  autoKey = 2,
  externKey,
  inlineKey,
  registerKey,
  staticKey,
  typedefKey,
  charKey,
  doubleKey,
  enumKey,
  floatKey,
  intKey,
  longKey,
  shortKey,
  signedKey,
  structKey,
  unionKey,
  unsignedKey,
  voidKey,
  breakKey,
  caseKey,
  continueKey,
  defaultKey,
  doKey,
  elseKey,
  forKey,
  gotoKey,
  ifKey,
  returnKey,
  sizeofKey,
  switchKey,
  whileKey,
  constKey,
  volatileKey = 34,
  idKey = 35,
  interfaceKey,
  implementationKey,
  classKey,
  protocolKey,
  publicKey,
  privateKey,
  protectedKey,
  endKey,
  selectorKey,
  defsKey,
  encodeKey = 46,
  cplus_privateKey = 47,
  cplus_exceptKey,
  cplus_tryKey,
  cplus_thisKey,
  cplus_raiseKey,
  cplus_classKey,
  cplus_raisesKey,
  cplus_deleteKey,
  cplus_newKey,
  cplus_catchKey,
  cplus_operatorKey,
  cplus_protectedKey,
  cplus_friendKey,
  cplus_virtualKey,
  cplus_reraiseKey,
  cplus_publicKey,
  cplus_templateKey,
  cplus_throwKey = 64,
  lparenOp = 65,
  rparenOp,
  lbracOp,
  rbracOp,
  arrowOp,
  dotOp,
  notOp,
  complementOp,
  incrementOp,
  decrementOp,
  multiplyOp,
  divideOp,
  moduloOp,
  plusOp,
  minusOp,
  shiftLeftOp,
  shiftRightOp,
  lessThanOp,
  greaterThanOp,
  lessThanOrEqualOp,
  greaterThanOrEqualOp,
  equalOp,
  notEqualOp,
  bitwiseAndOp,
  bitwiseOrOp,
  bitwiseXOrOp,
  logicalAndOp,
  logicalOrOp,
  conditionalOp,
  assignOp,
  multiplyAssignOp,
  divideAssignOp,
  moduloAssignOp,
  plusAssignOp,
  minusAssignOp,
  shiftLeftAssignOp,
  shiftRightAssignOp,
  bitwiseAndAssignOp,
  bitwiseOrAssignOp,
  bitwiseXOrAssignOp,
  commaOp = 105,
  sharpOp = 106,
  sharpSharpOp = 107,
  semiPunc = 108,
  lcurlyPunc,
  rcurlyPunc,
  colonPunc,
  sharpPunc,
  ellipsisPunc = 113,
  dotstarOp = 114,
  arrowstarOp,
  scopeOp,
  maxOp,
  minOp,
  maxEqOp,
  minEqOp = 120,
  alignofKey = 121,
  asmKey,
  attributeKey,
  extensionKey,
  typeofKey = 125,
  CPPdefine = 126,
  CPPundef,
  CPPif,
  CPPifdef,
  CPPifndef,
  CPPelse,
  CPPelif,
  CPPendif,
  CPPinclude,
  CPPimport,
  error,
  warning,
  pragma = 138,
  CPPinclude_next = 139,  // after the others so that no type number moves
  line = 190,
  posInLine = 191,
  Tok_privateExternKey = 195,
  Tok_directKey = 196,
  fileReference = 200,
  fileStart,
  fileEnd,
  fileLine = 203,
  identifier = 210,
  intConstant = 211,
  floatConstant,
  stringConstant,
  wideStringConstant,
  stringObject,
  charConstant,
  wideCharConstant = 217,
  ansiComment = 218,
  objcComment = 219,
  spare1 = 220,
  spare2,
  spare3 = 222,
};

// Classification of a type number, shared with the syntax colouring.
constexpr bool is_Token(unsigned t) { return t > 1; }
constexpr bool is_Key(unsigned t) { return t <= 35 || (t >= 121 && t <= 125) || t == 195 || t == 196; }
constexpr bool is_ANSIKey(unsigned t) { return t == 15 || t == 33 || t == 34; }
constexpr bool is_ObjCKey(unsigned t) { return t >= 35 && t <= 46; }
constexpr bool is_COp(unsigned t) { return t >= 65 && t <= 105; }
constexpr bool is_CppOp(unsigned t) { return t == 106 || t == 107; }
constexpr bool is_CPunc(unsigned t) { return t >= 108 && t <= 112; }
constexpr bool is_ANSIPunc(unsigned t) { return t == 113; }
constexpr bool is_Gnu(unsigned t) { return t >= 121 && t <= 125; }
constexpr bool is_cppDirective(unsigned t) { return t >= 126 && t <= 135; }
constexpr bool is_Constant(unsigned t) { return t >= 211 && t <= 217; }
constexpr bool is_Comment(unsigned t) { return t == 218 || t == 219; }
constexpr bool is_multiplicativeOp(unsigned t) { return t >= 75 && t <= 77; }
constexpr bool is_additiveOp(unsigned t) { return t == 78 || t == 79; }
constexpr bool is_shiftOp(unsigned t) { return t == 80 || t == 81; }
constexpr bool is_relationalOp(unsigned t) { return t >= 82 && t <= 85; }
constexpr bool is_equalityOp(unsigned t) { return t == 86 || t == 87; }
constexpr bool is_assignmentOp(unsigned t) { return t >= 94 && t <= 104; }
constexpr bool is_postfixOp(unsigned t) { return t == 65 || t == 67 || t == 69 || t == 70 || t == 73 || t == 74; }

// A token of one of these types is 8 bytes and carries a value word.
constexpr bool hasValueWord(unsigned t) { return t >= 200; }
// The value word of these types is a string-table handle of the token's text.
constexpr bool hasText(unsigned t) { return t >= 201 && t <= 219; }
// Any keyword the lexer's reserved-word table can produce.
constexpr bool isKeywordType(unsigned t) { return (t >= 2 && t <= 64) || is_Gnu(t) || t == 195 || t == 196; }

}  // namespace kestrun
