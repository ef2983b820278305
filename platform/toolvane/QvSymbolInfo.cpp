#include "toolvane/QvSymbolInfo.h"

bool QvSymbolInfo::contains(int line, int column) const {
  if (line < startLine || line > endLine) return false;
  if (line == startLine && column < startColumn) return false;
  if (line == endLine && column > endColumn) return false;
  return true;
}

HVValue QvSymbolInfo::toValue() const {
  HVDictionary d{{"id", id},
                 {"name", name},
                 {"display", display},
                 {"positionOfName", positionOfName},
                 {"type", static_cast<std::int64_t>(type)},
                 {"file", file},
                 {"span", HVValue::makeArray({startLine, startColumn, endLine, endColumn})},
                 {"fileTime", fileTime}};
  if (parent) d["parent"] = parent;
  if (!target.empty()) d["target"] = target;
  if (!superName.empty()) d["super"] = superName;
  return HVValue(std::move(d));
}

namespace {
int at(const HVArray& a, size_t i) { return i < a.size() ? a[i].intValue() : 0; }
std::string text(const HVDictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() || !it->second.isString() ? std::string() : it->second.stringValue();
}
std::int64_t number(const HVDictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? 0 : it->second.integerValue();
}
}  // namespace

QvSymbolInfo QvSymbolInfo::fromValue(const HVValue& v) {
  QvSymbolInfo s;
  if (!v.isDictionary()) return s;
  const HVDictionary& d = v.dictionary();
  s.id = number(d, "id");
  s.name = text(d, "name");
  s.display = text(d, "display");
  s.positionOfName = static_cast<int>(number(d, "positionOfName"));
  s.type = static_cast<std::uint32_t>(number(d, "type"));
  s.file = text(d, "file");
  if (s.file.empty()) s.file = "UNKNOWN";
  if (auto it = d.find("span"); it != d.end() && it->second.isArray()) {
    const HVArray& a = it->second.array();
    s.startLine = at(a, 0), s.startColumn = at(a, 1), s.endLine = at(a, 2), s.endColumn = at(a, 3);
  }
  s.fileTime = number(d, "fileTime");
  s.parent = number(d, "parent");
  s.target = text(d, "target");
  s.superName = text(d, "super");
  return s;
}

HVValue QvIndexError::toValue() const {
  return HVValue::makeDictionary({{"message", message},
                                  {"severity", severity},
                                  {"file", file},
                                  {"span", HVValue::makeArray({startLine, startColumn, endLine, endColumn})}});
}

QvIndexError QvIndexError::fromValue(const HVValue& v) {
  QvIndexError e;
  if (!v.isDictionary()) return e;
  const HVDictionary& d = v.dictionary();
  e.message = text(d, "message");
  e.severity = static_cast<int>(number(d, "severity"));
  e.file = text(d, "file");
  if (auto it = d.find("span"); it != d.end() && it->second.isArray()) {
    const HVArray& a = it->second.array();
    e.startLine = at(a, 0), e.startColumn = at(a, 1), e.endLine = at(a, 2), e.endColumn = at(a, 3);
  }
  return e;
}
