/*
 * Turns interface text into a document and back. Reading parses the text once as a plain
 * dictionary, which is kept, and once through the interface loader, which builds the objects; the
 * connector entries are then tied to those objects by name. Writing starts from the kept
 * dictionary and replaces just its connector list, so the other keys go back as they were read.
 * Adding or removing a connector sets the edited flag, and a successful read or write clears it.
 */
#include "glassan/GXDocument.h"

#include <algorithm>

#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"

HV_CLASS_DEFINE(GXDocument)

namespace {
constexpr const char* kConnectorsKey = "helpConnectors";

// A missing key and a value that is not a string both give "", so an entry without a file or
// marker still loads, with empty text.
std::string textAt(const HVDictionary& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}
}  // namespace

bool GXDocument::readFromFile(const std::string& path, std::string* error) {
  HVFileError ferr;
  auto data = HVFileManager::defaultManager().contentsAtPath(path, &ferr);
  if (!data) {
    if (error) *error = ferr.message;
    return false;
  }
  return readFromString(std::string(reinterpret_cast<const char*>(data->data()), data->size()), error);
}

bool GXDocument::readFromString(const std::string& text, std::string* error) {
  HVPropertyListError perr;
  std::optional<HVValue> root = HVPropertyListTryFromString(text, &perr);
  if (!root || !root->isDictionary()) {
    if (error) *error = root ? "an interface file is a dictionary" : perr.message;
    return false;
  }
  HVGxfContents contents;
  if (!HVLoadGxfFromString(text, nullptr, &contents, error)) return false;
  std::vector<HVRef<HVObject>> connectors;
  if (auto it = root->dictionary().find(kConnectorsKey); it != root->dictionary().end()) {
    if (!it->second.isArray()) {
      if (error) *error = "helpConnectors is not a list";
      return false;
    }
    int index = 0;
    for (const HVValue& entry : it->second.array()) {
      // Counted before the checks, so messages number entries from 1: a bad first entry is
      // reported as help connector 1.
      ++index;
      if (!entry.isDictionary()) {
        if (error) *error = HVFormat("help connector %d is not a dictionary", index);
        return false;
      }
      const HVDictionary& d = entry.dictionary();
      HVObject* destination = contents.objectNamed(textAt(d, "destination"));
      if (!destination) {
        if (error) *error = HVFormat("help connector %d names no object of the file", index);
        return false;
      }
      connectors.push_back(HVMake<HVGXHelpConnector>(textAt(d, "file"), textAt(d, "marker"), destination));
    }
  }
  // Members change only once every check has passed, so a failed read leaves the earlier document
  // and its edited flag as they were.
  root_ = root->dictionary();
  contents_ = std::move(contents);
  connectors_ = std::move(connectors);
  edited_ = false;
  return true;
}

std::string GXDocument::nameOfObject(const HVObject* object) const {
  for (const auto& [name, o] : contents_.objects)
    if (o.get() == object) return name;
  return {};
}

std::string GXDocument::interfaceText() const {
  HVDictionary root = root_;
  HVArray list;
  for (const HVRef<HVObject>& c : connectors_) {
    auto* connector = dynamic_cast<HVGXHelpConnector*>(c.get());
    // addConnector takes any object, but only help connectors have a form in the file; others are
    // passed over without a log line.
    if (!connector) continue;
    const std::string name = nameOfObject(connector->destination());
    if (name.empty()) {
      HVLog("A help connector for an object outside the document is not written");
      continue;
    }
    list.push_back(HVValue(HVDictionary{{"destination", HVValue(name)},
                                        {"file", HVValue(connector->file())},
                                        {"marker", HVValue(connector->marker())}}));
  }
  // The copied dictionary still holds the list from the last read. If a file had two connectors
  // and both were removed, the key must be erased or the old two would be written again.
  if (list.empty())
    root.erase(kConnectorsKey);
  else
    root[kConnectorsKey] = HVValue(std::move(list));
  return HVPropertyListToString(HVValue(std::move(root)));
}

bool GXDocument::writeToFile(const std::string& path, std::string* error) const {
  HVFileError ferr;
  if (!HVFileManager::defaultManager().writeAtomically(path, interfaceText(), std::nullopt, &ferr)) {
    if (error) *error = ferr.message;
    return false;
  }
  // The flag is mutable so that this const method can clear it; a failed write returns earlier and
  // leaves the document edited.
  edited_ = false;
  return true;
}

std::vector<HVRef<HVObject>> GXDocument::connectorsForSource(HVObject* source, const HVClass& cls) const {
  std::vector<HVRef<HVObject>> out;
  for (const HVRef<HVObject>& c : connectors_) {
    if (!c->isKindOfClass(cls)) continue;
    // With a source given, connectors of other kinds never match; with null, the class test alone
    // decides.
    auto* help = dynamic_cast<HVGXHelpConnector*>(c.get());
    // A help connector's source is the object it documents.
    if (source && (!help || help->destination() != source)) continue;
    out.push_back(c);
  }
  return out;
}

void GXDocument::addConnector(HVObject* connector) {
  if (!connector) return;
  connectors_.emplace_back(connector);
  edited_ = true;
}

void GXDocument::removeConnector(HVObject* connector) {
  auto it = std::find_if(connectors_.begin(), connectors_.end(),
                         [&](const HVRef<HVObject>& c) { return c.get() == connector; });
  // An object that is not in the list leaves the edited flag alone. One added twice loses only its
  // first entry.
  if (it == connectors_.end()) return;
  connectors_.erase(it);
  edited_ = true;
}
