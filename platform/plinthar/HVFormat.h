// HVFormat: type-safe printf-style formatting with "%@" for any value or
// object description. Arguments are checked against their conversions: a
// mismatch prints the argument as text instead of reading garbage, and a
// missing argument prints nothing. Never pass outside text as the format;
// pass it as an argument of "%@" or "%s".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

// One argument, tagged with its kind by the constructor that overload resolution picks. Text,
// values and objects are held by view or pointer and not copied, so an HVFormatArg must not
// outlive what it was built from.
class HVFormatArg {
 public:
  enum class Kind { Signed, Unsigned, Real, Text, Pointer, Value, Object };

  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_signed_v<I> && !std::is_same_v<I, char>, int> = 0>
  HVFormatArg(I i) : kind_(Kind::Signed), i_(i) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_unsigned_v<I> && !std::is_same_v<I, bool>, int> = 0>
  HVFormatArg(I u) : kind_(Kind::Unsigned), u_(u) {}
  // Going through unsigned char keeps high bytes positive: 0xE9 becomes 233 even where plain char
  // is signed, and %c then writes it as a character code.
  HVFormatArg(char c) : kind_(Kind::Signed), i_(static_cast<unsigned char>(c)) {}
  HVFormatArg(bool b) : kind_(Kind::Signed), i_(b ? 1 : 0) {}
  // The cast also admits scoped enums, which do not convert to integers by themselves.
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  HVFormatArg(E e) : kind_(Kind::Signed), i_(static_cast<long long>(e)) {}
  HVFormatArg(double d) : kind_(Kind::Real), d_(d) {}
  HVFormatArg(float d) : kind_(Kind::Real), d_(d) {}
  // A null pointer is replaced here because a string_view cannot be built from one.
  HVFormatArg(const char* s) : kind_(Kind::Text), text_(s ? std::string_view(s) : std::string_view("(null)")) {}
  HVFormatArg(char* s) : HVFormatArg(static_cast<const char*>(s)) {}
  HVFormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  HVFormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  HVFormatArg(const HVSelector& s) : kind_(Kind::Text), text_(s.name()) {}
  HVFormatArg(const HVValue& v) : kind_(Kind::Value), value_(&v) {}
  HVFormatArg(const HVObject* o) : kind_(Kind::Object), object_(o) {}
  HVFormatArg(HVObject* o) : kind_(Kind::Object), object_(o) {}
  template <class T>
  HVFormatArg(const HVRef<T>& r) : kind_(Kind::Object), object_(r.get()) {}
  // Object pointers are excluded because a derived class would match T* better than HVObject* and
  // print its address instead of its description; the next constructor takes those.
  template <class T>
  HVFormatArg(T* p)
    requires(!std::is_base_of_v<HVObject, T> && !std::is_same_v<std::remove_cv_t<T>, char>)
      : kind_(Kind::Pointer), p_(p) {}
  template <class T>
  HVFormatArg(T* p)
    requires std::is_base_of_v<HVObject, T>
      : kind_(Kind::Object), object_(p) {}
  HVFormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}

  Kind kind() const { return kind_; }
  long long asSigned() const;
  unsigned long long asUnsigned() const;
  double asReal() const;
  // The argument as "%@" shows it.
  std::string asText() const;
  const void* asPointer() const;

 private:
  Kind kind_;
  // kind_ tells which member is live, so accessors switch on it before reading. Text lives outside
  // the union, in text_.
  union {
    long long i_;
    unsigned long long u_;
    double d_;
    const void* p_;
    const HVValue* value_;
    const HVObject* object_;
  };
  std::string_view text_;
};

std::string HVFormatArgs(std::string_view format, const HVFormatArg* args, std::size_t count);

template <class... Args>
std::string HVFormat(std::string_view format, const Args&... args) {
  // C++ has no arrays of length zero, hence the separate branch.
  if constexpr (sizeof...(Args) == 0) {
    return HVFormatArgs(format, nullptr, 0);
  } else {
    // The array lasts until HVFormatArgs has returned its own string, so the borrowed arguments
    // are not needed afterwards.
    const HVFormatArg list[] = {HVFormatArg(args)...};
    return HVFormatArgs(format, list, sizeof...(Args));
  }
}
