// HVClass: what the suite knows of a class at run time: its name, its
// superclass, the methods that can be reached by selector, and how to make an
// instance by name (interface files, plug-in principal classes).
//
// A class that can be reached by name declares itself with HV_CLASS in its
// body and HV_CLASS_DEFINE in its source file:
//
//   class Finder : public ProjectTool {
//     HV_CLASS(Finder, ProjectTool)
//    public:
//     void findNext(HVObject* sender);
//   };
//
//   HV_CLASS_DEFINE(Finder, {"findNext:", HVMethodOf(&Finder::findNext)})
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

using HVMethod = std::function<HVValue(HVObject&, const HVValue&)>;

class HVClass {
 public:
  using Factory = HVRef<HVObject> (*)();
  using MethodList = std::initializer_list<std::pair<const char*, HVMethod>>;

  // Registers the class under its name. A second class of the same name does
  // not replace the first.
  HVClass(std::string name, const HVClass* superclass, MethodList methods, Factory factory);
  HVClass(const HVClass&) = delete;
  HVClass& operator=(const HVClass&) = delete;

  const std::string& name() const { return name_; }
  const HVClass* superclass() const { return super_; }
  bool isSubclassOf(const HVClass& other) const;

  // The method for sel, searched along the class chain; nullptr when none.
  const HVMethod* methodFor(const HVSelector& sel) const;
  bool instancesRespondToSelector(const HVSelector& sel) const { return methodFor(sel) != nullptr; }
  // The selectors this class itself lists (not its superclasses').
  std::vector<HVSelector> ownSelectors() const;

  // A new instance, or null when the class cannot be made without arguments.
  HVRef<HVObject> createInstance() const { return factory_ ? factory_() : HVRef<HVObject>(); }

  // The registered class of that name, or nullptr.
  static const HVClass* named(const std::string& name);

  template <class T>
  static Factory factoryFor() {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      return [] { return HVRef<HVObject>(new T); };
    else
      return nullptr;
  }

 private:
  std::string name_;
  const HVClass* super_;
  std::unordered_map<HVSelector, HVMethod> methods_;
  Factory factory_;
};

namespace hv_detail {
template <class A>
decltype(auto) argFrom(const HVValue& v) {
  using D = std::remove_cvref_t<A>;
  return HVValueConvert<D>::from(v);
}

template <class R, class Call>
HVValue resultOf(Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return HVValue();
  } else {
    return HVValue(call());
  }
}
}  // namespace hv_detail

// Adapts a member function of no or one argument to a method-table entry.
// The argument is converted from the value (HVValueConvert), the result to one.
template <class T, class R>
HVMethod HVMethodOf(R (T::*f)()) {
  return [f](HVObject& self, const HVValue&) {
    return hv_detail::resultOf<R>([&] { return (static_cast<T&>(self).*f)(); });
  };
}
template <class T, class R>
HVMethod HVMethodOf(R (T::*f)() const) {
  return [f](HVObject& self, const HVValue&) {
    return hv_detail::resultOf<R>([&] { return (static_cast<const T&>(self).*f)(); });
  };
}
template <class T, class R, class A>
HVMethod HVMethodOf(R (T::*f)(A)) {
  return [f](HVObject& self, const HVValue& v) {
    return hv_detail::resultOf<R>([&] { return (static_cast<T&>(self).*f)(hv_detail::argFrom<A>(v)); });
  };
}
template <class T, class R, class A>
HVMethod HVMethodOf(R (T::*f)(A) const) {
  return [f](HVObject& self, const HVValue& v) {
    return hv_detail::resultOf<R>([&] { return (static_cast<const T&>(self).*f)(hv_detail::argFrom<A>(v)); });
  };
}

#define HV_CLASS(Cls, Super)                                               \
 public:                                                                   \
  using HVSuper = Super;                                                   \
  static const HVClass& staticClass();                                     \
  const HVClass& hvClass() const override { return staticClass(); }

// Defines the class record under the C++ name and registers it at load time.
#define HV_CLASS_DEFINE(Cls, ...) HV_CLASS_DEFINE_NAMED(Cls, #Cls, __VA_ARGS__)

// The same, under a name of its own (for classes inside a namespace).
#define HV_CLASS_DEFINE_NAMED(Cls, Name, ...)                                                     \
  const HVClass& Cls::staticClass() {                                                             \
    static const HVClass cls(Name, &HVSuper::staticClass(), HVClass::MethodList{__VA_ARGS__},     \
                             HVClass::factoryFor<Cls>());                                         \
    return cls;                                                                                   \
  }                                                                                               \
  namespace {                                                                                     \
  [[maybe_unused]] const HVClass& HV_CLASS_CONCAT(hvClassRegistrar_, __LINE__) = Cls::staticClass(); \
  }

#define HV_CLASS_CONCAT2(a, b) a##b
#define HV_CLASS_CONCAT(a, b) HV_CLASS_CONCAT2(a, b)
