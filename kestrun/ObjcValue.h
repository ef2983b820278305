// The value an actions object hands back to the declaration parser, which
// passes it on to later callbacks untouched: nothing, a number, or an
// object of the actions' own choosing.
#pragma once

#include <memory>

namespace kestrun {

class ObjcValue {
 public:
  ObjcValue() = default;
  static ObjcValue of(long n) {
    ObjcValue v;
    v.present_ = true;
    v.number_ = n;
    return v;
  }
  template <class T>
  static ObjcValue of(std::shared_ptr<T> object) {
    ObjcValue v;
    v.present_ = object != nullptr;
    v.object_ = std::move(object);
    return v;
  }

  explicit operator bool() const { return present_; }
  // None counts as 0.
  long number() const { return present_ ? number_ : 0; }
  template <class T>
  T* as() const {
    return static_cast<T*>(object_.get());
  }
  template <class T>
  std::shared_ptr<T> shared() const {
    return std::static_pointer_cast<T>(object_);
  }

 private:
  bool present_ = false;
  long number_ = 0;
  std::shared_ptr<void> object_;
};

}  // namespace kestrun
