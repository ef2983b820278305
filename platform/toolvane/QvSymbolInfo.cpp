#include "toolvane/QvSymbolInfo.h"

bool QvSymbolInfo::contains(int line, int column) const {
  if (line < startLine || line > endLine) return false;
  if (line == startLine && column < startColumn) return false;
  if (line == endLine && column > endColumn) return false;
  return true;
}

// A record crosses the connection as one flat array (far cheaper to carry
// than a dictionary): id, name, display, position of the name, type, file,
// start line, start column, end line, end column, file time, parent,
// target, superclass.
HVValue QvSymbolInfo::toValue() const {
  HVArray a;
  a.reserve(14);
  a.emplace_back(id);
  a.emplace_back(name);
  a.emplace_back(display);
  a.emplace_back(positionOfName);
  a.emplace_back(static_cast<std::int64_t>(type));
  a.emplace_back(file);
  a.emplace_back(startLine);
  a.emplace_back(startColumn);
  a.emplace_back(endLine);
  a.emplace_back(endColumn);
  a.emplace_back(fileTime);
  a.emplace_back(parent);
  a.emplace_back(target);
  a.emplace_back(superName);
  return HVValue(std::move(a));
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
  if (!v.isArray() || v.array().size() < 14) return s;
  const HVArray& a = v.array();
  auto str = [&](size_t i) { return a[i].isString() ? a[i].stringValue() : std::string(); };
  s.id = a[0].integerValue();
  s.name = str(1);
  s.display = str(2);
  s.positionOfName = a[3].intValue();
  s.type = static_cast<std::uint32_t>(a[4].integerValue());
  s.file = str(5);
  if (s.file.empty()) s.file = "UNKNOWN";
  s.startLine = a[6].intValue(), s.startColumn = a[7].intValue();
  s.endLine = a[8].intValue(), s.endColumn = a[9].intValue();
  s.fileTime = a[10].integerValue();
  s.parent = a[11].integerValue();
  s.target = str(12);
  s.superName = str(13);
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
