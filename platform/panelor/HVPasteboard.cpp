/*
 * Keeps named pasteboards for the process, each with its types, the data per type and a weak
 * reference to the owner of each type. A writer declares types first, then stores data for them or
 * leaves it to the owner, which dataForType asks when a reader wants it. The string and property
 * list methods convert and go through the same data calls. The change count rises with each
 * declaration and shows a read in progress that the contents were replaced.
 */
#include "panelor/HVPasteboard.h"

#include <algorithm>

#include "panelor/HVWindowServer.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVPropertyList.h"

HV_CLASS_DEFINE(HVPasteboard)

namespace {
// Process-wide: the pasteboards by name.
std::map<std::string, HVRef<HVPasteboard>>& registry() {
  static std::map<std::string, HVRef<HVPasteboard>> r;
  return r;
}
}  // namespace

HVRef<HVPasteboard> HVPasteboard::pasteboardWithName(const std::string& name) {
  auto& r = registry();
  auto it = r.find(name);
  if (it != r.end()) return it->second;
  auto pb = HVMake<HVPasteboard>(name);
  // The registry holds a reference, so a later request for the name gets the same object and its
  // contents.
  r[name] = pb;
  return pb;
}

HVRef<HVPasteboard> HVPasteboard::pasteboardWithUniqueName() {
  return pasteboardWithName("HVPboard-" + HVProcessInfo::processInfo().globallyUniqueString());
}

int HVPasteboard::declareTypes(const std::vector<std::string>& types, HVObject* owner) {
  // The previous owners learn they lost the contents.
  std::vector<HVRef<HVObject>> previous;
  // Gathers each living owner once, leaving out the new one, and must run before owners_ is
  // cleared. The strong references keep them alive until they have been told.
  for (auto& [type, o] : owners_)
    if (HVRef<HVObject> p = o.lock(); p && p.get() != owner &&
                                      std::find(previous.begin(), previous.end(), p) == previous.end())
      previous.push_back(p);
  types_.clear();
  data_.clear();
  owners_.clear();
  ++changeCount_;
  addTypes(types, owner);
  // Told only after the new types are in place, so an owner that looks at the pasteboard now sees
  // the new state.
  for (auto& p : previous)
    if (auto* o = dynamic_cast<HVPasteboardOwner*>(p.get())) o->pasteboardChangedOwner(this);
  if (name_ == HVGeneralPboard && HVHasWindowServer()) HVCurrentWindowServer().generalPasteboardChanged("");
  return changeCount_;
}

int HVPasteboard::addTypes(const std::vector<std::string>& types, HVObject* owner) {
  for (const auto& t : types) {
    // A type already present keeps its position but passes to the new owner. The change count
    // stays as it is, since existing data is kept.
    if (std::find(types_.begin(), types_.end(), t) == types_.end()) types_.push_back(t);
    owners_[t] = owner;
  }
  return changeCount_;
}

std::optional<std::string> HVPasteboard::availableTypeFromArray(const std::vector<std::string>& types) const {
  // The order of the argument decides, not the order of declaration: asking for A then B gives A
  // even when B was declared first.
  for (const auto& t : types)
    if (std::find(types_.begin(), types_.end(), t) != types_.end()) return t;
  return std::nullopt;
}

bool HVPasteboard::setData(const HVData& data, const std::string& type) {
  // Data for a type that was not declared is refused.
  if (std::find(types_.begin(), types_.end(), type) == types_.end()) return false;
  data_[type] = data;
  if (name_ == HVGeneralPboard && type == HVStringPboardType && HVHasWindowServer())
    HVCurrentWindowServer().generalPasteboardChanged(std::string(data.bytes.begin(), data.bytes.end()));
  return true;
}

bool HVPasteboard::setString(const std::string& text, const std::string& type) {
  return setData(HVData(text.data(), text.size()), type);
}

bool HVPasteboard::setPropertyList(const HVValue& plist, const std::string& type) {
  return setString(HVPropertyListToString(plist), type);
}

std::optional<HVData> HVPasteboard::dataForType(const std::string& type) {
  if (std::find(types_.begin(), types_.end(), type) == types_.end()) return std::nullopt;
  auto it = data_.find(type);
  if (it != data_.end()) return it->second;
  // Lazy data: ask the owner once; a provider reading its own pasteboard
  // does not ask again.
  if (providing_) return std::nullopt;
  auto o = owners_.find(type);
  HVRef<HVObject> owner = o == owners_.end() ? HVRef<HVObject>() : o->second.lock();
  // An owner that is gone and one that cannot provide data both end as null here.
  auto* provider = dynamic_cast<HVPasteboardOwner*>(owner.get());
  if (!provider) return std::nullopt;
  int count = changeCount_;
  providing_ = true;
  try {
    // The owner answers by calling setData on this pasteboard before it returns. An HVException is
    // logged, so the flag below is still reset and the read ends as having no data.
    provider->pasteboardProvideDataForType(this, type);
  } catch (const HVException& e) {
    HVLog("Pasteboard owner failed to provide %@: %@", type, e.reason());
  }
  providing_ = false;
  // The owner may have declared new types meanwhile. If the count went from 4 to 5, whatever is
  // stored now belongs to other contents than those asked for.
  if (count != changeCount_) return std::nullopt;
  it = data_.find(type);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HVPasteboard::stringForType(const std::string& type) {
  std::optional<HVData> d = dataForType(type);
  if (!d) return std::nullopt;
  // The bytes are copied as they are, with no check of their encoding.
  return std::string(d->bytes.begin(), d->bytes.end());
}

std::optional<HVValue> HVPasteboard::propertyListForType(const std::string& type) {
  std::optional<std::string> s = stringForType(type);
  // A type without data and text that does not parse both give an empty result.
  if (!s) return std::nullopt;
  std::optional<HVValue> v = HVPropertyListTryFromString(*s);
  return v;
}
