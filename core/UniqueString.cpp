/*
 * Interns C strings through a process-wide map whose keys are views into the members' own
 * characters. uniqueString finds or makes a member; autoreleaseString and retainString both go
 * through it and differ in who keeps the extra hold. The destructor takes an interned member out
 * of the map.
 */
#include "core/UniqueString.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(UniqueString)

namespace {
// The intern set: content to member. The set does not keep its members
// alive; a member leaves it when its last holder lets go.
std::unordered_map<std::string_view, UniqueString*>& uniqueStrings() {
  // Allocated once and never deleted, so a member destroyed during process exit still finds a live
  // map.
  static auto* set = [] {
    auto* s = new std::unordered_map<std::string_view, UniqueString*>;
    s->reserve(500);
    return s;
  }();
  return *set;
}
}  // namespace

UniqueString::UniqueString(const char* cString) : length_(std::strlen(cString)) {
  string_ = static_cast<char*>(std::malloc(length_ + 1));
  std::memcpy(string_, cString, length_ + 1);
}

UniqueString::~UniqueString() {
  // The key views string_, so the entry has to go before the characters are freed. An object made
  // directly has interned_ false and skips this.
  if (interned_) {
    auto& set = uniqueStrings();
    auto it = set.find(std::string_view(string_, length_));
    if (it != set.end() && it->second == this) set.erase(it);
  }
  std::free(string_);
}

HVRef<UniqueString> UniqueString::uniqueString(const char* cString) {
  auto& set = uniqueStrings();
  auto it = set.find(std::string_view(cString));
  if (it != set.end()) return HVRef<UniqueString>(it->second);
  HVRef<UniqueString> s = HVMake<UniqueString>(cString);
  s->interned_ = true;
  // The key must view the member's copy, since cString belongs to the caller.
  set.emplace(std::string_view(s->string_, s->length_), s.get());
  HVAutoreleasePool::addObject(s);
  return s;
}

bool UniqueString::isInterned(std::string_view text) { return uniqueStrings().count(text) != 0; }

const char* autoreleaseString(const char* cString) {
  if (!cString) return nullptr;
  HVRef<UniqueString> s = UniqueString::uniqueString(cString);
  HVAutoreleasePool::addObject(s);
  return s->cString();
}

const char* retainString(const char* cString) {
  if (!cString) return nullptr;
  HVRef<UniqueString> s = UniqueString::uniqueString(cString);
  // This hold outlives s, whose own ends on return.
  s->retain();
  return s->cString();
}

void releaseString(const char* cString) {
  if (!cString) return;
  auto& set = uniqueStrings();
  auto it = set.find(std::string_view(cString));
  if (it == set.end()) {
    HVLog("releaseString: %s is not interned", cString);
    return;
  }
  it->second->release();
}

void freeString(char* cString) { std::free(cString); }
