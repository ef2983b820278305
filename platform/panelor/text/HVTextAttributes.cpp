/*
 * Keeps the attributes behind a shared pointer to a constant map. Lookups read that map directly,
 * while edits go through mutableMap(), which first installs a copy of its own. A null pointer
 * stands for no attributes, and map() presents it as an empty map.
 */
#include "HVTextAttributes.h"

HVTextAttributes::HVTextAttributes(std::initializer_list<Map::value_type> items) {
  if (items.size()) map_ = std::make_shared<const Map>(items);
}

const HVAttributeValue* HVTextAttributes::get(std::string_view name) const {
  if (!map_) return nullptr;
  auto it = map_->find(name);
  return it == map_->end() ? nullptr : &it->second;
}

// A pointer from get() may dangle after this call, since the old map dies with its last holder.
HVTextAttributes::Map& HVTextAttributes::mutableMap() {
  // Copy on write: other holders of the same map keep seeing the old one.
  auto fresh = map_ ? std::make_shared<Map>(*map_) : std::make_shared<Map>();
  Map& m = *fresh;
  map_ = std::move(fresh);
  return m;
}

void HVTextAttributes::set(const std::string& name, HVAttributeValue value) {
  if (value.isNone()) {
    remove(name);
    return;
  }
  mutableMap()[name] = std::move(value);
}

void HVTextAttributes::remove(std::string_view name) {
  // An absent name costs no copy, and find() below is sure to succeed.
  if (!get(name)) return;
  Map& m = mutableMap();
  m.erase(m.find(name));
  if (m.empty()) map_.reset();
}

void HVTextAttributes::addAll(const HVTextAttributes& other) {
  if (other.empty()) return;
  if (empty()) {
    // Shares the other map; the next edit on either side copies it.
    map_ = other.map_;
    return;
  }
  Map& m = mutableMap();
  for (auto& [k, v] : other.map()) m[k] = v;
}

const HVTextAttributes::Map& HVTextAttributes::map() const {
  static const Map none;
  return map_ ? *map_ : none;
}

bool HVTextAttributes::operator==(const HVTextAttributes& o) const {
  if (map_ == o.map_) return true;
  return map() == o.map();
}

std::string HVTextAttributes::description() const {
  std::string s = "{";
  for (auto& [k, v] : map()) s += " " + k + " = " + v.description() + ";";
  return s + (empty() ? "}" : " }");
}
