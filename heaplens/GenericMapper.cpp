/*
 * Turns category rules into property list entries and back. Writing goes from
 * mappingToPropertyList to each rule's propertyListRepresentation; reading goes from
 * propertyListToMapping through instanceWithPropertyList to typeNamed and make. The order of rules
 * is kept both ways, and a type is stored by its name, so the strings in typeName are part of the
 * stored format.
 */
#include "heaplens/GenericMapper.h"

#include "plinthar/HVPropertyList.h"

std::unique_ptr<GenericMapper> GenericMapper::make(int mapType, const std::string& color, const std::string& arg) {
  switch (mapType) {
    case Text:
      return std::make_unique<TextMapper>(color, arg);
    case Path:
      return std::make_unique<PathMapper>(color, arg);
    case Zone:
      return std::make_unique<ZoneMapper>(color, arg);
    default:
      return nullptr;
  }
}

std::string GenericMapper::typeName(int mapType) {
  switch (mapType) {
    case Text:
      return "Text";
    case Path:
      return "Path";
    case Zone:
      return "Zone";
    default:
      return "";
  }
}

// Searches through typeName, so the two directions cannot disagree. Case counts, and a new type
// must join this list as well as both switches.
int GenericMapper::typeNamed(const std::string& name) {
  for (int t : {Text, Path, Zone})
    if (typeName(t) == name) return t;
  return -1;
}

HVValue GenericMapper::propertyListRepresentation() const {
  // A missing category or argument is written as an empty string.
  return HVValue(HVArray{HVValue(typeName(mapType())), HVValue(color_), HVValue(arg_)});
}

HVValue GenericMapper::mappingToPropertyList(const Mapping& mapping) {
  HVArray entries;
  for (const auto& rule : mapping) entries.push_back(rule->propertyListRepresentation());
  return HVValue(std::move(entries));
}

// A missing or non-string category or argument becomes an empty string, and elements after the
// third are ignored. An array holding just "Zone" gives a zone rule, while "zone" gives null with
// *badType set to "zone".
std::unique_ptr<GenericMapper> GenericMapper::instanceWithPropertyList(const HVValue& entry, std::string* badType) {
  auto text = [](const HVValue& v) { return v.isString() ? v.string() : std::string(); };
  if (!entry.isArray() || entry.array().empty()) {
    if (badType) *badType = entry.isString() ? entry.string() : HVPropertyListToString(entry, HVPropertyListStyle::Compact);
    return nullptr;
  }
  const HVArray& a = entry.array();
  std::string type = text(a[0]);
  auto rule = make(typeNamed(type), a.size() > 1 ? text(a[1]) : "", a.size() > 2 ? text(a[2]) : "");
  if (!rule && badType) *badType = type;
  return rule;
}

Mapping GenericMapper::propertyListToMapping(const HVValue& list, std::vector<std::string>* badEntries) {
  Mapping mapping;
  // A value that is no array gives an empty mapping and adds nothing to *badEntries.
  if (!list.isArray()) return mapping;
  for (const auto& entry : list.array()) {
    std::string bad;
    auto rule = instanceWithPropertyList(entry, &bad);
    if (rule)
      mapping.push_back(std::move(rule));
    else if (badEntries)
      badEntries->push_back(bad);
  }
  return mapping;
}
