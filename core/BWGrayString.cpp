/*
 * Builds a dark gray string on the first request for a text and hands the same object to later
 * callers, so altering it would affect them all.
 */
#include "core/BWGrayString.h"

#include <map>

#include "dps/HVColor.h"

HVRef<HVAttributedString> grayAttributedString(const std::string& text) {
  static std::map<std::string, HVRef<HVAttributedString>, std::less<>> table;
  auto it = table.find(text);
  if (it != table.end()) return it->second;
  HVTextAttributes attrs{{HVForegroundColorAttributeName, HVColor::darkGrayColor()}};
  HVRef<HVAttributedString> s = HVMake<HVAttributedString>(text, attrs);
  table.emplace(text, s);
  return s;
}
