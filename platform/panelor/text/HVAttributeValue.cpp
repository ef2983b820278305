/*
 * Reads and compares the variant behind an attribute value, trying each alternative in turn and
 * falling back to a neutral answer when none fits.
 */
#include "HVAttributeValue.h"

const HVValue& HVAttributeValue::value() const {
  // Static, so the returned reference stays valid when this holds no plain value.
  static const HVValue none;
  auto* v = std::get_if<HVValue>(&v_);
  return v ? *v : none;
}

long long HVAttributeValue::integerValue() const {
  auto* v = std::get_if<HVValue>(&v_);
  return v ? v->integerValue() : 0;
}

bool HVAttributeValue::operator==(const HVAttributeValue& o) const {
  // Different kinds are never equal, and the std::get calls below rely on both sides holding the
  // same alternative.
  if (v_.index() != o.v_.index()) return false;
  if (auto* a = std::get_if<HVRef<HVObject>>(&v_)) {
    const HVRef<HVObject>& b = std::get<HVRef<HVObject>>(o.v_);
    if (a->get() == b.get()) return true;
    if (!*a || !b) return false;
    // Only the left object is asked whether it compares by content. It receives the other as a
    // plain HVObject, so an implementation must check the class itself.
    auto* ca = dynamic_cast<const HVAttributeComparable*>(a->get());
    return ca && ca->isEqualToAttribute(*b);
  }
  if (auto* c = std::get_if<HVColor>(&v_)) return *c == std::get<HVColor>(o.v_);
  if (auto* v = std::get_if<HVValue>(&v_)) return *v == std::get<HVValue>(o.v_);
  return true;
}

std::string HVAttributeValue::description() const {
  if (auto* c = std::get_if<HVColor>(&v_)) return c->description();
  if (auto* o = std::get_if<HVRef<HVObject>>(&v_)) return *o ? (*o)->description() : "nil";
  if (auto* v = std::get_if<HVValue>(&v_)) return v->description();
  return "none";
}
