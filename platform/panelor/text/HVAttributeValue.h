// HVAttributeValue: the value of one text attribute. Colours are plain
// values, fonts, paragraph styles and attachments are objects, and custom
// attributes may hold any HVValue; one small variant carries all of them so
// attributed strings, text storages and the layout manager share one type.
#pragma once

#include <string>
#include <variant>

#include "dps/HVColor.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVAttributeValue {
 public:
  HVAttributeValue() = default;
  HVAttributeValue(const HVColor& c) : v_(c) {}
  HVAttributeValue(HVValue v) : v_(std::move(v)) {}
  HVAttributeValue(HVRef<HVObject> o) : v_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<HVObject, T>>>
  HVAttributeValue(HVRef<T> o) : v_(HVRef<HVObject>(std::move(o))) {}
  HVAttributeValue(int i) : v_(HVValue(static_cast<long long>(i))) {}
  HVAttributeValue(double d) : v_(HVValue(d)) {}
  HVAttributeValue(const char* s) : v_(HVValue(std::string(s))) {}
  HVAttributeValue(std::string s) : v_(HVValue(std::move(s))) {}

  bool isNone() const { return std::holds_alternative<std::monostate>(v_); }
  bool isColor() const { return std::holds_alternative<HVColor>(v_); }
  bool isObject() const { return std::holds_alternative<HVRef<HVObject>>(v_); }
  bool isValue() const { return std::holds_alternative<HVValue>(v_); }

  // The colour, or null when this is not one.
  const HVColor* color() const { return std::get_if<HVColor>(&v_); }
  // The object when it is of class T, else null.
  template <class T>
  T* object() const {
    auto* o = std::get_if<HVRef<HVObject>>(&v_);
    return o ? dynamic_cast<T*>(o->get()) : nullptr;
  }
  template <class T>
  HVRef<T> objectRef() const {
    return HVRef<T>(object<T>());
  }
  // The plain value (none for colours and objects).
  const HVValue& value() const;
  // An integer view: the value's integer, 0 for anything else.
  long long integerValue() const;

  // Colours and values compare by value; objects by isEqualTo when both
  // answer it (paragraph styles), otherwise by identity.
  bool operator==(const HVAttributeValue& o) const;

  std::string description() const;

 private:
  std::variant<std::monostate, HVColor, HVRef<HVObject>, HVValue> v_;
};

// Objects that attribute runs compare by content rather than identity
// (paragraph styles: two runs with equal styles are one run).
class HVAttributeComparable {
 public:
  virtual ~HVAttributeComparable() = default;
  virtual bool isEqualToAttribute(const HVObject& other) const = 0;
};
