/*
 * Turns token type numbers into names and spellings, finds the keyword type for a spelling, and
 * converts tokens between byte orders for images. The lookups share one table that is filled on
 * first use and not changed afterwards, so the strings they return last as long as the program. On
 * the way out, write calls swap, which leaves the token as it is and yields words that can be
 * written raw. On the way in, swapInPlace converts the token itself, and until then type() means
 * nothing.
 */
#include "kestrun/Token.h"

#include <cstring>

namespace kestrun {

// The initialiser is a constant expression, so the token is ready before any dynamic
// initialisation runs. It is one shared object: a line set by one stream shows through every
// pointer to it.
Token Token_eos{Token::makeWord(eos, 0, 0), 0};

namespace {

// Both arrays are indexed directly by the type byte, hence 256 entries. Types the constructor does
// not set stay nullptr, and name() and symbol() pass that on to their callers.
struct Tables {
  const char* names[256] = {};
  const char* symbols[256] = {};

  // Keeps the pointers and copies nothing, so n and s must outlive the table. The constructor
  // passes string literals.
  void set(unsigned t, const char* n, const char* s) {
    names[t] = n;
    symbols[t] = s;
  }

  // A string's position in the lists below fixes its type number, so inserting one in the middle
  // renumbers the rest of that list. The four long lists fill 2-34, 35-46, 47-64 and 65-138, each
  // starting right after the one before, so a list that grows runs into its neighbour's numbers.
  Tables() {
    set(0, "unknown", "unknown");
    set(1, "eos", "eos");
    static const char* base[] = {"auto",    "extern", "inline",   "register", "static",  "typedef", "char",
                                 "double",  "enum",   "float",    "int",      "long",    "short",   "signed",
                                 "struct",  "union",  "unsigned", "void",     "break",   "case",    "continue",
                                 "default", "do",     "else",     "for",      "goto",    "if",      "return",
                                 "sizeof",  "switch", "while",    "const",    "volatile"};
    static const char* baseNames[] = {
        "autoKey",    "externKey", "inlineKey",   "registerKey", "staticKey",  "typedefKey", "charKey",
        "doubleKey",  "enumKey",   "floatKey",    "intKey",      "longKey",    "shortKey",   "signedKey",
        "structKey",  "unionKey",  "unsignedKey", "voidKey",     "breakKey",   "caseKey",    "continueKey",
        "defaultKey", "doKey",     "elseKey",     "forKey",      "gotoKey",    "ifKey",      "returnKey",
        "sizeofKey",  "switchKey", "whileKey",    "constKey",    "volatileKey"};
    // The two lists run in step: entry 26 is ifKey in one and if in the other, which makes type
    // 28.
    for (unsigned i = 0; i < 33; ++i) set(2 + i, baseNames[i], base[i]);
    static const char* objc[][2] = {{"idKey", "id"},
                                    {"interfaceKey", "@interface"},
                                    {"implementationKey", "@implementation"},
                                    {"classKey", "@class"},
                                    {"protocolKey", "@protocol"},
                                    {"publicKey", "@public"},
                                    {"privateKey", "@private"},
                                    {"protectedKey", "@protected"},
                                    {"endKey", "@end"},
                                    {"selectorKey", "@selector"},
                                    {"defsKey", "@defs"},
                                    {"encodeKey", "@encode"}};
    // The at sign is part of the spelling. It keeps @private (type 41) apart from the plain
    // private of the next list (type 47).
    for (unsigned i = 0; i < 12; ++i) set(35 + i, objc[i][0], objc[i][1]);
    static const char* cplus[][2] = {
        {"cplus_privateKey", "private"}, {"cplus_exceptKey", "except"},     {"cplus_tryKey", "try"},
        {"cplus_thisKey", "this"},       {"cplus_raiseKey", "raise"},       {"cplus_classKey", "class"},
        {"cplus_raisesKey", "raises"},   {"cplus_deleteKey", "delete"},     {"cplus_newKey", "new"},
        {"cplus_catchKey", "catch"},     {"cplus_operatorKey", "operator"}, {"cplus_protectedKey", "protected"},
        {"cplus_friendKey", "friend"},   {"cplus_virtualKey", "virtual"},   {"cplus_reraiseKey", "reraise"},
        {"cplus_publicKey", "public"},   {"cplus_templateKey", "template"}, {"cplus_throwKey", "throw"}};
    // Ends at 64, where the unbroken range searched by string2keywordTokenType ends too. A keyword
    // numbered beyond it is found only if that search names it.
    for (unsigned i = 0; i < 18; ++i) set(47 + i, cplus[i][0], cplus[i][1]);
    // Spellings are not unique here: sharpOp (106) and sharpPunc (112) are both #, so a symbol
    // alone does not give back its type.
    static const char* ops[][2] = {{"lparenOp", "("},
                                   {"rparenOp", ")"},
                                   {"lbracOp", "["},
                                   {"rbracOp", "]"},
                                   {"arrowOp", "->"},
                                   {"dotOp", "."},
                                   {"notOp", "!"},
                                   {"complementOp", "~"},
                                   {"incrementOp", "++"},
                                   {"decrementOp", "--"},
                                   {"multiplyOp", "*"},
                                   {"divideOp", "/"},
                                   {"moduloOp", "%"},
                                   {"plusOp", "+"},
                                   {"minusOp", "-"},
                                   {"shiftLeftOp", "<<"},
                                   {"shiftRightOp", ">>"},
                                   {"lessThanOp", "<"},
                                   {"greaterThanOp", ">"},
                                   {"lessThanOrEqualOp", "<="},
                                   {"greaterThanOrEqualOp", ">="},
                                   {"equalOp", "=="},
                                   {"notEqualOp", "!="},
                                   {"bitwiseAndOp", "&"},
                                   {"bitwiseOrOp", "|"},
                                   {"bitwiseXOrOp", "^"},
                                   {"logicalAndOp", "&&"},
                                   {"logicalOrOp", "||"},
                                   {"conditionalOp", "?"},
                                   {"assignOp", "="},
                                   {"multiplyAssignOp", "*="},
                                   {"divideAssignOp", "/="},
                                   {"moduloAssignOp", "%="},
                                   {"plusAssignOp", "+="},
                                   {"minusAssignOp", "-="},
                                   {"shiftLeftAssignOp", "<<="},
                                   {"shiftRightAssignOp", ">>="},
                                   {"bitwiseAndAssignOp", "&="},
                                   {"bitwiseOrAssignOp", "|="},
                                   {"bitwiseXOrAssignOp", "^="},
                                   {"commaOp", ","},
                                   {"sharpOp", "#"},
                                   {"sharpSharpOp", "##"},
                                   {"semiPunc", ";"},
                                   {"lcurlyPunc", "{"},
                                   {"rcurlyPunc", "}"},
                                   {"colonPunc", ":"},
                                   {"sharpPunc", "#"},
                                   {"ellipsisPunc", "..."},
                                   {"dotstarOp", ".*"},
                                   {"arrowstarOp", "->*"},
                                   {"scopeOp", "::"},
                                   {"maxOp", ">?"},
                                   {"minOp", "<?"},
                                   {"maxEqOp", ">?="},
                                   {"minEqOp", "<?="},
                                   {"alignofKey", "__alignof__"},
                                   {"asmKey", "asm"},
                                   {"attributeKey", "__attribute__"},
                                   {"extensionKey", "__extension__"},
                                   {"typeofKey", "typeof"},
                                   {"CPPdefine", "#define"},
                                   {"CPPundef", "#undef"},
                                   {"CPPif", "#if"},
                                   {"CPPifdef", "#ifdef"},
                                   {"CPPifndef", "#ifndef"},
                                   {"CPPelse", "#else"},
                                   {"CPPelif", "#elif"},
                                   {"CPPendif", "#endif"},
                                   {"CPPinclude", "#include"},
                                   {"CPPimport", "#import"},
                                   {"error", "#error"},
                                   {"warning", "#warning"},
                                   {"pragma", "#pragma"}};
    for (unsigned i = 0; i < sizeof ops / sizeof ops[0]; ++i) set(65 + i, ops[i][0], ops[i][1]);
    set(139, "CPPinclude_next", "#include_next");
    set(190, "line", "#line");
    set(191, "posInLine", "posInLine");
    set(195, "Tok_privateExternKey", "__private_extern__");
    set(196, "Tok_directKey", "__direct__");
    static const char* high[][2] = {
        {"fileReference", nullptr}, {"fileStart", nullptr}, {"fileEnd", nullptr}, {"fileLine", nullptr}};
    // These types have no fixed spelling, so the name is stored as the symbol too.
    for (unsigned i = 0; i < 4; ++i) set(200 + i, high[i][0], high[i][0]);
    static const char* consts[] = {"identifier",
                                   "intConstant",
                                   "floatConstant",
                                   "stringConstant",
                                   "wideStringConstant",
                                   "stringObject",
                                   "charConstant",
                                   "wideCharConstant",
                                   "ansiComment",
                                   "objcComment",
                                   "spare1",
                                   "spare2",
                                   "spare3"};
    // Types 210 to 222. The symbol is only a label for the kind of token; the text of a particular
    // identifier is reached through its value word.
    for (unsigned i = 0; i < 13; ++i) set(210 + i, consts[i], consts[i]);
  }
};

// Built by the first call under the language's guard for local statics, so the order in which
// files are initialised does not matter and threads may race to be first.
const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

// Looks at how 1 lies in memory: 01 00 00 00 on a little-endian host, so first is 1, and 00 00 00
// 01 on a big-endian one, so first is 0.
ByteOrder hostByteOrder() {
  const uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? LittleEndian : BigEndian;
}

// Each byte moves to its mirrored place: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000,
// together 0x44332211. A second call restores the value, so one function serves both directions.
uint32_t byteSwap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24); }

