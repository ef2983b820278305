/*
 * Implements the lifetime and the dynamic dispatch that other classes inherit. Counts live in a
 * separately allocated RefBlock, so weak references can still read them after the object is gone.
 * Messages are looked up in the class's method table first and go to forwardInvocation() only when
 * no method is found.
 */
#include "plinthar/HVObject.h"

#include "plinthar/HVClass.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVValue.h"

// The strong count starts at 0 and the first HVRef raises it to 1. A temporary HVRef to this
// inside a constructor would therefore bring it back to 0 and delete the half-built object.
HVObject::HVObject() : block_(new hv_detail::RefBlock) { block_->object = this; }

HVObject::~HVObject() {
  block_->object = nullptr;
  // Gives back the object's own weak count; if weak references remain, the last of them frees the
  // block.
  if (block_->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
}

void HVObject::retain() const noexcept { block_->strong.fetch_add(1, std::memory_order_relaxed); }

void HVObject::release() const noexcept {
  if (block_->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

long HVObject::retainCount() const noexcept { return block_->strong.load(std::memory_order_relaxed); }

const HVClass& HVObject::staticClass() {
  static const HVClass cls("HVObject", nullptr, {}, nullptr);
  return cls;
}

const HVClass& HVObject::hvClass() const { return staticClass(); }

const std::string& HVObject::className() const { return hvClass().name(); }

bool HVObject::isKindOfClass(const HVClass& cls) const { return hvClass().isSubclassOf(cls); }

bool HVObject::isKindOfClass(const std::string& name) const {
  for (const HVClass* c = &hvClass(); c; c = c->superclass())
    if (c->name() == name) return true;
  return false;
}

// Looks at the table alone, so a class that handles selectors in forwardInvocation() must override
// this to answer true for them.
bool HVObject::respondsToSelector(const HVSelector& sel) const { return hvClass().methodFor(sel) != nullptr; }

HVValue HVObject::perform(const HVSelector& sel) { return perform(sel, HVValue()); }

HVValue HVObject::perform(const HVSelector& sel, const HVValue& arg) {
  if (const HVMethod* m = hvClass().methodFor(sel)) return (*m)(*this, arg);
  HVValue result;
  if (forwardInvocation(sel, arg, result)) return result;
  throw HVException("HVInvalidArgumentException",
                    HVFormat("%s does not respond to %s", className(), sel.name()));
}

bool HVObject::tryToPerform(const HVSelector& sel, const HVValue& arg) {
  if (const HVMethod* m = hvClass().methodFor(sel)) {
    (*m)(*this, arg);
    return true;
  }
  HVValue ignored;
  return forwardInvocation(sel, arg, ignored);
}

std::string HVObject::description() const { return HVFormat("<%s: %p>", className(), static_cast<const void*>(this)); }

bool HVObject::forwardInvocation(const HVSelector&, const HVValue&, HVValue&) { return false; }
