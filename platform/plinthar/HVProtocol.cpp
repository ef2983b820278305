/*
 * Keeps one process-wide table of named selector lists and of the classes declared to conform to
 * them, guarded by a single mutex. Entries are added and never taken out, so the references and
 * pointers handed out stay good after the lock is released. The membership tests take no lock,
 * because a list no longer changes once declare() has put it in the table.
 */
#include "plinthar/HVProtocol.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "plinthar/HVClass.h"

namespace {
struct Registry {
  std::mutex lock;
  std::map<std::string, HVProtocol*> protocols;
  std::multimap<const HVClass*, const HVProtocol*> conformances;
};
Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the process
  return *r;
}
}  // namespace

const HVProtocol& HVProtocol::declare(const std::string& name, std::initializer_list<const char*> selectors,
                                      std::initializer_list<const char*> oneway) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // The first declaration of a name wins: a later one answers the same protocol and its selector
  // lists are ignored.
  if (auto it = r.protocols.find(name); it != r.protocols.end()) return *it->second;
  auto* p = new HVProtocol;
  p->name_ = name;
  for (const char* s : selectors) p->selectors_.emplace_back(s);
  for (const char* s : oneway) {
    p->selectors_.emplace_back(s);
    p->oneway_.emplace_back(s);
  }
  r.protocols[name] = p;
  return *p;
}

const HVProtocol* HVProtocol::named(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.protocols.find(name);
  return it == r.protocols.end() ? nullptr : it->second;
}

bool HVProtocol::contains(const HVSelector& sel) const {
  return std::find(selectors_.begin(), selectors_.end(), sel) != selectors_.end();
}

bool HVProtocol::isOneway(const HVSelector& sel) const {
  return std::find(oneway_.begin(), oneway_.end(), sel) != oneway_.end();
}

void HVProtocol::declareConformance(const HVClass& cls, const HVProtocol& protocol) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto range = r.conformances.equal_range(&cls);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == &protocol) return;
  r.conformances.emplace(&cls, &protocol);
}

std::vector<const HVProtocol*> HVProtocol::protocolsOf(const HVClass& cls) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<const HVProtocol*> out;
  // Goes from the class up to its root, so the nearest declarations come first. A protocol
  // declared for both a class and its superclass appears twice.
  for (const HVClass* c = &cls; c; c = c->superclass()) {
    auto range = r.conformances.equal_range(c);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  }
  return out;
}

// Takes no lock here: protocolsOf() holds the mutex, which is not recursive, and answers a copy
// that is searched after the release.
bool HVProtocol::conforms(const HVClass& cls, const HVSelector& sel) {
  for (const HVProtocol* p : protocolsOf(cls))
    if (p->contains(sel)) return true;
  return false;
}
