/*
 * Computes the constants of an "#if" expression one construct at a time, as the parser meets them.
 * Each callback returns a usable Constant even after an error, so parsing can go on. Errors pass
 * through report, which writes the message and counts it until nestingTooDeep silences it.
 */
#include "kestrun/ConstantActions.h"

#include "kestrun/MakeAlert.h"

#include <iostream>

namespace kestrun {

// A null stream means std::cerr. The stream is kept by pointer, so it must outlive this object.
ConstantActions::ConstantActions(std::ostream* diag, std::string file)
    : diag_(diag ? diag : &std::cerr), file_(std::move(file)) {}

void ConstantActions::report(const Token* at, const std::string& message) {
  // Once quiet, errors are not counted either, so errorCount stays where it was.
  if (quiet_) return;
  const int line = at ? int(at->line()) : 0;
  *diag_ << file_ << ':' << line << ": " << message << '\n';
  diag_->flush();
  make_support(0, nullptr, file_.c_str(), line, message);
  ++errors_;
}

Constant ConstantActions::doConstant(TokenStream& s, const Token* t) {
  if (t->type() == intConstant) {
    if (auto c = Constant::intConstant(s.tokenText(t))) return *c;
    // Reached only for null or empty text, which counts as int 0.
    return Constant{};
  }
  if (t->type() == charConstant) return Constant::charConstant(s.tokenText(t));
  report(t, "illegal constant in constant expression");
  return Constant{};
}

// A name that is still an identifier after macro expansion counts as 0, as C requires in "#if".
Constant ConstantActions::doIdentifier(const Token*) { return Constant{}; }

Constant ConstantActions::doUnaryExpr(const Token* op, Constant c) {
  const uint32_t v = c.bits();
  switch (op->type()) {
    case notOp: c.value = v == 0 ? 1 : 0; break;
    case complementOp: c.value = int32_t(~v); break;
    case plusOp: break;
    // Subtracting from an unsigned zero wraps, so the lowest value, -2147483648, negates to itself
    // without signed overflow.
    case minusOp: c.value = int32_t(0u - v); break;
    default:
      // The parser also hands over "*", "&", "++", "--" and sizeof, which end here with the value
      // 0.
      report(op, "unknown operation in constant expression");
      c.value = 0;
      break;
  }
  return c;
}

// The left operand is a copy that becomes the result, so its type carries over unless a case
// changes it.
Constant ConstantActions::doBinaryExpr(const Token* op, Constant l, const Constant& r) {
  // Everything is computed on 32-bit unsigned words so that no operand
  // pair can trap or overflow; signed results are reinterpreted.
  const uint32_t a = l.bits(), b = r.bits();
  const int32_t sa = l.value, sb = r.value;
  // For "<", ">", "/", "%" and ">>" this picks the arithmetic: -1 > 0u holds, because -1 is
  // compared as 4294967295.
  const bool uns = l.isUnsigned() || r.isUnsigned();
  uint32_t res = 0;
  switch (op->type()) {
    case plusOp:
      res = a + b;
      if (uns) l.type = Constant::Unsigned;
      break;
    case minusOp:
      res = a - b;
      if (uns) l.type = Constant::Unsigned;
      break;
    case multiplyOp:
      res = a * b;
      if (uns) l.type = Constant::Unsigned;
      break;
    case divideOp:
    case moduloOp: {
      const bool div = op->type() == divideOp;
      // Checked before either division, because a zero divisor is undefined in C++ for signed and
      // unsigned words alike.
      if (b == 0) {
        report(op, "divide by zero");
        res = 0;
      } else if (uns) {
        l.type = Constant::Unsigned;
        res = div ? a / b : a % b;
      } else if (sb == -1) {
        res = div ? 0u - a : 0u;  // the only case that overflows in signed arithmetic
      } else {
        res = uint32_t(div ? sa / sb : sa % sb);
      }
      break;
    }
    // Masking keeps the count within 0 to 31, since a larger shift is undefined in C++; a count of
    // 33 shifts by 1.
    case shiftLeftOp: res = a << (b & 31); break;
    // A signed left operand keeps its sign: -8 >> 1 gives -4.
    case shiftRightOp: res = uns ? a >> (b & 31) : uint32_t(sa >> (b & 31)); break;
    case lessThanOp: res = uns ? a < b : sa < sb; break;
    case greaterThanOp: res = uns ? a > b : sa > sb; break;
    case lessThanOrEqualOp: res = sa <= sb; break;
    case greaterThanOrEqualOp: res = sa >= sb; break;
    case equalOp: res = a == b; break;
    case notEqualOp: res = a != b; break;
    case bitwiseAndOp: res = a & b; break;
    case bitwiseOrOp: res = a | b; break;
    case bitwiseXOrOp: res = a ^ b; break;
    case logicalAndOp: res = a && b; break;
    case logicalOrOp: res = a || b; break;
    default:
      report(op, "unknown operation in constant expression");
      res = 0;
      break;
  }
  l.value = int32_t(res);
  return l;
}

// The caller chooses the value to go on with, and this only adds the report.
Constant ConstantActions::notAllowed(const Token* at, const char* what, const Constant& result) {
  report(at, std::string(what) + " not allowed in constant expression");
  return result;
}

void ConstantActions::nestingTooDeep(const Token* at) {
  // Reported before quiet_ is set, or this message would be dropped too.
  report(at, "nesting too deep in constant expression");
  quiet_ = true;
}

}  // namespace kestrun
