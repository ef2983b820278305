/*
 * Turns symbol records and index errors into values that can cross a connection, and rebuilds them
 * from such values. A symbol becomes one delimited string, an error a small dictionary. The
 * symbol's writer and reader share no field table, so the order of the put calls in toValue must
 * match the indexes used in fromValue. A value of the wrong kind yields a default-constructed
 * object, not a failure.
 */
#include "toolvane/QvSymbolInfo.h"

#include <cstdlib>
#include <vector>

// Both ends are inclusive, and columns count only on the first and last lines. A span from 3:5 to
// 7:2 contains 4:1 and 7:2, but not 3:4 or 7:3.
bool QvSymbolInfo::contains(int line, int column) const {
  if (line < startLine || line > endLine) return false;
  if (line == startLine && column < startColumn) return false;
  if (line == endLine && column > endColumn) return false;
  return true;
}

// A record crosses the connection as one string of fields joined by the
// unit separator (far cheaper to carry than a dictionary or an array):
// id, name, display, position of the name, type, file, start line, start
// column, end line, end column, file time, parent, target, superclass.
// Texts have the separator and the escape character escaped.
namespace {
constexpr char Separator = '\x1f';
constexpr char Escape = '\x1e';

// Escaping leaves no raw separator inside a text, so the reader can split on that byte alone.
void putText(std::string& out, const std::string& s) {
  for (char c : s) {
    if (c == Separator || c == Escape) out += Escape, out += c == Separator ? 's' : 'e';
    else out += c;
  }
  out += Separator;
}

void putNumber(std::string& out, std::int64_t n) {
  out += std::to_string(n);
  out += Separator;
}
}  // namespace

HVValue QvSymbolInfo::toValue() const {
  std::string out;
  out.reserve(name.size() * 2 + file.size() + 64);
  putNumber(out, id);
  putText(out, name);
  putText(out, display);
  putNumber(out, positionOfName);
  putNumber(out, static_cast<std::int64_t>(type));
  putText(out, file);
  putNumber(out, startLine);
  putNumber(out, startColumn);
  putNumber(out, endLine);
  putNumber(out, endColumn);
  putNumber(out, fileTime);
  putNumber(out, parent);
  putText(out, target);
  putText(out, superName);
  return HVValue(std::move(out));
}

namespace {
// A short span reads as 0 in its missing places.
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
  if (!v.isString()) return s;
  const std::string& in = v.stringValue();
  std::vector<std::string> f;
  f.reserve(14);
  std::string cur;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == Separator) {
      f.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next field.
      cur.clear();
    } else if (c == Escape && i + 1 < in.size()) {
      // Steps past the letter after the escape, so it isn't also copied as text.
      cur += in[++i] == 's' ? Separator : Escape;
    } else {
      cur += c;
    }
  }
  // Fields are stored only at their separator, so a record cut off before the last one has 13
  // fields and is rejected whole.
  if (f.size() < 14) return s;
  auto num = [&](size_t i) { return std::strtoll(f[i].c_str(), nullptr, 10); };
  s.id = num(0);
  s.name = f[1];
  s.display = f[2];
  s.positionOfName = int(num(3));
  s.type = static_cast<std::uint32_t>(num(4));
  // An empty file name does not survive the round trip: it returns as UNKNOWN.
  s.file = f[5].empty() ? "UNKNOWN" : f[5];
  s.startLine = int(num(6)), s.startColumn = int(num(7));
  s.endLine = int(num(8)), s.endColumn = int(num(9));
  s.fileTime = num(10);
  s.parent = num(11);
  s.target = f[12];
  s.superName = f[13];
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
  // Without a span array, the positions keep their defaults.
  if (auto it = d.find("span"); it != d.end() && it->second.isArray()) {
    const HVArray& a = it->second.array();
    e.startLine = at(a, 0), e.startColumn = at(a, 1), e.endLine = at(a, 2), e.endColumn = at(a, 3);
  }
  return e;
}
