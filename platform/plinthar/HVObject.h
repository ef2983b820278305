// HVObject: root of every reference-counted object of the suite (UI objects,
// documents, controllers, anything reached by name, observed or vended).
// HVRef<T> owns, HVWeak<T> observes and reads null once the object is gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

class HVClass;
class HVObject;
class HVSelector;
class HVValue;

namespace hv_detail {
// Shared between an object and its weak references. The object holds one
// weak count of its own, so the block outlives both.
struct RefBlock {
  std::atomic<long> strong{0};
  std::atomic<long> weak{1};
  ::HVObject* object = nullptr;
};
}  // namespace hv_detail

class HVObject {
 public:
  HVObject();
  HVObject(const HVObject&) = delete;
  HVObject& operator=(const HVObject&) = delete;
  virtual ~HVObject();

  void retain() const noexcept;
  void release() const noexcept;
  long retainCount() const noexcept;

  // Class of this object: its name, superclass and method table.
  virtual const HVClass& hvClass() const;
  static const HVClass& staticClass();

  const std::string& className() const;
  bool isKindOfClass(const HVClass& cls) const;
  bool isKindOfClass(const std::string& name) const;

  // Dynamic dispatch through the method table.
  virtual bool respondsToSelector(const HVSelector& sel) const;
  // Raises HVException "HVInvalidArgumentException" when not understood.
  HVValue perform(const HVSelector& sel);
  HVValue perform(const HVSelector& sel, const HVValue& arg);
  // Performs and answers true when understood, false otherwise.
  bool tryToPerform(const HVSelector& sel, const HVValue& arg);

  // A readable description; "%@" in HVFormat uses it.
  virtual std::string description() const;

  // Last chance for a selector that is not in the method table. Answers
  // true when it handled the message.
  virtual bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result);

  hv_detail::RefBlock* refBlock() const noexcept { return block_; }

 private:
  hv_detail::RefBlock* block_;
};

// Strong, owning reference. Copying retains, destruction releases.
template <class T>
class HVRef {
 public:
  HVRef() noexcept = default;
  HVRef(std::nullptr_t) noexcept {}
  explicit HVRef(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  HVRef(const HVRef& o) noexcept : HVRef(o.p_) {}
  HVRef(HVRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HVRef(const HVRef<U>& o) noexcept : HVRef(static_cast<T*>(o.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HVRef(HVRef<U>&& o) noexcept : p_(static_cast<T*>(o.leak())) {}
  ~HVRef() {
    if (p_) p_->release();
  }
  HVRef& operator=(HVRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { HVRef().swap(*this); }
  void swap(HVRef& o) noexcept { std::swap(p_, o.p_); }
  // Gives up ownership without releasing; the caller owns one count.
  T* leak() noexcept { return std::exchange(p_, nullptr); }
  // Takes over a count the caller already owns.
  static HVRef adopt(T* p) noexcept {
    HVRef r;
    r.p_ = p;
    return r;
  }

  template <class U>
  bool operator==(const HVRef<U>& o) const noexcept { return p_ == o.get(); }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
  bool operator==(const T* o) const noexcept { return p_ == o; }

 private:
  T* p_ = nullptr;
};

// Non-owning reference that reads null once the object is gone.
template <class T>
class HVWeak {
 public:
  HVWeak() noexcept = default;
  HVWeak(std::nullptr_t) noexcept {}
  HVWeak(T* p) noexcept { assign(p); }
  HVWeak(const HVRef<T>& r) noexcept { assign(r.get()); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HVWeak(const HVRef<U>& r) noexcept { assign(static_cast<T*>(r.get())); }
  HVWeak(const HVWeak& o) noexcept : ptr_(o.ptr_), block_(o.block_) {
    if (block_) block_->weak.fetch_add(1, std::memory_order_relaxed);
  }
  HVWeak(HVWeak&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), block_(std::exchange(o.block_, nullptr)) {}
  ~HVWeak() { drop(); }
  HVWeak& operator=(HVWeak o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(block_, o.block_);
    return *this;
  }

  // A strong reference, or null when the object is gone.
  HVRef<T> lock() const noexcept {
    if (!block_) return {};
    long n = block_->strong.load(std::memory_order_relaxed);
    while (n > 0) {
      if (block_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return HVRef<T>::adopt(ptr_);
    }
    return {};
  }
  // The object while it lives, else null. Only for the thread that owns it.
  T* get() const noexcept { return block_ && block_->strong.load(std::memory_order_acquire) > 0 ? ptr_ : nullptr; }
  T* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }
  bool expired() const noexcept { return get() == nullptr; }
  void reset() noexcept { HVWeak().swap(*this); }
  void swap(HVWeak& o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(block_, o.block_);
  }
  bool operator==(const T* o) const noexcept { return get() == o; }

 private:
  void assign(T* p) noexcept {
    if (!p) return;
    ptr_ = p;
    block_ = p->refBlock();
    block_->weak.fetch_add(1, std::memory_order_relaxed);
  }
  void drop() noexcept {
    if (block_ && block_->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
    ptr_ = nullptr;
  }
  T* ptr_ = nullptr;
  hv_detail::RefBlock* block_ = nullptr;
};

// Creates an object owned by the returned reference.
template <class T, class... Args>
HVRef<T> HVMake(Args&&... args) {
  return HVRef<T>(new T(std::forward<Args>(args)...));
}

// Checked downcast: null when the object is not a T.
template <class T, class U>
HVRef<T> HVCast(const HVRef<U>& r) {
  return HVRef<T>(dynamic_cast<T*>(r.get()));
}
