// HVScopeExit: runs a function when the scope it was made in ends, by
// return or by exception, for clean-up that must happen either way:
//
//   rep.setSize(size_);
//   HVScopeExit restore([&] { rep.setSize(old); });
//   rep.draw();  // may throw
//
// dismiss() cancels it.
#pragma once

#include <utility>

template <typename F>
class HVScopeExit {
 public:
  explicit HVScopeExit(F f) : f_(std::move(f)) {}
  ~HVScopeExit() {
    if (active_) f_();
  }
  HVScopeExit(const HVScopeExit&) = delete;
  HVScopeExit& operator=(const HVScopeExit&) = delete;
  void dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};
