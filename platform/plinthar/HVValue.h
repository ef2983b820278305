// HVValue: the one variant for everything that crosses a boundary: property
// lists, defaults, notification user info, pasteboards, archives and
// distributed-objects arguments. Arrays and dictionaries are values (copied);
// an object reference is shared.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "plinthar/HVObject.h"

class HVValue;

struct HVData {
  std::vector<std::uint8_t> bytes;
  HVData() = default;
  explicit HVData(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
  HVData(const void* p, std::size_t n)
      : bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n) {}
  std::size_t size() const { return bytes.size(); }
  const std::uint8_t* data() const { return bytes.data(); }
  bool operator==(const HVData&) const = default;
};

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct HVDate {
  double seconds = 0;
  static HVDate now();
  auto operator<=>(const HVDate&) const = default;
};

using HVArray = std::vector<HVValue>;
using HVDictionary = std::map<std::string, HVValue, std::less<>>;

class HVValue {
 public:
  enum class Type { None, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

  HVValue() = default;
  HVValue(std::nullptr_t) {}
  HVValue(bool b) : v_(b) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char>, int> = 0>
  HVValue(I i) : v_(static_cast<std::int64_t>(i)) {}
  HVValue(double d) : v_(d) {}
  HVValue(float d) : v_(static_cast<double>(d)) {}
  HVValue(const char* s) : v_(std::string(s ? s : "")) {}
  HVValue(std::string s) : v_(std::move(s)) {}
  HVValue(std::string_view s) : v_(std::string(s)) {}
  HVValue(HVData d) : v_(std::move(d)) {}
  HVValue(HVDate d) : v_(d) {}
  HVValue(HVArray a) : v_(std::move(a)) {}
  HVValue(HVDictionary d) : v_(std::move(d)) {}
  HVValue(HVRef<HVObject> o) : v_(std::move(o)) {}
  template <class T, std::enable_if_t<std::is_base_of_v<HVObject, T> && !std::is_same_v<T, HVObject>, int> = 0>
  HVValue(HVRef<T> o) : v_(HVRef<HVObject>(std::move(o))) {}
  HVValue(HVObject* o) : v_(HVRef<HVObject>(o)) {}

  static HVValue makeArray(std::initializer_list<HVValue> items = {}) { return HVValue(HVArray(items)); }
  static HVValue makeDictionary(std::initializer_list<std::pair<const std::string, HVValue>> items = {}) {
    return HVValue(HVDictionary(items));
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNone() const { return type() == Type::None; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isBool() || isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }

  // Lenient readers: numbers convert between themselves; a string is parsed
  // as a number (leading blanks, then digits; 0 when there are none); a bool
  // reads "YES"/"true"/"1" (any case) as true. Other kinds read as zero/empty.
  bool boolValue() const;
  std::int64_t integerValue() const;
  int intValue() const { return static_cast<int>(integerValue()); }
  double doubleValue() const;
  // The string itself; numbers in their usual text; else the description.
  std::string stringValue() const;

  // Strict accessors: raise HVException "HVInvalidArgumentException" when
  // the value is of another kind.
  const std::string& string() const;
  const HVData& data() const;
  HVDate date() const;
  const HVArray& array() const;
  HVArray& array();
  const HVDictionary& dictionary() const;
  HVDictionary& dictionary();
  const HVRef<HVObject>& object() const;
  template <class T>
  HVRef<T> objectAs() const {
    return isObject() ? HVCast<T>(std::get<HVRef<HVObject>>(v_)) : HVRef<T>();
  }

  // Pointers that are null when the value is of another kind.
  const std::string* stringIf() const { return std::get_if<std::string>(&v_); }
  const HVArray* arrayIf() const { return std::get_if<HVArray>(&v_); }
  const HVDictionary* dictionaryIf() const { return std::get_if<HVDictionary>(&v_); }
  const HVData* dataIf() const { return std::get_if<HVData>(&v_); }

  // Dictionary access: the value for key, or nullptr (also when not a dictionary).
  const HVValue* find(std::string_view key) const;
  // The value for key, or none.
  HVValue get(std::string_view key) const;
  // Makes this a dictionary when it is none; raises when it is something else.
  HVValue& operator[](const std::string& key);
  void set(const std::string& key, HVValue v) { (*this)[key] = std::move(v); }
  // Array access: raises on a bad index.
  const HVValue& at(std::size_t i) const;
  void append(HVValue v);
  // Elements of an array or entries of a dictionary; 0 for anything else.
  std::size_t count() const;

  // The old-style property-list text of this value (strings quoted where needed).
  std::string description() const;

  bool operator==(const HVValue& o) const;
  bool operator!=(const HVValue& o) const { return !(*this == o); }

  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, HVData, HVDate, HVArray,
                               HVDictionary, HVRef<HVObject>>;
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// Conversion of a value to a C++ type, used by method tables and the
// distributed-objects layer.
template <class T>
struct HVValueConvert;

template <>
struct HVValueConvert<HVValue> {
  static const HVValue& from(const HVValue& v) { return v; }
};
template <>
struct HVValueConvert<bool> {
  static bool from(const HVValue& v) { return v.boolValue(); }
};
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct HVValueConvert<I> {
  static I from(const HVValue& v) { return static_cast<I>(v.integerValue()); }
};
template <class F>
  requires std::is_floating_point_v<F>
struct HVValueConvert<F> {
  static F from(const HVValue& v) { return static_cast<F>(v.doubleValue()); }
};
template <>
struct HVValueConvert<std::string> {
  static std::string from(const HVValue& v) { return v.isNone() ? std::string() : v.stringValue(); }
};
template <>
struct HVValueConvert<HVArray> {
  static HVArray from(const HVValue& v) { return v.isArray() ? v.array() : HVArray(); }
};
template <>
struct HVValueConvert<HVDictionary> {
  static HVDictionary from(const HVValue& v) { return v.isDictionary() ? v.dictionary() : HVDictionary(); }
};
template <>
struct HVValueConvert<HVData> {
  static HVData from(const HVValue& v) { return v.isData() ? v.data() : HVData(); }
};
template <class T>
struct HVValueConvert<HVRef<T>> {
  static HVRef<T> from(const HVValue& v) { return v.objectAs<T>(); }
};
template <class T>
  requires std::is_base_of_v<HVObject, T>
struct HVValueConvert<T*> {
  static T* from(const HVValue& v) { return v.isObject() ? dynamic_cast<T*>(v.object().get()) : nullptr; }
};
