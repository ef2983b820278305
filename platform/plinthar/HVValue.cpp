/*
 * Reads, converts and compares the variant held by an HVValue. The lenient readers switch on the
 * kind and fall back to false, zero or some text, while the strict accessors hand out a reference
 * into the variant or throw through wrongKind. The writing calls, operator[] and append, first
 * turn an empty value into a dictionary or array and then go through the strict accessor, so a
 * value of another kind throws instead of being overwritten.
 */
#include "plinthar/HVValue.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <strings.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "plinthar/HVException.h"
#include "plinthar/HVPropertyList.h"

HVDate HVDate::now() {
  using namespace std::chrono;
  return HVDate{duration<double>(system_clock::now().time_since_epoch()).count()};
}

namespace {
[[noreturn]] void wrongKind(const char* wanted) {
  throw HVException(HVInvalidArgumentException, std::string("value is not ") + wanted);
}

std::string realText(double d) {
  char buf[64];
  // Without a format argument to_chars gives the shortest text that reads back as the same double,
  // whatever the locale: 0.1 gives "0.1". It writes no terminating null, so r.ptr marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string dateText(HVDate d) {
  // The cast drops the fraction: 1234.5 becomes 1234 and prints as 1970-01-01 00:20:34 +0000. The
  // fixed offset in the format holds because gmtime_r breaks the time down in UTC.
  std::time_t t = static_cast<std::time_t>(d.seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

}  // namespace

bool HVValue::boolValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
      const std::string& s = std::get<std::string>(v_);
      // Any other text is false, numbers included: "2" reads as false here although integerValue
      // gives 2.
      return strcasecmp(s.c_str(), "YES") == 0 || strcasecmp(s.c_str(), "true") == 0 || s == "1";
    }
    default: return false;
  }
}

std::int64_t HVValue::integerValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Real: return static_cast<std::int64_t>(std::get<double>(v_));
    // Parsing stops at the first character that does not fit, so "12abc" gives 12 and "abc" gives
    // 0. Numbers out of range come back as the nearest 64-bit limit.
    case Type::String: return std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10);
    default: return 0;
  }
}

double HVValue::doubleValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0;
  }
}

std::string HVValue::stringValue() const {
  switch (type()) {
    case Type::None: return {};
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "YES" : "NO";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: return realText(std::get<double>(v_));
    case Type::Date: return dateText(std::get<HVDate>(v_));
    // An object value may hold an empty reference, which must not be dereferenced.
    case Type::Object: return object() ? object()->description() : std::string("nil");
    default: return description();
  }
}

const std::string& HVValue::string() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  wrongKind("a string");
}
const HVData& HVValue::data() const {
  if (auto p = std::get_if<HVData>(&v_)) return *p;
  wrongKind("data");
}
HVDate HVValue::date() const {
  if (auto p = std::get_if<HVDate>(&v_)) return *p;
  wrongKind("a date");
}
const HVArray& HVValue::array() const {
  if (auto p = std::get_if<HVArray>(&v_)) return *p;
  wrongKind("an array");
}
HVArray& HVValue::array() {
  if (auto p = std::get_if<HVArray>(&v_)) return *p;
  wrongKind("an array");
}
const HVDictionary& HVValue::dictionary() const {
  if (auto p = std::get_if<HVDictionary>(&v_)) return *p;
  wrongKind("a dictionary");
}
HVDictionary& HVValue::dictionary() {
  if (auto p = std::get_if<HVDictionary>(&v_)) return *p;
  wrongKind("a dictionary");
}
const HVRef<HVObject>& HVValue::object() const {
  if (auto p = std::get_if<HVRef<HVObject>>(&v_)) return *p;
  wrongKind("an object");
}

const HVValue* HVValue::find(std::string_view key) const {
  auto d = std::get_if<HVDictionary>(&v_);
  if (!d) return nullptr;
  // The map's std::less<> compares a string_view with the stored keys directly, so no temporary
  // string is built.
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

HVValue HVValue::get(std::string_view key) const {
  const HVValue* v = find(key);
  return v ? *v : HVValue();
}

HVValue& HVValue::operator[](const std::string& key) {
  // A missing key is inserted as none, which the next operator[] can turn into a dictionary in
  // turn: v["a"]["b"] = 1 on an empty value builds both levels. Use find to look without
  // inserting.
  if (isNone()) v_ = HVDictionary();
  return dictionary()[key];
}

const HVValue& HVValue::at(std::size_t i) const {
  const HVArray& a = array();
  if (i >= a.size()) throw HVException(HVRangeException, "index " + std::to_string(i) + " beyond bounds");
  return a[i];
}

void HVValue::append(HVValue v) {
  if (isNone()) v_ = HVArray();
  array().push_back(std::move(v));
}

std::size_t HVValue::count() const {
  if (auto a = std::get_if<HVArray>(&v_)) return a->size();
  if (auto d = std::get_if<HVDictionary>(&v_)) return d->size();
  return 0;
}

std::string HVValue::description() const { return HVPropertyListToString(*this, HVPropertyListStyle::Compact); }

bool HVValue::operator==(const HVValue& o) const {
  // Kinds must match before contents count, so integer 1 and real 1.0 differ. Objects are equal
  // only when they are the same instance.
  if (v_.index() != o.v_.index()) return false;
  if (isObject()) return object().get() == o.object().get();
  return v_ == o.v_;
}
