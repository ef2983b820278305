/*
 * Records classes by name in a process-wide map and answers questions about them by walking
 * superclass links. Constructing a class record is what registers it, and the map holds bare
 * pointers, so a record must stay alive as long as it can be looked up.
 */
#include "plinthar/HVClass.h"

#include <map>
#include <mutex>

namespace {
// The process-wide class registry, filled as class records are made.
struct Registry {
  std::mutex lock;
  std::map<std::string, const HVClass*, std::less<>> classes;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives static destruction
  return *r;
}
}  // namespace

HVClass::HVClass(std::string name, const HVClass* superclass, MethodList methods, Factory factory)
    : name_(std::move(name)), super_(superclass), factory_(factory) {
  // emplace keeps the first entry, so a selector listed twice keeps its earlier method.
  for (const auto& [sel, m] : methods) methods_.emplace(HVSelector(sel), m);
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.classes.emplace(name_, this);
}

// A class counts as a subclass of itself.
bool HVClass::isSubclassOf(const HVClass& other) const {
  for (const HVClass* c = this; c; c = c->super_)
    if (c == &other) return true;
  return false;
}

const HVMethod* HVClass::methodFor(const HVSelector& sel) const {
  // The search starts at the class itself, so its own method hides an inherited one.
  for (const HVClass* c = this; c; c = c->super_) {
    auto it = c->methods_.find(sel);
    if (it != c->methods_.end()) return &it->second;
  }
  return nullptr;
}

std::vector<HVSelector> HVClass::ownSelectors() const {
  std::vector<HVSelector> out;
  out.reserve(methods_.size());
  for (const auto& [sel, m] : methods_) out.push_back(sel);
  return out;
}

const HVClass* HVClass::named(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}