// Numbers past the arrays get nullptr, just like a type without an entry.
const char* Token::name(unsigned type) { return type < 256 ? tables().names[type] : nullptr; }
const char* Token::symbol(unsigned type) { return type < 256 ? tables().symbols[type] : nullptr; }

// Compares with strcmp, so text must be NUL-terminated and not null. Since the search starts at 2,
// the result 0 cannot be confused with a keyword.
unsigned Token::string2keywordTokenType(const char* text) {
  const Tables& t = tables();
  // The constructor fills every entry from 2 to 64. A gap in that range would hand strcmp a null
  // pointer.
  for (unsigned type = 2; type <= 64; ++type)
    if (std::strcmp(t.symbols[type], text) == 0) return type;
  // These two keywords lie outside the range above. Other word-like tokens, such as asm (122) and
  // typeof (125), are in neither place and give 0.
  for (unsigned type : {195u, 196u})
    if (std::strcmp(t.symbols[type], text) == 0) return type;
  return 0;
}

// The token must be in host order, because its type decides whether there is a value to convert.
void Token::swap(ByteOrder order, uint32_t& wordOut, uint32_t& valueOut) const {
  const bool reverse = order != hostByteOrder();
  wordOut = reverse ? byteSwap32(word) : word;
  // type() reads the member word and not wordOut, whose type byte may now be at the other end.
  valueOut = hasValueWord(type()) ? (reverse ? byteSwap32(value) : value) : 0;
}

// Works in one direction only, from the opposite order to the host's: the type is read after the
// word has been swapped.
void Token::swapInPlace() {
  word = byteSwap32(word);
  if (type() > 199) value = byteSwap32(value);
}

void Token::write(std::ostream& out, ByteOrder order) const {
  uint32_t w, v;
  swap(order, w, v);
  // w and v are already in the requested order, so their bytes go out as they lie. The count
  // written equals size().
  out.write(reinterpret_cast<const char*>(&w), 4);
  if (hasValueWord(type())) out.write(reinterpret_cast<const char*>(&v), 4);
}

}  // namespace kestrun
